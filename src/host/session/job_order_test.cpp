#include "host/session/job_order.h"

#include <gtest/gtest.h>

#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/schema/schema.h"
#include "host/schema/vehicles.h"
#include "host/testing/host_fixture.h"

using namespace host;
using host::testing::SessionFixture;
using db::Value;

namespace {

// Customer 100 with its main contact 1001 (two e-mail addresses, the newer
// one last) and a second contact 1002 without one; vehicle 7.
class JobOrderObjectTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    for (const char* t : {schema::kAozak, schema::kVehicleTable}) schema::ensure(*h.engine, t);
    insert("zakaznik\\zakaz_ev", {{"z_id", 100}, {"z_hkoid", 1001}});
    insert("zakaznik\\zakaz_ko", {{"zk_id", 1001}, {"z_id", 100}, {"zk_jmeno1", "Jan"}});
    insert("zakaznik\\zakaz_ko", {{"zk_id", 1002}, {"z_id", 100}, {"zk_jmeno1", "Eva"}});
    insert("zakaznik\\zakaz_ts", {{"zs_id", 7}, {"zk_id", 1001}, {"zs_typ", 40}, {"zs_spoj", "novy@example.com"}});
    insert("zakaznik\\zakaz_ts", {{"zs_id", 3}, {"zk_id", 1001}, {"zs_typ", 40}, {"zs_spoj", "stary@example.com"}});
    insert("zakaznik\\zakaz_ts", {{"zs_id", 9}, {"zk_id", 1001}, {"zs_typ", 30}, {"zs_spoj", "+420 600 000 000"}});
    insert(schema::kVehicleTable, {{"v_id", 7}, {"v_modelr", "2022"}, {"v_spz", "1AB 2345"}});
    insert(schema::kAozak, {{"czak", "SP000001"}, {"z_id", 100}, {"v_id", 7}});
    insert(schema::kAozak, {{"czak", "SP000002"}, {"z_id", 100}, {"k_id", 1002}, {"v_id", 99}});
  }
  static std::string text(const db::Bag& b, const char* name) { return db::trimRight(b.get(name).toString()); }
};

}  // namespace

TEST_F(JobOrderObjectTest, TheContactOfTheJobOrderOrTheCustomersMainContactAndTheVehicle) {
  auto own = JobOrderObject::load("SP000001");
  ASSERT_TRUE(own);
  EXPECT_EQ(text(*own, "z_jmeno1"), "Jan");
  EXPECT_EQ(text(*own, "z_email"), "novy@example.com");  // the newest e-mail address, not the telephone
  auto car = own->get("oVozidla").as<db::Bag>();
  ASSERT_TRUE(car);
  EXPECT_EQ(text(*car, "v_modelr"), "2022");

  auto other = JobOrderObject::load("SP000002");
  ASSERT_TRUE(other);
  EXPECT_EQ(text(*other, "z_jmeno1"), "Eva");
  EXPECT_EQ(text(*other, "z_email"), "");
  // A vehicle that is not in the register: every field blank.
  EXPECT_EQ(other->get("oVozidla").as<db::Bag>()->get("v_id").integer(), 0);

  for (const char* missing : {"SP000009", "SP00000", ""}) EXPECT_FALSE(JobOrderObject::load(missing)) << missing;
}

TEST_F(JobOrderObjectTest, TheRecalculationReadsWhatTheCardsChanged) {
  auto zak = JobOrderObject::load("SP000001");
  ASSERT_TRUE(zak);
  zak->set("cMoje", "x");
  auto& wa = ds().use(schema::kVehicleTable, "v");
  wa.replace("v_modelr", Value(""));
  ds().close("v");
  insert("zakaznik\\zakaz_ts", {{"zs_id", 8}, {"zk_id", 1001}, {"zs_typ", 40}, {"zs_spoj", "nejnovejsi@example.com"}});
  EXPECT_TRUE(zak->rekapitu(Value("SP000001"), Value(1), Value(), Value(), Value()));
  EXPECT_EQ(text(*zak->get("oVozidla").as<db::Bag>(), "v_modelr"), "");
  EXPECT_EQ(text(*zak, "z_email"), "nejnovejsi@example.com");
  EXPECT_EQ(zak->get("cMoje").text(), "x");  // the caller's own members stay
  EXPECT_FALSE(zak->rekapitu(Value("SP000009"), Value(1), Value(), Value(), Value()));
  EXPECT_EQ(text(*zak, "czak"), "SP000001");
}
