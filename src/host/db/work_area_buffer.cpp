// A work area's writes and its buffer of pending rows: how the buffer is
// seen in navigation, changes and appends, buffering modes and field states.
#include "host/db/internal/work_area_int.h"

namespace host::db::internal {

// ---- the buffer seen in navigation ----

const WorkAreaCore::Pending* WorkAreaCore::pendingOf(std::int64_t recno) const {
  // Null when the record has no pending change. The pointer is good until dropPending() or a
  // clearing of the buffer removes the entry.
  auto it = buf_.find(recno);
  return it == buf_.end() ? nullptr : &it->second;
}

// Tells whether a pending row can no longer be taken at its stored place in the order of `tag`.
// Appended rows have no such place, and a changed deletion mark counts as moved too. With no tag
// the order is by record number, which a field change does not affect.
bool WorkAreaCore::moved(const Pending& p, int tag) const {
  if (p.appended || !p.stored || p.deletionChanged) return true;
  if (tag < 0) return false;
  const auto& k = store_->tagKey(tag);
  // Only a changed field can move the row.
  if (p.changes.empty()) return false;
  // When the key is a plain field, an untouched field settles the matter without evaluating keys:
  // with the key on field 3 and changes to 1 and 5, the row has not moved. A negative index means
  // there is no single field to test, so both keys are compared.
  if (const int f = k.fieldIndex(); f >= 0 && !p.changed(static_cast<std::size_t>(f))) return false;
  return compare(k.eval(p.values), k.eval(p.originalValues())) != 0;
}

bool WorkAreaCore::Pending::changed(std::size_t field) const {
  for (const auto& c : changes)
    if (c.first == field) return true;
  return false;
}

// Must run before the new value is put into `values`, since it saves what is there. Only the first
// change of a field is noted: 10 replaced by 12 and then by 15 keeps 10. The list stays sorted by
// field. An appended row has no stored value, so its entry holds an empty one and only marks the
// field as changed.
void WorkAreaCore::Pending::noteChange(std::size_t field) {
  auto at = changes.begin();
  while (at != changes.end() && at->first < field) ++at;
  if (at != changes.end() && at->first == field) return;
  changes.emplace(at, field, stored ? values[field] : Value());
}

// Puts the saved values back over a copy of the row. For an appended row there is nothing to go
// back to, and the result is the row as it stands.
std::vector<Value> WorkAreaCore::Pending::originalValues() const {
  auto r = values;
  if (stored)
    for (const auto& [f, v] : changes) r[f] = v;
  return r;
}

// One field of originalValues() without copying the row.
const Value& WorkAreaCore::Pending::readValue(std::size_t field) const {
  if (stored)
    for (const auto& [f, v] : changes)
      if (f == field) return v;
  return values[field];
}

// A copy, with the version the row had when it was first buffered, not one that counts the pending
// changes.
std::optional<StoredRow> WorkAreaCore::pendingRow(std::int64_t recno) const {
  auto it = buf_.find(recno);
  if (it == buf_.end()) return std::nullopt;
  StoredRow r;
  r.recno = recno;
  r.deleted = it->second.deleted;
  r.version = it->second.origVersion;
  r.values = it->second.values;
  return r;
}

// Holds just the rows that moved() reports, sorted by the key of the current order. The keys
// depend on `order_`, so the index is of no use for another order and has to be rebuilt then.
void WorkAreaCore::buildPendIndex() const {
  pendIdx_.clear();
  for (const auto& [recno, p] : buf_)
    if (moved(p, order_)) pendIdx_.insert(PendKey{keyOf(p.values), ordOf(recno), recno});
  pendIdxValid_ = true;
}

// Call it after the change, with the key the row had before. The index finds entries by key, so a
// row whose key went from A to B can be removed only under A; searching with B would leave the old
// entry behind. Without a valid index there is nothing to keep up, as nextPending() rebuilds it.
void WorkAreaCore::notePending(const Pending& p, const std::optional<Value>& oldKey) {
  store_->bufferChanged();
  if (!pendIdxValid_) return;
  if (oldKey) pendIdx_.erase(PendKey{*oldKey, ordOf(p.recno), p.recno});
  if (moved(p, order_)) pendIdx_.insert(PendKey{keyOf(p.values), ordOf(p.recno), p.recno});
}

void WorkAreaCore::dropPending(std::int64_t recno) {
  auto it = buf_.find(recno);
  if (it == buf_.end()) return;
  store_->bufferChanged();
  // Has to come before the entry leaves the buffer, because the key is worked out from the
  // buffered values.
  if (pendIdxValid_) pendIdx_.erase(PendKey{keyOf(it->second.values), ordOf(recno), recno});
  buf_.erase(it);
}

// Gives the nearest usable pending row beyond `from`, or the first or last one when `from` is
// null. Just the rows in the index are considered, so a buffered row that kept its place does not
// turn up here.
std::optional<StoredRow> WorkAreaCore::nextPending(Dir dir, const Position* from) const {
  if (buf_.empty()) return std::nullopt;
  if (!pendIdxValid_) buildPendIndex();
  const bool hide = hideDeleted();
  // The deletion mark is read from the buffer at the time of the walk. at() throws if the index
  // names a record the buffer lacks, so the two must be kept in step.
  auto usable = [&](const PendKey& k) { return !(hide && buf_.at(k.recno).deleted); };
  if (dir == Dir::Forward) {
    auto it = from ? pendIdx_.upper_bound(PendKey{from->key, from->recno, 0}) : pendIdx_.begin();
    for (; it != pendIdx_.end(); ++it)
      if (usable(*it)) return pendingRow(it->recno);
  } else {
    auto it = from ? pendIdx_.lower_bound(PendKey{from->key, from->recno, 0}) : pendIdx_.end();
    while (it != pendIdx_.begin()) {
      // lower_bound() gives the first entry not before `from`, and end() is no entry at all, so
      // the step back comes before the test.
      --it;
      if (usable(*it)) return pendingRow(it->recno);
    }
  }
  return std::nullopt;
}

// ---- writes ----

WorkAreaCore::Pending& WorkAreaCore::pendingFor(const StoredRow& row) {
  // An existing entry is returned untouched, so the original version, deletion mark and values
  // stay those of the first change. A new entry is always for a stored row, since appendValues()
  // enters appended rows itself.
  auto [it, fresh] = buf_.try_emplace(row.recno);
  auto& p = it->second;
  if (!fresh) return p;
  p.recno = row.recno;
  p.values = row.values;
  p.deleted = row.deleted;
  p.stored = true;
  p.origVersion = row.version;
  p.origDeleted = row.deleted;
  p.seq = ++seq_;
  return p;
}

void WorkAreaCore::writeChanges(FieldChanges changes) {
  requireWritable();
  requireRow("replace");
  if (buffering_ == buffering::kNone) {
    // A direct write locks the row for its length, as the host does.
    bool tookLock = false;
    // A lock already held is left alone, and `tookLock` stays false, so that the release below
    // does not give up a lock taken earlier for other reasons.
    if (store_->lockId() && !locks_.count(cur_->recno)) {
      lockForChange(cur_->recno);
      tookLock = true;
    }
    bool ok = false;
    try {
      ok = store_->update(cur_->recno, changes, std::nullopt);
    } catch (...) {
      if (tookLock) releaseLocks(false, {cur_->recno});
      throw;
    }
    // Released before the result is looked at, so a record out of range does not leave its lock
    // behind either.
    if (tookLock) releaseLocks(false, {cur_->recno});
    if (!ok) throw Error(err::kRecordOutOfRange, "Record " + std::to_string(cur_->recno) + " is out of range");
    // The current row follows only after the store has accepted the write; a failed update leaves
    // it showing the old values. Values and version are adjusted in place, without reading the row
    // again.
    for (auto& [fi, v] : changes) cur_->values[static_cast<std::size_t>(fi)] = std::move(v);
    ++cur_->version;
    dropAhead();
    return;
  }
  if (pessimistic()) lockForChange(cur_->recno);
  auto& p = pendingFor(*cur_);
  std::optional<Value> oldKey;
  // Taken before the loop overwrites the values the key is made of; notePending() needs it to find
  // the old index entry.
  if (pendIdxValid_) oldKey = keyOf(p.values);
  for (auto& [fi, v] : changes) {
    auto i = static_cast<std::size_t>(fi);
    p.noteChange(i);  // the stored value, kept for the old value and the order
    p.values[i] = v;
    cur_->values[i] = std::move(v);
  }
  notePending(p, oldKey);
}

Value WorkAreaCore::defaultOf(std::size_t i) const {
  const auto& l = layout();
  const auto& d = l[i].deflt;
  switch (d.kind) {
    case DefaultValue::Kind::None: break;
    case DefaultValue::Kind::Constant: return l.fit(i, d.constant);
    case DefaultValue::Kind::Now: return l.fit(i, Value(session_.engine().now()));
    case DefaultValue::Kind::Today: return l.fit(i, Value(session_.engine().now().date()));
    case DefaultValue::Kind::User: {
      // A null user is accepted only by a nullable field; otherwise the field gets its blank value
      // below.
      Value u = session_.engine().user();
      if (!u.isNull() || l[i].nullable) return l.fit(i, u);
      break;
    }
  }
  return shape().blankRow[i];
}

std::vector<Value> WorkAreaCore::defaultsRow() const {
  const auto& l = layout();
  std::vector<Value> row;
  row.reserve(l.size());
  for (std::size_t i = 0; i < l.size(); ++i) row.push_back(defaultOf(i));
  return row;
}

std::vector<Value> WorkAreaCore::rowFromBag(const Bag& from) const {
  const auto& l = layout();
  const std::size_t n = l.size();
  // The field of each member: a bag made from a row holds its fields in the
  // layout's order, so the field after the last one met is tried first.
  std::vector<const Value*> given(n, nullptr);
  std::size_t next = 0;
  for (const auto& [name, v] : from.members()) {
    std::size_t i = next;
    // Example: the layout is A, B, C and the bag holds B, C. B does not match A and is looked up,
    // giving 1; `next` becomes 2, and C matches there at once. Members that name no field are
    // skipped.
    if (i >= n || !sameName(l[i].name, name)) {
      const int at = l.indexOf(name);
      if (at < 0) continue;
      i = static_cast<std::size_t>(at);
    }
    given[i] = &v;
    next = i + 1;
  }
  // The bag's values, fitted; a field it lacks (and an autoincrement) gets its default.
  std::vector<Value> row;
  row.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (given[i] && !l[i].autoinc) {
      row.push_back(*given[i]);
      l.fitInPlace(i, row.back());
    } else {
      row.push_back(defaultOf(i));
    }
  }
  return row;
}

// Size check and fitting come before leaveRow(), so values that are refused leave the record
// pointer where it was. `fitted` skips the fitting for rows built by defaultsRow() or
// rowFromBag().
void WorkAreaCore::appendValues(std::vector<Value> values, bool fitted) {
  requireWritable();
  const auto& l = layout();
  if (values.size() != l.size())
    throw Error(err::kFunctionArgument, "Append to " + alias_ + " needs " + std::to_string(l.size()) + " values");
  if (!fitted)
    for (std::size_t i = 0; i < l.size(); ++i) l.fitInPlace(i, values[i]);
  leaveRow();
  if (buffering_ == buffering::kNone) {
    // The store gives the autoincrement values as it stores the row.
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i].autoinc) values[i] = Value();
    // The returned row carries the record number and autoincrement values the store gave it, so it
    // becomes the current row as it is.
    auto row = store_->append(std::move(values));
    dropAhead();
    setCurrent(std::move(row));
    followRelations();
    return;
  }
  // A buffered row has its autoincrement values at once, as the host gives
  // them: rows that refer to it can be written before it is committed.
  for (std::size_t i = 0; i < l.size(); ++i)
    if (l[i].autoinc) {
      auto n = store_->drawAutoinc(i);
      values[i] = n ? Value(*n) : Value();
    }
  Pending p;
  // Temporary numbers count downwards, which keeps them apart from stored record numbers;
  // curValue() takes a negative number to mean that the store has no such row.
  p.recno = nextNew_--;
  p.appended = true;
  p.values = std::move(values);
  p.seq = ++seq_;
  auto& ref = buf_.emplace(p.recno, std::move(p)).first->second;
  notePending(ref, std::nullopt);
  dropAhead();
  // The new row becomes the current one, copied into the storage of the row it replaces.
  if (cur_) {
    cur_->recno = ref.recno;
    cur_->deleted = ref.deleted;
    cur_->version = ref.origVersion;
    cur_->values = ref.values;
    eof_ = false;
    bof_ = false;
  } else {
    setCurrent(*pendingRow(ref.recno));
  }
  followRelations();
}

// A field the bag lacks is blanked, where append() would give it its default. Every field but the
// autoincrement ones is written, so under buffering they all count as changed, even those whose
// value is the same as before.
void WorkAreaCore::gather(const Bag& from) {
  const auto& l = layout();
  FieldChanges ch;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (l[i].autoinc) continue;
    const auto* v = from.find(l[i].name);
    ch.emplace_back(static_cast<int>(i), v ? l.fit(i, *v) : l.blank(i));
  }
  writeChanges(std::move(ch));
}

void WorkAreaCore::setDeletionMark(bool deleted, const char* what) {
  requireWritable();
  requireRow(what);
  if (buffering_ == buffering::kNone) {
    bool tookLock = store_->lockId() && !locks_.count(cur_->recno);
    if (tookLock) lockForChange(cur_->recno);
    store_->setDeleted(cur_->recno, deleted, std::nullopt);
    if (tookLock) releaseLocks(false, {cur_->recno});
    cur_->deleted = deleted;
    ++cur_->version;
    dropAhead();
    return;
  }
  if (pessimistic()) lockForChange(cur_->recno);
  auto& p = pendingFor(*cur_);
  Value key = keyOf(p.values);
  p.deleted = deleted;
  // For a stored row the mark is compared with the original: deleting and then recalling a row
  // that was not deleted gives false again. An appended row counts as changed while it is marked
  // deleted.
  p.deletionChanged = p.stored ? p.origDeleted != deleted : deleted;
  cur_->deleted = deleted;
  // The key itself does not change here. The call removes the index entry and puts it back only if
  // the row still counts as moved, which takes out a row whose deletion was undone.
  notePending(p, key);
}

void WorkAreaCore::setBuffering(int mode) {
  if (mode < 1 || mode > 5) throw Error(err::kFunctionArgument, "Buffering mode must be 1 to 5");
  // Stands before the buffer check, so setting the present mode again is accepted with changes
  // pending.
  if (mode == buffering_) return;
  if (!buf_.empty())
    throw Error(err::kBufferingMode, "The buffer of " + alias_ + " holds changes that are not committed");
  buffering_ = mode;
}

// Sorted by ordOf(), the same sequence of record numbers that navigation uses, not by the time of
// the changes.
std::vector<std::int64_t> WorkAreaCore::pendingRecords() const {
  std::vector<const Pending*> ps;
  for (const auto& [r, p] : buf_) ps.push_back(&p);
  std::sort(ps.begin(), ps.end(), [](const Pending* a, const Pending* b) { return ordOf(a->recno) < ordOf(b->recno); });
  std::vector<std::int64_t> out;
  for (auto* p : ps) out.push_back(p->recno);
  return out;
}

int WorkAreaCore::fieldState(std::string_view field) const {
  auto i = static_cast<std::size_t>(layout().require(field));
  if (!cur_ || eof_) return fieldstate::kUnchanged;
  auto it = buf_.find(cur_->recno);
  if (it == buf_.end()) return fieldstate::kUnchanged;
  // Values given at the append do not count as changes, because appendValues() notes none; a later
  // replace does.
  if (it->second.appended) return it->second.changed(i) ? fieldstate::kAppendedChanged : fieldstate::kAppended;
  return it->second.changed(i) ? fieldstate::kChanged : fieldstate::kUnchanged;
}

int WorkAreaCore::deletionState() const {
  if (!cur_ || eof_) return fieldstate::kUnchanged;
  auto it = buf_.find(cur_->recno);
  if (it == buf_.end()) return fieldstate::kUnchanged;
  if (it->second.appended) return it->second.deleted ? fieldstate::kAppendedChanged : fieldstate::kAppended;
  return it->second.deletionChanged ? fieldstate::kChanged : fieldstate::kUnchanged;
}

// The value before the first pending change: 10 when the field went from 10 to 15 in the buffer.
// An unbuffered row gives its current value, an appended one an empty value, and end of file the
// blank value.
Value WorkAreaCore::oldValue(std::string_view field) const {
  auto i = static_cast<std::size_t>(layout().require(field));
  if (!cur_ || eof_) return shape().blankRow[i];
  auto it = buf_.find(cur_->recno);
  if (it == buf_.end()) return cur_->values[i];
  const auto& p = it->second;
  if (!p.stored) return Value();
  return p.readValue(i);
}

// Reads the record from the store again, past the buffer and the current row. Where it differs
// from oldValue(), the stored row has changed since it was read. End of file, appended rows and
// records the store cannot find give an empty value.
Value WorkAreaCore::curValue(std::string_view field) const {
  auto i = static_cast<std::size_t>(layout().require(field));
  if (!cur_ || eof_ || cur_->recno < 0) return Value();
  auto r = store_->read(cur_->recno);
  return r ? r->values[i] : Value();
}

}  // namespace host::db::internal
