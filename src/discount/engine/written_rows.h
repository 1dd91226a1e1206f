// The rows that the discount engine wrote into the table buffers of the
// caller's data session, by alias, so that its commit, its revert and its
// release deal with those rows alone: rows that the caller left pending in
// the same tables are neither committed nor discarded by the engine.
//
//   WrittenRows rows;
//   rows.startCall();
//   rows.note(aopozice);                  // before each write to the current row
//   aopozice.replace("bslevc", Value(10.0));
//   if (!rows.commit(aopozice)) ... aopozice.updateError() ...
//   rows.discard(ds);                     // the engine's rows reverted, the caller's put back
//
// A row that was not pending when the engine first wrote to it is the
// engine's own: the commit stores it and a discard reverts it. A row that
// the caller left pending is the caller's: the engine's changes to it stay in
// the buffer for the caller's own commit, and a discard puts back the values
// it had before the engine wrote to it. Rows of an earlier call that could
// not be committed (a failure inside the caller's transaction) are discarded
// with the rest, never committed by a later call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/db/db.h"

namespace discount {

namespace db = host::db;

class WrittenRows {
 public:
  // A new entry call: what follows belongs to it.
  void startCall();
  // Before the engine writes to the current row of a work area.
  void note(db::WorkArea& wa);
  // After the engine appended a row (the new row is current).
  void noteAppended(db::WorkArea& wa);
  // Whether the engine wrote to a row of this alias in the call.
  bool wrote(const std::string& alias) const;
  // Commits the engine's rows of this call in the work area, without forcing
  // over other users' changes; false with the work area's updateError().
  bool commit(db::WorkArea& wa, bool force = false);
  // The call's rows are stored: nothing of them is to be discarded any more,
  // and the caller's rows keep what the engine wrote to them.
  void committed();
  // Reverts the engine's rows and puts back the caller's rows, of every
  // alias still open in the data session (of the aliases named, when given).
  void discard(db::DataSession& ds, const std::vector<std::string>& only = {});
  bool empty() const { return tables_.empty(); }

 private:
  struct Table {
    std::map<std::int64_t, int> own;                       // record -> call that wrote it
    std::set<std::int64_t> callerPending;                  // pending at the call's first write
    int seenInCall = 0;                                    // the call that took callerPending
    std::map<std::int64_t, std::vector<db::Value>> caller; // the caller's rows as they were
  };
  static std::string key(const db::WorkArea& wa);
  Table& table(db::WorkArea& wa);
  std::map<std::string, Table> tables_;
  int call_ = 0;
};

// The writes of the steps that reprice one row, taken together: the first
// write goes into the buffer as it comes (the row starts to change there and
// takes its lock), the later ones are held here, fitted to their fields as a
// write fits them, and go into the buffer when the row is done. The steps
// read the fields they write through get(), which sees what is held. Rows
// written while no row is held go into the buffer at once.
//
//   held.start(aopozice);                  // the current row is the one repriced
//   held.write(aopozice, rows, {{rate, Value(900.0)}, {percent, Value(10.0)}});
//   double p = held.get(aopozice, percent).number();
//   held.finish();                         // also after a failed step
class HeldRow {
 public:
  // The current row of the work area is the one its steps write from now on.
  void start(db::WorkArea& wa);
  // The field (by position) of the current row: as held, else as it stands.
  const db::Value& get(const db::WorkArea& wa, std::size_t field) const;
  // Writes fields (by position) of the current row; the engine's write is
  // noted in `rows` before it reaches the buffer.
  void write(db::WorkArea& wa, WrittenRows& rows, std::initializer_list<std::pair<std::size_t, db::Value>> fields);
  // Puts what is held into the buffer; no row is held afterwards.
  void finish();

 private:
  bool holds(const db::WorkArea& wa) const { return wa_ == &wa && !wa.eof() && wa.recno() == recno_; }
  db::WorkArea* wa_ = nullptr;
  std::int64_t recno_ = 0;
  bool written_ = false;                                 // the first write is in the buffer
  std::vector<std::pair<std::size_t, db::Value>> held_;  // later writes, by field
  std::vector<std::pair<std::size_t, db::Value>> fitted_;  // the write under way, fitted
};

}  // namespace discount
