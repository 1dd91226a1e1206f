// Test fixture of brandmod's forms: a fresh demo data root per test (made by
// brandmod init), its host with a headless UI for a scripted person, and a
// manual clock at the tests' moment; a field of a stored row, read afresh.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/host_app.h"
#include "host/db/text.h"
#include "host/session/table_reader.h"
#include "host/testing/temp_root.h"
#include "host/testing/test_host.h"
#include "host/ui/headless.h"

namespace app::testing {

class DemoRootFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<host::ManualClock>(host::testing::testNow());
    std::ostringstream out, err;
    ASSERT_EQ(runCommand({"init", (dir / "root").string()}, {out, err, clock, false}), kOk) << err.str();
    app = std::make_unique<HostApp>(dir / "root", HostOptions{.clock = clock});
    ui = std::make_shared<host::ui::HeadlessUi>();
    app->host().ui = ui;
  }
  void TearDown() override {
    EXPECT_EQ(ui->takeFailures(), std::vector<std::string>{});
    app.reset();
  }
  // A field of a stored row, read afresh; "(none)" when there is no such row.
  static std::string stored(const char* table, const char* tag, const host::db::Value& key, const char* field) {
    host::TableReader reader(host::ownReadSession());
    auto row = reader.rowByKey(table, tag, key);
    return row ? host::db::trimRight(row->get(field).toString()) : "(none)";
  }

  host::testing::TempRoot dir{"demoroot"};
  std::shared_ptr<host::ManualClock> clock;
  std::unique_ptr<HostApp> app;
  std::shared_ptr<host::ui::HeadlessUi> ui;
};

}  // namespace app::testing
