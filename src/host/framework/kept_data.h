// Data objects kept for the next opening of the same tables. An operation
// that opens one table set call after call (a question asked for every item
// of a job order, each time on a fresh business object) takes back a
// released data object that registered exactly these tables and opens it
// again, instead of making a new one and registering every table anew. A
// data object comes back only through DataObject::reuse() (the same data
// session and data root), of the same data engine and class registry, so
// its opening and release behave as those of a new one: the workspace and
// each table's state are recorded at the taking, and every table is opened
// afresh.
//
//   auto data = takeTableSet("data", {{"servis\\zakazky\\aozak", 0}, ...}, [&] { return newDataObject(); });
//   if (data->_open_tables() != 1) ...
//   giveBackTableSet(std::move(data));   // releases it and keeps it for the next taking
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/framework/data_object.h"

namespace host::framework {

// The tables of a set in their order: path and buffering mode (1-5, else
// left as it is), registered without alias, exclusive use, tag or flags.
using TableSet = std::vector<std::pair<std::string, int>>;

// A data object that has these tables registered, ready to open them: a kept
// one when there is one to take back, else one that `make` gives (null from
// `make` answers null), with the tables registered on it. `maker` names what
// `make` makes (its class and library): only a data object of the same maker
// is taken back.
std::shared_ptr<com_data> takeTableSet(const std::string& maker, const TableSet& tables,
                                       const std::function<std::shared_ptr<com_data>()>& make);

// While one stands on this thread (they nest, and end in any order), the
// tables that data objects taken by takeTableSet open are parked at their
// release (DataSession::park): the next opening of such a table in the same
// data session finds it open. When the last one ends, what is parked closes
// for real and the table locks go. A business object that keeps table sets
// holds one for its lifetime.
class KeptTablesOpen {
 public:
  KeptTablesOpen();
  ~KeptTablesOpen();
  KeptTablesOpen(const KeptTablesOpen&) = delete;
  KeptTablesOpen& operator=(const KeptTablesOpen&) = delete;
};

// The holder that parks tables for the current data session while a
// KeptTablesOpen stands, else none: code that opens and closes one table call
// after call parks it there (DataSession::park) instead of closing it.
std::weak_ptr<db::Parking> keptTablesHolder();

// Releases a data object (its release puts the workspace back) and, when it
// was taken by takeTableSet and nothing else holds it, keeps it for the next
// taking of the same tables. `data` is empty afterwards.
void giveBackTableSet(std::shared_ptr<DataObject> data);

}  // namespace host::framework
