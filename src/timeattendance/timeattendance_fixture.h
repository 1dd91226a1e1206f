// Test fixture of time attendance: the host of host::testing::HostFixture
// with the job-order, position, mechanics, link and settings tables only (no
// exchange tables), the time-attendance classes and a headless UI; helpers to
// put rows in place and to read what is stored, as another workstation sees it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/db/db.h"
#include "host/db/dbf/dbf.h"
#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/framework/framework_services.h"
#include "host/schema/framework.h"
#include "host/schema/joborders.h"
#include "host/schema/schema.h"
#include "host/schema/timeattendance.h"
#include "host/session/class_registry.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/messages.h"
#include "host/session/vorncommu.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"
#include "timeattendance/classes.h"
#include "timeattendance/custimepro.h"
#include "timeattendance/hidden_position.h"

namespace timeattendance::testing {

namespace db = host::db;
using Row = std::vector<std::pair<std::string_view, db::Value>>;

class TimeAttendanceFixture : public host::testing::HostFixture {
 protected:
  void SetUp() override {
    ui = std::make_shared<host::ui::HeadlessUi>();
    options.createTables = false;
    options.ui = ui;
    options.classes = registerTimeAttendanceClasses;
    HostFixture::SetUp();
    for (const char* t : {host::schema::kAozak, host::schema::kAopozice, host::schema::kMechanics,
                          host::schema::kHiddenTimeLinks, host::schema::kWorkshopCodeLists, host::schema::kZzidTable,
                          "servis\\free\\zakazky"})
      host::schema::ensure(*h.engine, t);
  }

  const std::vector<host::ErrorHandler::Entry>& errors() const { return h.goEr->entries(); }
  // The clock's day, and the job order and days most tests write on.
  static db::Date today() { return db::Date::ymd(2026, 3, 10); }
  static constexpr const char* kCzak = "SE000001";
  static inline const db::Date kDay1 = db::Date::ymd(2026, 3, 9);
  static inline const db::Date kDay2 = db::Date::ymd(2026, 3, 8);

  // Appends one row to a host table (fields not named take blank values).
  void insert(std::string_view path, const Row& fields) {
    auto& wa = ds().use(path, "_fixture", {.select = false});
    db::Bag row;
    for (const auto& [name, value] : fields) row.set(name, value);
    wa.append(row);
    ds().close("_fixture");
  }
  // A labour position of a job order: count 1, conversion factor 1.
  void position(std::int64_t id, const char* czak, const Row& fields = {}) {
    auto& wa = ds().use(host::schema::kAopozice, "_fixture", {.select = false});
    db::Bag row;
    row.set("id", id).set("czak", czak).set("bpol", "P" + std::to_string(id)).set("bkods", 1).set("bvyx", 1)
        .set("prevod", 1);
    for (const auto& [name, value] : fields) row.set(name, value);
    wa.append(row);
    ds().close("_fixture");
  }
  void hiddenPosition(std::int64_t id, const char* czak, std::int64_t mechanic, db::Date day, double time) {
    auto& wa = ds().use(host::schema::kAopozice, "_fixture", {.select = false});
    appendHiddenPosition(wa, id, {czak, mechanic, day, time});
    ds().close("_fixture");
  }
  void link(std::int64_t realId, std::int64_t hiddenId) {
    insert(host::schema::kHiddenTimeLinks, {{"realpoz_id", realId}, {"invisib_id", hiddenId}});
  }
  void mechanic(std::int64_t id, std::int64_t personalNumber) {
    insert(host::schema::kMechanics, {{"p_id", id}, {"zak_os_cislo", personalNumber}});
  }
  void jobOrder(const char* czak, const Row& fields = {}) {
    db::Bag row;
    row.set("czak", czak).set("avar", std::string(czak).substr(0, 2)).set("tzk_tzk", 1);
    for (const auto& [name, value] : fields) row.set(name, value);
    auto& wa = ds().use(host::schema::kAozak, "_fixture", {.select = false});
    wa.append(row);
    ds().close("_fixture");
  }

  // The stored rows of a table in record order, read in a data session of
  // the test's own (what another workstation sees).
  std::vector<db::BagPtr> stored(std::string_view path) { return host::testing::storedRows(*h.engine, path); }
  // The stored position of an id (null when there is none).
  db::BagPtr storedPosition(std::int64_t id) {
    for (auto& r : stored(host::schema::kAopozice))
      if (r->get("id").integer() == id) return r;
    return nullptr;
  }
  double storedNumber(std::int64_t id, const char* field) { return storedPosition(id)->get(field).number(); }
  std::vector<db::BagPtr> storedHidden(const char* czak) {
    std::vector<db::BagPtr> out;
    for (auto& r : stored(host::schema::kAopozice))
      if (host::schema::isHiddenPosition(r->get("bpol")) && db::trimRight(r->get("czak").text()) == czak) out.push_back(r);
    return out;
  }

  std::shared_ptr<host::ui::HeadlessUi> ui;
};

}  // namespace timeattendance::testing
