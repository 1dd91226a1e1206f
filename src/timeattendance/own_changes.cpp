#include "timeattendance/own_changes.h"

namespace timeattendance {

namespace db = host::db;

bool replaceChanged(db::WorkArea& wa, std::initializer_list<std::pair<std::string_view, db::Value>> fields) {
  const auto& layout = wa.layout();
  bool any = false;
  for (const auto& [name, v] : fields) {
    auto i = static_cast<std::size_t>(layout.require(name));
    db::Value fitted = layout.fit(i, v);
    if (wa.get(i) == fitted) continue;
    wa.replace(name, fitted);
    any = true;
  }
  return any;
}

OwnChanges::OwnChanges(db::WorkArea& wa) : wa_(wa) {
  for (auto r : wa.pendingRecords()) before_.insert(r);
}

bool OwnChanges::replace(std::initializer_list<std::pair<std::string_view, db::Value>> fields) {
  if (!wa_.eof() && before_.count(wa_.recno()) && !earlier_.count(wa_.recno()))
    earlier_.emplace(wa_.recno(), wa_.values());
  return replaceChanged(wa_, fields);
}

std::vector<std::int64_t> OwnChanges::rows() const {
  std::vector<std::int64_t> out;
  for (auto r : wa_.pendingRecords())
    if (!before_.count(r) || earlier_.count(r)) out.push_back(r);
  return out;
}

bool OwnChanges::commit(bool force) { return wa_.tableUpdate(rows(), force); }

void OwnChanges::revert() {
  std::vector<std::int64_t> fresh;
  for (auto r : wa_.pendingRecords())
    if (!before_.count(r)) fresh.push_back(r);
  wa_.tableRevert(fresh);
  const auto& layout = wa_.layout();
  for (const auto& [recno, values] : earlier_) {
    wa_.go(recno);
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!(wa_.get(i) == values[i])) wa_.replace(layout[i].name, values[i]);
  }
  earlier_.clear();
}

}  // namespace timeattendance
