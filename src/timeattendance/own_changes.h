// The rows of a buffered work area that one call changes, committed or
// discarded on their own: what the buffer held before the call (a user's
// unsaved edits in the same table) is neither stored with a call that
// succeeds nor thrown away with one that fails.
//
//   OwnChanges own(aopozice);                    // before the call's first write
//   own.replace({{"bskutm1", 1.5}});             // every write of the call goes through it
//   aopozice.append(row);                        // new rows are the call's own anyway
//   if (!own.commit()) own.revert();
//
// A row that already held pending changes when the call changed it is
// committed as a whole (the buffer keeps rows, not fields); when the call
// fails it is put back as it stood in the buffer before the call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "host/db/db.h"

namespace timeattendance {

// Writes the fields of the current row that do not hold their value yet;
// answers whether any did not (a row whose fields all hold their values is
// not touched, so it does not become pending).
bool replaceChanged(host::db::WorkArea& wa, std::initializer_list<std::pair<std::string_view, host::db::Value>> fields);

class OwnChanges {
 public:
  explicit OwnChanges(host::db::WorkArea& wa);
  OwnChanges(const OwnChanges&) = delete;
  OwnChanges& operator=(const OwnChanges&) = delete;

  host::db::WorkArea& area() const { return wa_; }
  // replaceChanged on the current row, remembering first how the row stood
  // when it was pending before the call.
  bool replace(std::initializer_list<std::pair<std::string_view, host::db::Value>> fields);
  // The rows the call made pending, and those pending before that it changed.
  std::vector<std::int64_t> rows() const;
  // Commits those rows (TABLEUPDATE of them); false with the engine's error in
  // area().updateError() and the buffer as it was.
  bool commit(bool force = false);
  // Discards the rows the call made pending and puts back the values of the
  // rows it changed that were pending before.
  void revert();

 private:
  host::db::WorkArea& wa_;
  std::set<std::int64_t> before_;                                 // pending when the call began
  std::map<std::int64_t, std::vector<host::db::Value>> earlier_;  // of those, the ones changed: their values then
};

}  // namespace timeattendance
