// The data object: registers the tables one operation needs, opens them with
// one call, and on release puts the table workspace of its data session back
// as it found it (buffering, order, record, current database and alias), closing
// everything that came into use since its creation.
//
//   auto data = std::make_shared<com_data>();
//   data->_add_table("servis\\zakazky\\aozak", "", "", "CZAK", 5);
//   if (data->_open_tables() != 1) fail(data->cErrorMessage);
//   ... work with the aliases ...
//   data.reset();   // release: the workspace is as before
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/engine.h"
#include "host/db/value.h"

namespace host::framework {

class DataObject : public db::Object {
 public:
  // The owner is passed to the error handler with each failure; anything that
  // is not an object counts as none.
  explicit DataObject(const db::Value& owner = {});
  ~DataObject() override;
  DataObject(const DataObject&) = delete;
  DataObject& operator=(const DataObject&) = delete;

  // Registers a table: path (relative to the data root, or absolute when it
  // contains a colon), alias (empty: the file name), exclusive use ("E..."),
  // index tag, buffering mode 1-5 (else left as it is), flags (bit 0 go on when
  // it cannot be opened, bit 1 put the record back on release, bit 2 carried
  // inside the module). Arguments of the wrong type count as empty. False, with
  // nothing registered, when the table is empty or not text.
  bool _add_table(const db::Value& table, const db::Value& alias = {}, const db::Value& exclusive = {},
                  const db::Value& tag = {}, const db::Value& buffering = {}, const db::Value& flags = {});
  // Opens what is registered, in order, stopping at the first failure. 1 when
  // all opened (or nothing is registered), else minus the error's number.
  int _open_tables();

  // Puts the workspace back now (the destructor runs it when it was not run):
  // buffering, order, filter and record of what was open before, and closes
  // what came into use since. Every step is tried; a failure (a buffering
  // mode that cannot be put back while rows are pending, say) goes to the
  // error handler and the release goes on. The return to a recorded record
  // fails silently.
  void release();

  // Makes a released data object ready to open its tables again, as one
  // made now with the same registrations would be: the workspace and each
  // table's state are recorded afresh. False (and nothing changed) when it
  // was not released, or the data session or data root is no longer the
  // one it was made in; then a new one is needed.
  bool reuse();

  // The tables this object opens are parked for the holder at the release
  // (DataSession::park) instead of closed, while the holder stands and parks
  // for the object's data session; a null holder closes them again.
  void parkIn(std::weak_ptr<db::Parking> holder) { parking_ = std::move(holder); }

  db::ObjectPtr oObjekt;
  std::string cDataPath;
  db::CollectionPtr oTables = db::Collection::make();            // by alias: table elements (bags)
  db::CollectionPtr oOpenedDatabases = db::Collection::make();   // by full path
  db::CollectionPtr oOpenedTables = db::Collection::make();      // by alias
  std::string cCurAlias;
  std::string cCurDB;
  int iResult = 0;
  std::string cErrorMessage;

  std::string className() const override { return "data"; }

 protected:
  void notClose(std::string_view alias);

 private:
  int openOne(db::Bag& el);
  void recordWorkspace();
  void recordTable(db::Bag& el, std::int64_t flags);
  void handOver(std::exception_ptr error) const;
  db::DataSession& session() const;

  int sessionId_ = 0;
  std::set<std::string> notClose_;
  std::map<std::string, std::function<bool()>> origFilters_;  // by upper-case alias: filters at registration
  std::vector<std::int64_t> flags_;                           // of each registered table, in order
  bool released_ = false;
  std::weak_ptr<db::Parking> parking_;
};

// The framework's classes `_com_data` (library _com__krs_tools) and `data`
// (library _krs_tools): the same contract plus _not_close.
class com_data : public DataObject {
 public:
  using DataObject::DataObject;
  // On release this alias stays open even when it came into use after creation.
  void _not_close(std::string_view alias) { notClose(alias); }
  std::string className() const override { return "_com_data"; }
};

}  // namespace host::framework
