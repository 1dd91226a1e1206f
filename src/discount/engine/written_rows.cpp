/*
 * Tracks buffered rows by alias and record number, so that a commit or a discard can be limited to
 * chosen rows. startCall raises a counter; note and noteAppended stamp rows with it or save a
 * caller's row as it stands. commit picks the rows with the current stamp, committed forgets them,
 * and discard undoes what is still tracked. A note must come before its write, because it saves
 * the old values. HeldRow notes its first write to a row and then gathers the later ones until
 * finish.
 */
#include "discount/engine/written_rows.h"

#include <algorithm>

#include "host/db/text.h"

namespace discount {

void WrittenRows::startCall() { ++call_; }

std::string WrittenRows::key(const db::WorkArea& wa) { return db::upperName(wa.alias()); }

WrittenRows::Table& WrittenRows::table(db::WorkArea& wa) {
  auto& t = tables_[key(wa)];
  // The first touch of a table in a call records what is pending. Rows the engine left from
  // earlier calls are excepted, so they are not mistaken for the caller's.
  if (t.seenInCall != call_) {
    t.seenInCall = call_;
    t.callerPending.clear();
    for (auto r : wa.pendingRecords())
      if (!t.own.count(r)) t.callerPending.insert(r);
  }
  return t;
}

void WrittenRows::note(db::WorkArea& wa) {
  if (wa.eof()) return;
  auto& t = table(wa);
  const std::int64_t r = wa.recno();
  // A row left over from an earlier call takes the current number: written in call 1 and again in
  // call 2, it is committed by call 2.
  if (t.own.count(r)) {
    t.own[r] = call_;
    return;
  }
  // The first saved values stay, as a second save would hold the engine's own changes.
  if (t.caller.count(r)) return;
  if (t.callerPending.count(r)) t.caller.emplace(r, wa.values());
  else t.own.emplace(r, call_);
}

void WrittenRows::noteAppended(db::WorkArea& wa) {
  if (wa.eof()) return;
  // The new row may already be in the pending set taken by table(). Entering it as own settles
  // that, because note looks there first.
  table(wa).own[wa.recno()] = call_;
}

bool WrittenRows::wrote(const std::string& alias) const {
  auto it = tables_.find(db::upperName(alias));
  if (it == tables_.end()) return false;
  for (const auto& [r, call] : it->second.own)
    if (call == call_) return true;
  return !it->second.caller.empty();
}

bool WrittenRows::commit(db::WorkArea& wa, bool force) {
  auto it = tables_.find(key(wa));
  if (it == tables_.end()) return true;
  std::vector<std::int64_t> rows;
  for (const auto& [r, call] : it->second.own)
    if (call == call_) rows.push_back(r);
  // With no rows of this call there is nothing to store, and that counts as success.
  return rows.empty() || wa.tableUpdate(rows, force);
}

void WrittenRows::committed() {
  for (auto it = tables_.begin(); it != tables_.end();) {
    auto& t = it->second;
    // Rows of earlier calls stay listed, so a later discard still reverts them.
    std::erase_if(t.own, [&](const auto& e) { return e.second == call_; });
    t.caller.clear();
    it = t.own.empty() ? tables_.erase(it) : std::next(it);
  }
}

void WrittenRows::discard(db::DataSession& ds, const std::vector<std::string>& only) {
  for (auto it = tables_.begin(); it != tables_.end();) {
    const bool named = only.empty() || std::any_of(only.begin(), only.end(), [&](const std::string& a) {
                         return db::upperName(a) == it->first;
                       });
    auto* wa = named ? ds.find(it->first) : nullptr;
    if (!named) {
      ++it;
      continue;
    }
    // For an alias no longer open, the notes are dropped and no buffer is touched.
    if (wa) {
      std::vector<std::int64_t> rows;
      for (const auto& [r, call] : it->second.own) rows.push_back(r);
      wa->tableRevert(rows);
      // The caller's rows get back what they held.
      for (const auto& [r, values] : it->second.caller) {
        const auto pending = wa->pendingRecords();
        // A caller's row that is no longer pending has been settled meanwhile and is left alone.
        if (std::find(pending.begin(), pending.end(), r) == pending.end()) continue;
        if (wa->eof() || wa->recno() != r) wa->go(r);
        const auto& layout = wa->layout();
        for (std::size_t f = 0; f < values.size() && f < layout.size(); ++f)
          if (!(wa->get(f) == values[f])) wa->replace(layout[f].name, values[f]);
      }
    }
    it = tables_.erase(it);
  }
}

namespace {

// Fields by position written into the current row in one write (a replace
// of them by name), as far as one write takes them.
void replaceFields(db::WorkArea& wa, const std::vector<std::pair<std::size_t, db::Value>>& fields) {
  const auto& layout = wa.layout();
  auto name = [&](std::size_t i) -> std::string_view { return layout[fields[i].first].name; };
  auto value = [&](std::size_t i) -> const db::Value& { return fields[i].second; };
  switch (fields.size()) {
    case 0:
      return;
    case 1:
      wa.replace(name(0), value(0));
      return;
    case 2:
      wa.replace({{name(0), value(0)}, {name(1), value(1)}});
      return;
    case 3:
      wa.replace({{name(0), value(0)}, {name(1), value(1)}, {name(2), value(2)}});
      return;
    default:
      // One write takes at most four fields: of six, four go together and two singly.
      wa.replace({{name(0), value(0)}, {name(1), value(1)}, {name(2), value(2)}, {name(3), value(3)}});
      for (std::size_t i = 4; i < fields.size(); ++i) wa.replace(name(i), value(i));
      return;
  }
}

}  // namespace

void HeldRow::start(db::WorkArea& wa) {
  finish();
  if (wa.eof()) return;
  wa_ = &wa;
  recno_ = wa.recno();
}

const db::Value& HeldRow::get(const db::WorkArea& wa, std::size_t field) const {
  // The reference may point into the held values, so it is good until the next write or finish.
  if (holds(wa))
    for (const auto& [f, v] : held_)
      if (f == field) return v;
  return wa.get(field);
}

void HeldRow::write(db::WorkArea& wa, WrittenRows& rows,
                    std::initializer_list<std::pair<std::size_t, db::Value>> fields) {
  // Every value fitted first: a value that does not fit fails the write
  // before any of its fields changes, as a replace of the fields does.
  const auto& layout = wa.layout();
  auto& fitted = fitted_;
  fitted.clear();
  for (const auto& [f, v] : fields) fitted.emplace_back(f, layout.fit(f, v));
  if (holds(wa) && written_) {
    for (auto& [f, v] : fitted) {
      auto it = std::find_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == f; });
      if (it == held_.end()) held_.emplace_back(f, std::move(v));
      else it->second = std::move(v);
    }
    return;
  }
  // If the pointer has left the held row, that row is completed first and this write goes straight
  // to the buffer.
  if (wa_ == &wa && !holds(wa)) finish();
  rows.note(wa);
  replaceFields(wa, fitted);
  if (holds(wa)) written_ = true;
}

void HeldRow::finish() {
  auto* wa = wa_;
  // The state is cleared before any writing, so a failed write leaves no row held.
  auto held = std::move(held_);
  held_.clear();
  const bool pending = wa && written_ && !held.empty();
  wa_ = nullptr;
  written_ = false;
  if (!pending) return;
  // The held row is written where it stands, the pointer left where it is.
  const std::int64_t at = wa->eof() ? 0 : wa->recno();
  if (at != recno_) wa->go(recno_);
  replaceFields(*wa, held);
  if (at != recno_) {
    if (at > 0) wa->go(at);
    else {
      // Position 0 stands for the end of the table, which is reached again by skipping past the
      // last row.
      wa->goBottom();
      if (!wa->eof()) wa->skip();
    }
  }
}

}  // namespace discount
