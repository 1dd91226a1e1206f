#include "host/schema/session_tables.h"

#include <gtest/gtest.h>

#include <set>

#include "host/schema/customers.h"
#include "host/testing/temp_root.h"

using namespace host;

TEST(SchemaTest, EveryTableIsDefinedOnceAndKnown) {
  std::set<std::string> names;
  for (const auto& t : schema::all())
    EXPECT_TRUE(names.insert(db::Engine::tableName(t.path)).second) << t.path << " is defined twice";
  for (const auto& group : {schema::customerTables(), schema::sessionTables()})
    for (const auto& t : group) {
      const auto* found = schema::find(t.path);
      ASSERT_NE(found, nullptr) << t.path;
      EXPECT_EQ(found->layout, t.layout) << t.path;
    }
  EXPECT_NE(schema::find("Zakaznik\\ZAKAZ_EV.DBF"), nullptr);
}

TEST(SchemaTest, EveryLayoutAndKeyMakesATable) {
  host::testing::TempRoot root("schema");
  db::Engine engine(root.path());
  schema::ensureAll(engine);
  for (const auto& t : schema::all()) {
    auto layout = engine.tableLayout(t.path);
    ASSERT_TRUE(layout) << t.path;
    for (const auto& tag : t.layout.tags())
      EXPECT_GE(layout->tagIndex(tag.name), 0) << t.path << " " << tag.name;
  }
}
