// A work area's movement: the record pointer through an order, with the rows
// fetched ahead of it and the pending rows of the buffer merged in; filters,
// relations, orders and seeks.
#include <algorithm>

#include "host/db/text.h"
#include "host/db/internal/work_area_int.h"

namespace host::db::internal {

std::optional<StoredRow> WorkAreaCore::fetch(Dir dir) {
  const std::uint64_t stamp = store_->changeCount();
  // The current row's place, worked out only when it is needed.
  std::optional<Position> from;
  auto current = [&]() -> const Position* {
    if (!cur_) return nullptr;
    if (!from) from = position();
    return &*from;
  };
  if (aheadDir_ != dir || aheadStamp_ != stamp || aheadHide_ != hideDeleted()) {
    ahead_.clear();
    aheadMore_ = true;
    aheadLastIsCurrent_ = cur_.has_value();
    aheadHasLast_ = false;
    aheadDir_ = dir;
    aheadStamp_ = stamp;
    aheadHide_ = hideDeleted();
  }
  // The next stored row that the buffer does not stand in for.
  const StoredRow* stored = nullptr;
  while (true) {
    if (ahead_.empty() && aheadMore_) {
      const Position* after = nullptr;
      if (aheadLastIsCurrent_ && cur_) {
        // After the current row as it is stored: a change in the buffer may
        // have given it another key since.
        const Pending* p = pendingOf(cur_->recno);
        if (p && p->stored) {
          aheadLast_ = Position{keyOf(p->originalValues()), cur_->recno};
          after = &aheadLast_;
        } else {
          after = current();
        }
      } else if (aheadHasLast_) {
        after = &aheadLast_;
      }
      auto rows = store_->scan(order_, dir, after, hideDeleted(), fetchSize_);
      aheadMore_ = rows.size() >= fetchSize_;
      if (fetchSize_ < 256) fetchSize_ *= 2;
      for (auto& r : rows) ahead_.push_back(std::move(r));
    }
    if (ahead_.empty()) break;
    if (const Pending* p = pendingOf(ahead_.front().recno)) {
      if (moved(*p, order_) || (p->deleted && hideDeleted())) {
        aheadLast_ = Position{keyOf(ahead_.front().values), ahead_.front().recno};
        aheadHasLast_ = true;
        aheadLastIsCurrent_ = false;
        ahead_.pop_front();
        continue;
      }
      // The buffer's version stands in the stored row's place.
      ahead_.front().values = p->values;
      ahead_.front().deleted = p->deleted;
    }
    stored = &ahead_.front();
    break;
  }
  if (!buf_.empty() && !pendIdxValid_) buildPendIndex();
  if (!pendIdx_.empty()) {
    // Rows the buffer moved in the order (new rows, changed keys) come in from its index.
    auto pend = nextPending(dir, current());
    if (pend) {
      bool pendFirst = true;
      if (stored) {
        PendLess less;
        PendKey a{keyOf(pend->values), ordOf(pend->recno), pend->recno};
        PendKey b{keyOf(stored->values), ordOf(stored->recno), stored->recno};
        pendFirst = dir == Dir::Forward ? less(a, b) : less(b, a);
      }
      if (pendFirst) {
        // The stored rows ahead still follow the place we came from.
        if (aheadLastIsCurrent_ && cur_) {
          aheadLast_ = *current();
          aheadHasLast_ = true;
          aheadLastIsCurrent_ = false;
        }
        return pend;
      }
    }
  }
  if (!stored) return std::nullopt;
  // The row becomes the current one: the next batch starts after it.
  aheadLastIsCurrent_ = true;
  auto r = std::move(ahead_.front());
  ahead_.pop_front();
  return r;
}

bool WorkAreaCore::advance(Dir dir) {
  if (buf_.empty() && store_->directRows()) {
    Position p;
    if (cur_) p = position();
    if (!store_->nextInto(order_, dir, cur_ ? &p : nullptr, hideDeleted(), spare_)) return false;
    if (cur_) std::swap(*cur_, spare_);
    else cur_ = std::move(spare_);
    return true;
  }
  auto r = fetch(dir);
  if (!r) return false;
  if (cur_) store_->recycle(std::move(*cur_));
  cur_ = std::move(*r);
  return true;
}

// ---- moving ----

void WorkAreaCore::leaveRow() {
  if (!rowBuffered() || !cur_ || eof_ || !buf_.count(cur_->recno)) return;
  if (!tableUpdate(Rows::Current, false)) throw *updateError_;
}

void WorkAreaCore::topInRecordOrder() {
  // As the opening left it: the first row in record order, whatever order
  // was set since (setting one keeps the pointer where it is).
  const int order = order_;
  order_ = -1;
  try {
    goEnd(Dir::Forward, 1);
  } catch (...) {
    order_ = order;
    throw;
  }
  order_ = order;
  if (order >= 0) dropAhead();
}

void WorkAreaCore::goEnd(Dir from, std::size_t batch) {
  leaveRow();
  cur_.reset();
  dropAhead();
  fetchSize_ = batch;
  seekTag_ = -1;
  if (step(from)) {
    eof_ = bof_ = false;
  } else {
    setEof();
    bof_ = true;
  }
  followRelations();
}

bool WorkAreaCore::filterPasses() {
  const bool wasEof = eof_;
  eof_ = false;  // the condition reads the row under the pointer
  bool ok = false;
  try {
    ok = filter_();
  } catch (...) {
    eof_ = wasEof;
    throw;
  }
  eof_ = wasEof;
  return ok;
}

bool WorkAreaCore::step(Dir dir) {
  if (!filter_) return advance(dir);
  std::optional<StoredRow> from = cur_;
  while (advance(dir))
    if (filterPasses()) return true;
  cur_ = std::move(from);
  dropAhead();
  return false;
}

void WorkAreaCore::setFilter(std::function<bool()> cond) {
  filter_ = std::move(cond);
  dropAhead();
}

void WorkAreaCore::setRelation(std::string_view keyExpr, std::string_view childAlias, bool additive) {
  auto& child = session_.area(childAlias);
  if (&WorkAreaCore::of(child) == this) throw Error(err::kFunctionArgument, "A work area cannot be related to itself");
  Relation r{KeyExpr::compile(keyExpr, layout()), child.alias()};
  if (!additive) relations_.clear();
  relations_.push_back(std::move(r));
  followRelations();
}

void WorkAreaCore::followRelations() {
  if (relations_.empty()) return;
  static thread_local int depth = 0;
  if (depth > 8) throw Error(err::kFunctionArgument, "Relations of " + alias_ + " lead back to it");
  ++depth;
  try {
    for (const auto& r : relations_) {
      auto* child = session_.find(r.child);
      if (!child) continue;
      std::optional<Value> key;
      if (cur_ && !eof_) key = r.key.eval(cur_->values);
      WorkAreaCore::of(*child).relateTo(key);
    }
  } catch (...) {
    --depth;
    throw;
  }
  --depth;
}

void WorkAreaCore::relateTo(const std::optional<Value>& key) {
  place();
  if (!key) {
    leaveRow();
    setEof();
    followRelations();
    return;
  }
  if (order_ < 0) {
    leaveRow();
    std::optional<StoredRow> r;
    if (key->isNumeric()) {
      r = pendingRow(key->integer());
      if (!r && key->integer() >= 1) r = store_->read(key->integer());
    }
    dropAhead();
    if (r) setCurrent(std::move(*r));
    else setEof();
    followRelations();
    return;
  }
  seek(*key, {});
}

void WorkAreaCore::rereadCurrent() {
  dropAhead();
  if (isCursor() || !cur_ || eof_ || cur_->recno < 0 || buf_.count(cur_->recno)) return;
  if (auto r = store_->read(cur_->recno)) cur_ = std::move(*r);
  else setEof();
}

void WorkAreaCore::go(std::int64_t recno) {
  std::optional<StoredRow> r = pendingRow(recno);
  if (!r && recno >= 1) r = store_->read(recno);
  if (!r) throw Error(err::kRecordOutOfRange, "Record " + std::to_string(recno) + " is out of range");
  if (cur_ && !eof_ && cur_->recno != recno) leaveRow();
  dropAhead();
  fetchSize_ = 8;
  seekTag_ = -1;
  setCurrent(std::move(*r));
  followRelations();
}

void WorkAreaCore::skip(std::int64_t n) {
  if (n == 0) {
    if (cur_ && !eof_) {
      auto r = pendingRow(cur_->recno);
      if (!r) r = store_->read(cur_->recno);
      if (r) cur_ = std::move(*r);
    }
    followRelations();
    return;
  }
  leaveRow();
  if (n > 0) {
    if (eof_) throw Error(4, "End of file encountered");
    bof_ = false;
    if (seekTag_ >= 0) {
      walked_ = std::min<std::size_t>(walked_ + static_cast<std::size_t>(n), 63);
      walks()[static_cast<std::size_t>(seekTag_)] = static_cast<std::uint8_t>(walked_);
    }
    for (; n > 0; --n) {
      if (!step(Dir::Forward)) {
        setEof();
        break;
      }
    }
    followRelations();
    return;
  }
  if (bof_ && !eof_) throw Error(38, "Beginning of file is encountered");
  if (eof_) {
    cur_.reset();
    dropAhead();
    if (!step(Dir::Backward)) {
      bof_ = true;
      followRelations();
      return;
    }
    eof_ = bof_ = false;
    ++n;
  }
  for (; n < 0; ++n) {
    if (!step(Dir::Backward)) {
      bof_ = true;  // stays on the first row
      dropAhead();
      break;
    }
  }
  followRelations();
}

bool WorkAreaCore::locate(const std::function<bool()>& cond) {
  locateCond_ = cond;
  goTop();
  while (!eof_) {
    if (cond()) return found_ = true;
    skip(1);
  }
  return found_ = false;
}

bool WorkAreaCore::continueLocate() {
  if (!locateCond_ || eof_) return found_ = false;
  skip(1);
  while (!eof_) {
    if (locateCond_()) return found_ = true;
    skip(1);
  }
  return found_ = false;
}

void WorkAreaCore::scan(const std::function<void()>& body, const ScanOptions& opts) {
  if (!opts.rest) goTop();
  while (!eof_) {
    if (opts.whileCond && !opts.whileCond()) break;
    if (!opts.forCond || opts.forCond()) body();
    if (eof_) break;
    skip(1);
  }
}

// ---- orders and seeks ----

int WorkAreaCore::tagOf(std::string_view tag) const {
  if (tag.empty()) return -1;
  const auto& tags = store_->layout().tags();
  auto want = lowerName(tag);
  for (std::size_t i = 0; i < tags.size(); ++i)
    if (lowerName(tags[i].name) == want) return static_cast<int>(i);
  throw Error(err::kTagNotFound, "Index tag '" + upperName(tag) + "' is not found in " + alias_);
}

std::vector<std::uint8_t>& WorkAreaCore::walks() const {
  auto& w = shape().walks;
  if (w.size() < static_cast<std::size_t>(store_->tagCount())) w.resize(static_cast<std::size_t>(store_->tagCount()));
  return w;
}

void WorkAreaCore::setOrder(std::string_view tag) {
  seekTag_ = -1;
  order_ = tagOf(tag);
  dropAhead();
  pendIdxValid_ = false;
}

std::string WorkAreaCore::order() const {
  if (order_ < 0) return {};
  return upperName(store_->layout().tags()[static_cast<std::size_t>(order_)].name);
}

std::vector<std::string> WorkAreaCore::tags() const {
  std::vector<std::string> r;
  for (const auto& t : store_->layout().tags()) r.push_back(upperName(t.name));
  return r;
}

void WorkAreaCore::addTag(std::string_view name, std::string_view expr) {
  if (readOnly() && !isCursor()) throw Error(err::kReadOnly, "Table " + alias_ + " is open read-only");
  store_->addTag(TagDef{std::string(name), std::string(expr)});
  setOrder(name);
}

bool WorkAreaCore::matches(const Value& key, const Value& search) const {
  if (key.isText() && search.isText()) {
    const auto& k = key.text();
    const auto& s = search.text();
    if (session_.exact()) return trimRight(k) == trimRight(s);
    return k.compare(0, s.size(), s) == 0;
  }
  if (key.isNumeric() && search.isNumeric()) return key.number() == search.number();
  if (key.type() == Type::Date && search.type() == Type::Date) return key.date() == search.date();
  if (key.type() == Type::DateTime && (search.type() == Type::DateTime || search.type() == Type::Date))
    return key.dateTime() == search.dateTime();
  if (key.type() == Type::Logical && search.type() == Type::Logical) return key.logical() == search.logical();
  return false;
}

bool WorkAreaCore::keyFits(const KeyExpr& tag, const Value& key) {
  const Type kt = tag.type();
  return key.isText() ? (kt == Type::Text || kt == Type::Memo)
         : key.isNumeric() ? (kt == Type::Number || kt == Type::Integer || kt == Type::Money)
         : key.type() == Type::Date ? kt == Type::Date
         : key.type() == Type::DateTime ? kt == Type::DateTime
         : key.type() == Type::Logical ? kt == Type::Logical
                                       : false;
}

std::optional<StoredRow> WorkAreaCore::find(int tag, const Value& key, std::deque<StoredRow>* ahead,
                                            std::size_t batch, bool& aheadFull) {
  if (tag < 0) throw Error(err::kNoOrder, "Table " + alias_ + " has no index order set");
  const auto& k = store_->tagKey(tag);
  if (!keyFits(k, key)) throw Error(err::kTypeMismatch, "Data type mismatch: the key of " + alias_ + " is not of the search's type");
  const bool hide = hideDeleted();
  if (ahead && buf_.empty() && !store_->directRows()) {
    // Nothing pending: the rows at the key are the stored ones, and the rows
    // after the first come with it, for a walk along the key.
    auto rows = store_->fromKey(tag, key, hide, batch);
    if (rows.empty() || !matches(k.eval(rows.front().values), key)) return std::nullopt;
    ahead->assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
    aheadFull = rows.size() >= batch;
    return std::move(rows.front());
  }
  // The first stored row at or after the key whose row the buffer has not moved.
  std::optional<StoredRow> stored = store_->lowerBound(tag, key, hide);
  while (stored) {
    const Pending* p = pendingOf(stored->recno);
    if (!p) break;
    if (!moved(*p, tag) && !(hide && p->deleted)) {
      stored->values = p->values;
      break;
    }
    Position at{k.eval(stored->values), stored->recno};
    auto next = store_->scan(tag, Dir::Forward, &at, hide, 1);
    stored = next.empty() ? std::nullopt : std::optional<StoredRow>(std::move(next.front()));
  }
  // The first moved pending row at or after the key.
  std::optional<StoredRow> pend;
  Value pendKey;
  std::int64_t pendOrd = 0;
  if (tag == order_) {
    if (!pendIdxValid_) buildPendIndex();
    for (auto it = pendIdx_.lower_bound(PendKey{key, INT64_MIN, 0}); it != pendIdx_.end(); ++it) {
      if (hide && buf_.at(it->recno).deleted) continue;
      pend = pendingRow(it->recno);
      pendKey = it->key;
      pendOrd = it->ord;
      break;
    }
  } else {
    for (const auto& [recno, p] : buf_) {
      if ((hide && p.deleted) || !moved(p, tag)) continue;
      Value pk = k.eval(p.values);
      if (compare(pk, key) < 0) continue;
      std::int64_t ord = ordOf(recno);
      if (!pend || compare(pk, pendKey) < 0 || (compare(pk, pendKey) == 0 && ord < pendOrd)) {
        pend = pendingRow(recno);
        pendKey = pk;
        pendOrd = ord;
      }
    }
  }
  std::optional<StoredRow> best = stored;
  if (pend) {
    if (!best) {
      best = pend;
    } else {
      Value sk = k.eval(best->values);
      auto c = compare(pendKey, sk);
      if (c < 0 || (c == 0 && pendOrd < ordOf(best->recno))) best = pend;
    }
  }
  if (!best || !matches(k.eval(best->values), key)) return std::nullopt;
  return best;
}

std::optional<StoredRow> WorkAreaCore::seekFiltered(int tag, const Value& key, std::optional<StoredRow> row) {
  if (!row || !filter_) return row;
  // The first row of the key that the filter lets through, walked in the tag's order.
  const int order = order_;
  order_ = tag;
  dropAhead();
  cur_ = std::move(row);
  std::optional<StoredRow> hit;
  try {
    while (true) {
      if (filterPasses()) {
        hit = cur_;
        break;
      }
      if (!advance(Dir::Forward) || !matches(keyOf(cur_->values), key)) break;
    }
  } catch (...) {
    order_ = order;
    throw;
  }
  order_ = order;
  dropAhead();
  return hit;
}

bool WorkAreaCore::seek(const Value& key, std::string_view tag) {
  int t = tag.empty() ? order_ : tagOf(tag);
  // As many rows as the last walk from a seek on the tag went through, and
  // the one after them; a seek that is not walked from reads one row.
  std::size_t batch = 1;
  if (t >= 0) {
    auto& w = walks()[static_cast<std::size_t>(t)];
    batch += w;
    w = 0;
  }
  seekTag_ = t == order_ ? t : -1;
  walked_ = 0;
  std::deque<StoredRow> rest;
  bool more = false;
  const bool walkable = t == order_ && !filter_ && batch > 1;
  auto row = find(t, key, walkable ? &rest : nullptr, batch, more);
  if (!(row && cur_ && !eof_ && row->recno == cur_->recno)) leaveRow();
  row = seekFiltered(t, key, std::move(row));
  dropAhead();
  fetchSize_ = 2;  // a key has few rows as a rule; a longer walk grows the batches
  // With another tag named, the pointer moves but the current order stays.
  if (row) setCurrent(std::move(*row));
  else setEof();
  if (row && !rest.empty()) {
    // The next rows in the order are those that came with the seek.
    ahead_ = std::move(rest);
    aheadDir_ = Dir::Forward;
    aheadStamp_ = store_->changeCount();
    aheadHide_ = hideDeleted();
    aheadMore_ = more;
    aheadHasLast_ = false;
    aheadLastIsCurrent_ = true;
  }
  followRelations();
  return found_ = row.has_value();
}

bool WorkAreaCore::indexSeek(const Value& key, bool move, std::string_view tag) {
  if (move) return seek(key, tag);
  int t = tag.empty() ? order_ : tagOf(tag);
  bool more = false;
  auto row = find(t, key, nullptr, 1, more);
  if (!row || !filter_) return row.has_value();
  // The filter is tried on the rows of the key; the pointer is put back.
  auto cur = cur_;
  bool eof = eof_, bof = bof_;
  row = seekFiltered(t, key, std::move(row));
  cur_ = std::move(cur);
  eof_ = eof;
  bof_ = bof;
  dropAhead();
  return row.has_value();
}

bool WorkAreaCore::keyMatches(const Value& key) const {
  if (!cur_ || eof_ || order_ < 0) return false;
  return matches(keyOf(cur_->values), key);
}

}  // namespace host::db::internal
