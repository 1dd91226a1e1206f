// Reading host tables for the session objects without touching the work
// areas of their callers: a data session of their own per engine, and a
// reader that opens tables there for one call and closes them again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/engine.h"
#include "host/db/value.h"

namespace host {

// The session objects' own data session of an engine (made on first use;
// deleted rows hidden). It lives as long as the engine.
db::DataSession& ownReadSession(const std::shared_ptr<db::Engine>& engine);
// That of the installed host's engine; throws std::logic_error without one.
db::DataSession& ownReadSession();

class TableReader {
 public:
  explicit TableReader(db::DataSession& ds) : ds_(ds) {}
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  db::DataSession& session() const { return ds_; }
  // Opens a table read-only under an alias of the reader's own (once per path).
  db::WorkArea& open(std::string_view path);
  // The rows whose key on a tag equals key, in the tag's order (record order
  // among equal keys), as bags of every field.
  std::vector<db::BagPtr> rowsByKey(std::string_view path, std::string_view tag, const db::Value& key);
  // The first such row, or null.
  db::BagPtr rowByKey(std::string_view path, std::string_view tag, const db::Value& key);
  // The rows of each key as rowsByKey gives them, in the order of the keys
  // (best ascending: the walk then goes on from one key to the next).
  std::vector<std::vector<db::BagPtr>> rowsByKeys(std::string_view path, std::string_view tag,
                                                  const std::vector<db::Value>& keys);
  // Every row in record order.
  std::vector<db::BagPtr> allRows(std::string_view path);

 private:
  db::DataSession& ds_;
  std::vector<std::pair<std::string, std::string>> opened_;  // path name, alias
};

// While a hold lives, the readers leave the tables they opened open for the
// readers that follow in the same data session (a run that reads thousands
// of customers opens the customer tables once); when the last hold ends the
// tables are closed. Holds nest; a hold may outlive the engine whose tables
// it kept (the tables went with it).
class ReaderHold {
 public:
  ReaderHold();
  ~ReaderHold();
  ReaderHold(const ReaderHold&) = delete;
  ReaderHold& operator=(const ReaderHold&) = delete;
};

// Stands the work area on each row of each key in turn on its current
// order, the rows of a key in the order's sequence, and calls row(i) for
// the key keys[i]: one seek for a key that does not follow the rows of the
// one before, else the walk goes on.
void eachRowOfKeys(db::WorkArea& wa, const std::vector<db::Value>& keys, const std::function<void(std::size_t)>& row);

// A name of a cursor, table or column: a letter or underscore, then
// letters, digits and underscores, at most 128 characters.
bool validName(std::string_view name);

}  // namespace host
