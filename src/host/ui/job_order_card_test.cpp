#include "host/ui/job_order_card.h"

#include <gtest/gtest.h>

#include <optional>

namespace host::ui {
namespace {

// The members of a card form as the host may have them, and what the module reads of them.
TEST(JobOrderCard, TheModuleReadsTheCardsMembersOnlyWhenTheyAreWhatTheCardHolds) {
  auto endCustomer = db::Bag::make();
  endCustomer->set("z_id", 1002);
  auto zak = db::Bag::make();
  zak->set("czak", "SP000001").set("oKoncovy", db::Value(endCustomer)).set("oVozidla", db::Value(7));
  struct Case {
    const char* name;
    db::Value jobOrder, area;
    bool card;
    std::optional<std::string> identOblast;
    bool creating;
  };
  const Case cases[] = {
      {"a card during creation", db::Value(zak), db::Value("TVORBA ZAKAZKY"), true, "TVORBA ZAKAZKY", true},
      {"trailing blanks", db::Value(zak), db::Value("TVORBA ZAKAZKY   "), true, "TVORBA ZAKAZKY   ", true},
      {"an open job order", db::Value(zak), db::Value("ZAKAZKA"), true, "ZAKAZKA", false},
      {"area not text", db::Value(zak), db::Value(1), true, std::nullopt, false},
      {"job order not an object", db::Value("SP000001"), db::Value(), false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Form f;
    f.props().set(card::kJobOrder, c.jobOrder);
    if (!c.area.isNull()) f.props().set(card::kArea, c.area);
    EXPECT_EQ(cusZakazka(&f) != nullptr, c.card);
    EXPECT_EQ(identOblast(&f), c.identOblast);
    EXPECT_EQ(creatingJobOrder(&f), c.creating);
    EXPECT_EQ(jobOrderObject(&f, "oKoncovy"), c.card ? endCustomer : nullptr);
    EXPECT_EQ(jobOrderObject(&f, "oVozidla"), nullptr);  // not an object
    EXPECT_EQ(jobOrderObject(&f, "oObjednatel"), nullptr);
  }
  EXPECT_EQ(cusZakazka(nullptr), nullptr);
  EXPECT_FALSE(creatingJobOrder(nullptr));

  Form withHolder;
  EXPECT_EQ(panelHolder(&withHolder), nullptr);
  auto& holder = withHolder.add<Container>("cntSlevaFrame");
  EXPECT_EQ(panelHolder(&withHolder), &holder);
}

}  // namespace
}  // namespace host::ui
