#include "host/framework/ciselniky.h"

#include "host/schema/framework.h"
#include "host/testing/host_fixture.h"

namespace host::framework {
namespace {

class CiselnikyTest : public host::testing::BareHostFixture {};

TEST_F(CiselnikyTest, LeavesTheCostCentresOrderedUnderTheAlias) {
  ensure(schema::kCostCentreTable);
  {
    auto& t = ds().use(schema::kCostCentreTable);
    for (auto [no, name] : {std::pair{"0200011", "Servis Brno"}, {"0100008", "Prodej Praha"}, {"0300090", "Sklad"}}) {
      auto row = t.blankBag();
      row->set("cislo_po", no).set("nazev_po", name);
      t.append(*row);
    }
    ds().close("stredisk");
  }
  ciselniky cis;
  ASSERT_TRUE(cis.dej_ciselnik(2, "cStrediska")) << cis.popischyby;
  EXPECT_EQ(cis.popischyby, "");
  EXPECT_EQ(cis.kodchyby, 0);
  EXPECT_EQ(ds().aliases(), (std::vector<std::string>{"CSTREDISKA"}));  // the code-list table is not left open
  auto& c = ds().area("cStrediska");
  std::vector<std::string> numbers;
  c.scan([&] { numbers.push_back(c["cislo_po"].text()); });
  EXPECT_EQ(numbers, (std::vector<std::string>{"0100008", "0200011", "0300090"}));
  c.goTop();
  EXPECT_EQ(c["nazev_po"].text().substr(0, 12), "Prodej Praha");
  EXPECT_NO_THROW(c.replace("nazev_po", "Jiný název"));  // the caller may work on the list
  // Asked again, the cursor is replaced.
  ASSERT_TRUE(cis.dej_ciselnik(2, "cStrediska"));
  EXPECT_EQ(ds().area("cStrediska").recCount(), 3);
}

TEST_F(CiselnikyTest, FailureLeavesItsReasonAndNumber) {
  ciselniky cis;
  struct Case {
    const char* what;
    db::Value kind;
    const char* alias;
    int code;
  } cases[] = {
      {"table missing", 2, "cStrediska", db::err::kFileNotFound},
      {"code list not on offer", 3, "cSeznam", db::err::kFunctionArgument},
      {"kind not a number", "2", "cSeznam", db::err::kFunctionArgument},
      {"alias that is no name", 2, "c seznam; DROP", db::err::kFunctionArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(cis.dej_ciselnik(c.kind, c.alias));
    EXPECT_FALSE(cis.popischyby.empty());
    EXPECT_EQ(cis.kodchyby, c.code);
  }
  EXPECT_TRUE(ds().aliases().empty());
}

}  // namespace
}  // namespace host::framework
