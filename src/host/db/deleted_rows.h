// Settings of a data session for the life of an object: SET DELETED ON, and
// the reads of a run held together.
#pragma once

#include "host/db/engine.h"

namespace host::db {

// While it lives, the data session hides deleted rows from its work areas
// and queries, as the host's SET DELETED ON; the session's switch comes back
// after. Switched once around a run, never while a table is being walked.
class DeletedRowsHidden {
 public:
  explicit DeletedRowsHidden(DataSession& ds) : ds_(ds), before_(ds.deletedHidden()) { ds_.setDeletedHidden(true); }
  ~DeletedRowsHidden() {
    try {
      ds_.setDeletedHidden(before_);
    } catch (...) {
    }
  }
  DeletedRowsHidden(const DeletedRowsHidden&) = delete;
  DeletedRowsHidden& operator=(const DeletedRowsHidden&) = delete;

 private:
  DataSession& ds_;
  bool before_;
};

// While it lives, the data session's reads of tables share one read
// transaction (DataSession::holdReads), for a run that mostly reads.
class ReadsHeld {
 public:
  explicit ReadsHeld(DataSession& ds) : ds_(ds) { ds_.holdReads(true); }
  ~ReadsHeld() {
    try {
      ds_.holdReads(false);
    } catch (...) {
    }
  }
  ReadsHeld(const ReadsHeld&) = delete;
  ReadsHeld& operator=(const ReadsHeld&) = delete;

 private:
  DataSession& ds_;
};

}  // namespace host::db
