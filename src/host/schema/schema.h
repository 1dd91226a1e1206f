// The host's tables: path under the data root and layout, each defined once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/db/engine.h"

namespace host::schema {

struct TableDef {
  std::string path;  // as the host writes it, e.g. "servis\\zakazky\\aozak"
  db::Layout layout;
};

// Every table the module knows, in a fixed order.
const std::vector<TableDef>& all();
// The table of a path (any of the engine's path forms), also of the tables
// of other programs that ensureAll leaves alone (the used-car module's);
// null when unknown.
const TableDef* find(std::string_view path);
// The layout of a known table (a price list under servis\ceniky has the
// layout they share); throws db::Error 1 when unknown.
const db::Layout& layout(std::string_view path);
// Creates a known table in a data root (or grows it to the layout).
void ensure(db::Engine& engine, std::string_view path);
void ensureAll(db::Engine& engine);

}  // namespace host::schema
