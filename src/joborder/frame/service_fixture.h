// Test fixture of the job-order services: the host of host/testing (every
// known table, the framework's classes, goLn, goEr, a manual clock) with a
// headless UI and the classes a test registers; helpers that count what
// another workstation sees and what the test's data session holds pending.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "host/db/db.h"
#include "host/db/dbf/dbf.h"
#include "host/session/class_registry.h"
#include "host/session/error_handler.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"

namespace joborder::testing {

namespace db = host::db;
using Row = host::testing::Row;

class ServiceFixture : public host::testing::HostFixture {
 protected:
  // Registers the classes a test needs besides the framework's.
  virtual void registerClasses(host::ClassRegistry&) {}

  void SetUp() override {
    db::dbf::registerFileTables();
    ui = std::make_shared<host::ui::HeadlessUi>();
    options.ui = ui;
    options.classes = [this](host::ClassRegistry& r) { registerClasses(r); };
    HostFixture::SetUp();
    classes = h.classes;
  }

  const std::vector<host::ErrorHandler::Entry>& errors() const { return h.goEr->entries(); }

  // The stored rows of a table whose field holds the value (every row when
  // the field is empty), as another workstation counts them.
  int storedCount(std::string_view path, std::string_view field = {}, const db::Value& value = {}) {
    int id = h.engine->createSession();
    auto& other = h.engine->session(id);
    other.setDeletedHidden(true);
    auto& wa = other.use(path, "t");
    int n = 0;
    for (wa.goTop(); !wa.eof(); wa.skip())
      if (field.empty() || wa.get(field) == value) ++n;
    h.engine->releaseSession(id);
    return n;
  }
  // The pending rows of an alias of the test's data session (0 when it is not open).
  int pending(std::string_view alias) {
    auto* wa = ds().find(alias);
    return wa ? static_cast<int>(wa->pendingRecords().size()) : 0;
  }

  std::shared_ptr<host::ClassRegistry> classes;
  std::shared_ptr<host::ui::HeadlessUi> ui;
};

}  // namespace joborder::testing
