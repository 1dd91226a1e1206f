#include "host/schema/schema.h"

#include "host/db/error.h"
#include "host/schema/customers.h"
#include "host/schema/discount.h"
#include "host/schema/extract.h"
#include "host/schema/framework.h"
#include "host/schema/joborder_items.h"
#include "host/schema/joborders.h"
#include "host/schema/planner.h"
#include "host/schema/pricelists.h"
#include "host/schema/prism.h"
#include "host/schema/reports.h"
#include "host/schema/session_tables.h"
#include "host/schema/stock_accounts.h"
#include "host/schema/timeattendance.h"
#include "host/schema/tyres.h"
#include "host/schema/vehicles.h"

namespace host::schema {

namespace {

// Each group of tables adds its list here.
std::vector<TableDef> collect() {
  std::vector<TableDef> all;
  auto add = [&](std::vector<TableDef> group) {
    for (auto& t : group) all.push_back(std::move(t));
  };
  add(frameworkTables());
  add(vehiclesTables());
  add(customerTables());
  add(sessionTables());
  add(reportTables());
  add(joborderTables());
  add(joborderItemTables());
  add(stockAccountTables());
  add(prismTables());
  add(priceListTables());
  add(discountTables());
  add(timeAttendanceHostTables());
  add(plannerTables());
  add(extractTables());
  add(tyreTables());
  (void)add;
  return all;
}

}  // namespace

const std::vector<TableDef>& all() {
  static const std::vector<TableDef> tables = collect();
  return tables;
}

const TableDef* find(std::string_view path) {
  static const std::vector<TableDef> others = usedCarTables();
  auto name = db::Engine::tableName(path);
  for (const auto* group : {&all(), &others})
    for (const auto& t : *group)
      if (db::Engine::tableName(t.path) == name) return &t;
  return nullptr;
}

const db::Layout& layout(std::string_view path) {
  if (auto* t = find(path)) return t->layout;
  if (isPriceListPath(path)) return priceListLayout();
  throw db::Error(db::err::kFileNotFound, "Table '" + std::string(path) + "' is not known");
}

void ensure(db::Engine& engine, std::string_view path) { engine.ensureTable(path, layout(path)); }

void ensureAll(db::Engine& engine) {
  for (const auto& t : all()) engine.ensureTable(t.path, t.layout);
}

}  // namespace host::schema
