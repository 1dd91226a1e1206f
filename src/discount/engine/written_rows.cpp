#include "discount/engine/written_rows.h"

#include <algorithm>

#include "host/db/text.h"

namespace discount {

void WrittenRows::startCall() { ++call_; }

std::string WrittenRows::key(const db::WorkArea& wa) { return db::upperName(wa.alias()); }

WrittenRows::Table& WrittenRows::table(db::WorkArea& wa) {
  auto& t = tables_[key(wa)];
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
  if (t.own.count(r)) {
    t.own[r] = call_;
    return;
  }
  if (t.caller.count(r)) return;
  if (t.callerPending.count(r)) t.caller.emplace(r, wa.values());
  else t.own.emplace(r, call_);
}

void WrittenRows::noteAppended(db::WorkArea& wa) {
  if (wa.eof()) return;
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
  return rows.empty() || wa.tableUpdate(rows, force);
}

void WrittenRows::committed() {
  for (auto it = tables_.begin(); it != tables_.end();) {
    auto& t = it->second;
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
    if (wa) {
      std::vector<std::int64_t> rows;
      for (const auto& [r, call] : it->second.own) rows.push_back(r);
      wa->tableRevert(rows);
      // The caller's rows get back what they held.
      for (const auto& [r, values] : it->second.caller) {
        const auto pending = wa->pendingRecords();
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

}  // namespace discount
