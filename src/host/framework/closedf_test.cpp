#include "host/framework/closedf.h"

#include "host/schema/framework.h"
#include "host/schema/vehicles.h"
#include "host/testing/host_fixture.h"

namespace host::framework {
namespace {

class ClosedfTest : public host::testing::BareHostFixture {
 protected:
  void SetUp() override {
    BareHostFixture::SetUp();
    ensure(schema::kVehicleTable);
    ensure(schema::kCostCentreTable);
    ensure(schema::kOperationLogTable);
  }
};

TEST_F(ClosedfTest, ClosesOnlyWhatCameAfterIt) {
  ds().use(schema::kVehicleTable);
  ds().createCursor("cVlastni", db::Layout().I("id"));
  {
    closedf guard;
    ds().use(schema::kCostCentreTable);
    ds().use(schema::kOperationLogTable, "denik");
    ds().createCursor("cPracovni", db::Layout().C("x", 1));
    ds().select("vozid_ev");
  }
  EXPECT_EQ(ds().aliases(), (std::vector<std::string>{"VOZID_EV", "CVLASTNI"}));
  EXPECT_EQ(ds().currentAlias(), "VOZID_EV");
}

TEST_F(ClosedfTest, TheSameAliasOnAnotherTableIsClosedToo) {
  ds().use(schema::kVehicleTable, "data");
  closedf guard;
  ds().close("data");
  ds().use(schema::kCostCentreTable, "data");
  guard.release();
  EXPECT_TRUE(ds().aliases().empty());
  guard.release();  // a second release does nothing
}

TEST_F(ClosedfTest, WorksInTheDataSessionItWasMadeIn) {
  int other = h.engine->createSession();
  h.engine->setSession(other);
  auto guard = std::make_unique<closedf>();
  h.session().use(schema::kVehicleTable);
  h.engine->setSession(1);
  ds().use(schema::kCostCentreTable);
  guard.reset();
  EXPECT_TRUE(h.engine->session(other).aliases().empty());
  EXPECT_EQ(ds().aliases(), (std::vector<std::string>{"STREDISK"}));
  // A guard whose data session is gone has nothing to close.
  h.engine->setSession(other);
  guard = std::make_unique<closedf>();
  h.engine->setSession(1);
  h.engine->releaseSession(other);
  EXPECT_NO_THROW(guard.reset());
}

}  // namespace
}  // namespace host::framework
