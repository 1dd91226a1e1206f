#include "discount/engine/zak_slevy.h"

#include "discount/engine/engine_fixture.h"

using namespace discount;
using namespace discount::testing;
using db::Date;
using db::Value;

namespace {

class SearchTest : public EngineFixture {};

TEST_F(SearchTest, Smoke) {
  customer(1001, "K1", Date::ymd(2026, 12, 31));
  contract(1, "K1");
  materialRow(1, kAnyModel, kAnyVariant, 1, 10);
  auto e = engine();
  EXPECT_TRUE(e->lInitialized) << e->cErrorMessage;
  int r = e->_zak_zjistit_slevu(Value("SP"), Value(1001));
  EXPECT_EQ(r, 1 | 4 | 8) << e->cErrorMessage;
}

}  // namespace
