// The end customer of a new job order: the rule in its order, the leasing
// question, the names and the printed orderer, and creation taking it.
#include "joborder/create/end_customer.h"

#include <gtest/gtest.h>

#include <optional>

#include "host/db/text.h"
#include "host/session/app_object.h"
#include "joborder/create/steps_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;
using host::ui::Answer;

namespace {

// The period cases are built around this day, so it has to match the date the fixture's clock
// gives.
const db::Date kToday = db::Date::ymd(2026, 3, 10);

// Adds to the shared fixture a leasing company, 1003, and a person with two titles, 1004, so that
// both forms of a name are tested.
class EndCustomerTest : public StepsFixture {
 protected:
  void SetUp() override {
    CreationFixture::SetUp();
    firm(1003, "Leasing Alfa a.s.");
    person(1004, "Malá", "Eva", {}, "Ing.", "CSc.");
  }
  // Replaces the whole settings record, so no flag of an earlier case carries over.
  void settingsFlags(std::int64_t flags) {
    auto s = db::Bag::make();
    s->set("z_flags1", flags);
    h.goApp->setObecneNastaveni(s);
  }
};

// Runs the rule from a table: each row sets the vehicle, the variant's defaults and the flags,
// then checks the id, the names and whether the question appeared. The rows share one database, so
// each gets its own keys.
TEST_F(EndCustomerTest, RuleInItsOrder) {
  struct Case {
    const char* name;
    Row vehicle;                      // fields of vehicle 7001; none: the job order has no vehicle
    bool ask = false;                 // lDotazNaOL
    std::vector<std::int64_t> vzkz;   // z_id of the variant's rows, in order
    // Empty means that no question may appear, not that its answer is left open.
    std::optional<Answer> answer;     // the leasing question is asked and answered so
    std::int64_t flags = 0;           // the workshop's z_flags1
    std::int64_t end = 0;             // iKO_id
    std::string endName;              // cKO_nazev, right-trimmed
    std::int64_t printed = 0;         // iObjTisk_id
  };
  // An empty row marks a case without a vehicle: nothing is inserted and _do gets the id 0.
  const Row noVehicle{};
  const Case cases[] = {
      {"no vehicle: the variant's default", noVehicle, true, {1002}, {}, 0, 1002, "Stavby Morava s.r.o."},
      {"the vehicle's end customer wins over a leasing", {{"v_fv_id", 1004}, {"v_l_typ", 1}, {"v_l_id", 1003}}, true,
       {1002}, {}, 0, 1004, "Malá Eva, Ing. , CSc."},
      {"a leasing without lDotazNaOL", {{"v_l_typ", 1}, {"v_l_id", 1003}}, false, {1002}, {}, 0, 1002,
       "Stavby Morava s.r.o."},
      {"kind 3: no question", {{"v_l_typ", 3}, {"v_l_id", 1003}}, true, {1002}, {}, 0, 1003, "Leasing Alfa a.s."},
      {"kind 2 does not count", {{"v_l_typ", 2}, {"v_l_id", 1003}}, true, {1002}, {}, 0, 1002, "Stavby Morava s.r.o."},
      {"kind 1 with a last day: no question",
       {{"v_l_typ", 1}, {"v_l_id", 1003}, {"v_l_dodatum", db::Date::ymd(2027, 1, 1)}}, true, {}, {}, 0, 1003,
       "Leasing Alfa a.s."},
      {"kind 1 with a last day and bit 26: asked, Yes",
       {{"v_l_typ", 1}, {"v_l_id", 1003}, {"v_l_dodatum", db::Date::ymd(2027, 1, 1)}}, true, {}, Answer::Yes,
       std::int64_t(1) << 26, 1003, "Leasing Alfa a.s."},
      {"kind 1 without a last day: asked, No", {{"v_l_typ", 1}, {"v_l_id", 1003}}, true, {1002}, Answer::No, 0, 0, ""},
      {"the leasing ended yesterday", {{"v_l_typ", 3}, {"v_l_id", 1003}, {"v_l_dodatum", kToday + -1}}, true, {1002},
       {}, 0, 0, ""},
      {"the leasing starts tomorrow", {{"v_l_typ", 3}, {"v_l_id", 1003}, {"v_l_oddatum", kToday + 1}}, true, {1002},
       {}, 0, 0, ""},
      {"first and last day today",
       {{"v_l_typ", 3}, {"v_l_id", 1003}, {"v_l_oddatum", kToday}, {"v_l_dodatum", kToday}}, true, {}, {}, 0, 1003,
       "Leasing Alfa a.s."},
      {"only the first vzkz row counts", noVehicle, false, {0, 1002}, {}, 0, 0, ""},
      {"a candidate the host does not know", {{"v_fv_id", 9999}}, false, {1002}, {}, 0, 9999, ""},
      {"V_INT_ID bit 0: printed as the orderer", {{"v_int_id", 1}}, false, {1002}, {}, 0, 1002,
       "Stavby Morava s.r.o.", 1002},
      {"V_INT_ID clear", {{"v_int_id", 2}}, false, {1002}, {}, 0, 1002, "Stavby Morava s.r.o.", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A variant and a vehicle of each case's own.
    const std::string var = std::string("Q") + static_cast<char>('A' + n);
    // Raised only after var has used n, so the first case pairs QA with 7100 and the next QB with
    // 7101.
    const std::int64_t vId = 7100 + n++;
    for (auto z : c.vzkz) insert(host::schema::kVzkz, {{"Dzk_id", "Q"}, {"tzk_id", var.substr(1)}, {"z_id", z}});
    const bool withVehicle = c.vehicle.size() > 0;
    if (withVehicle) vehicle(vId, 1001, c.vehicle);
    settingsFlags(c.flags);
    // The answer has to be queued before _do, which asks while it runs.
    if (c.answer) ui->answer(*c.answer);
    const auto boxes = ui->boxes().size();
    auto d = std::make_shared<urceni_koncoveho_odberatele>();
    d->lDotazNaOL = c.ask;
    // 1 is expected even where no end customer results, since that is a valid outcome.
    EXPECT_EQ(d->_do(Value(1001), Value(withVehicle ? vId : 0), Value(var)), 1) << c.name << d->cErrorMessage;
    EXPECT_EQ(d->iKO_id, c.end) << c.name;
    EXPECT_EQ(db::trimRight(d->cKO_nazev), c.endName) << c.name;
    EXPECT_EQ(d->iObjTisk_id, c.printed) << c.name;
    EXPECT_EQ(db::trimRight(d->cObjTisk_nazev), c.printed ? c.endName : "") << c.name;
    // Boxes pile up over the cases, so only the difference counts; the check on pending answers
    // below catches a question that was expected but not put.
    EXPECT_EQ(ui->boxes().size() - boxes, c.answer ? 1u : 0u) << c.name;
    EXPECT_EQ(ui->pendingAnswers(), 0u) << c.name;
  }
  const auto& box = ui->boxes().front().box;
  EXPECT_EQ(box.title, "Odpovězte prosím...");
  EXPECT_EQ(box.text, "Vozidlo je financováno leasingovou společností Leasing Alfa a.s.\r\n\r\n"
                      "Přejete si tuto společnost nastavit v zakázce jako koncového odběratele?");
  EXPECT_EQ(box.buttons, host::ui::Buttons::YesNo);
  EXPECT_EQ(box.icon, host::ui::Icon::Question);
}

// Covers the untrimmed firm name, the argument errors, and a failure inside the rule, which is
// told from them by its return value.
TEST_F(EndCustomerTest, NamesAndArguments) {
  // A firm keeps the trailing blanks of its firm name.
  insert(host::schema::kVzkz, {{"Dzk_id", "S"}, {"tzk_id", "P"}, {"z_id", 1002}});
  auto d = std::make_shared<urceni_koncoveho_odberatele>();
  ASSERT_EQ(d->_do(Value(1001), Value(0), Value("SP")), 1);
  // A greater length than the bare name shows that the blanks were kept.
  EXPECT_GT(d->cKO_nazev.size(), std::string("Stavby Morava s.r.o.").size());
  EXPECT_EQ(d->oVozidlo, nullptr);

  // Each row breaks one check and passes those before it, so the message tells which check fired.
  const struct {
    Value vehicle, variant;
    const char* message;
  } bad[] = {
      {Value("6001"), Value("SP"), "Nesprávně předaný parametr ID vozidla - očekává se numerická hodnota"},
      {Value(6001), Value(12), "Nesprávně předaný parametr Varianta zakázky - očekává se znaková hodnota hodnota"},
      {Value(6001), Value("SPX"), "Parametr Varianta zakázky má nesprávnou délku"},
  };
  for (const auto& b : bad) {
    auto e = std::make_shared<urceni_koncoveho_odberatele>();
    EXPECT_EQ(e->_do(Value(1001), b.vehicle, b.variant), -2) << b.message;
    EXPECT_EQ(e->cErrorMessage, b.message);
  }
  // Placed ahead of the conflict below, so it speaks for the bad arguments alone.
  EXPECT_TRUE(errors().empty());

  // The settings record without z_flags1 when the rule needs it: a conflict.
  vehicle(7001, 1001, {{"v_l_typ", 1}, {"v_l_id", 1003}, {"v_l_dodatum", db::Date::ymd(2027, 1, 1)}});
  // The last day set above matters: without it kind 1 asks at once and does not read z_flags1.
  h.goApp->setObecneNastaveni(db::Bag::make());
  auto e = std::make_shared<urceni_koncoveho_odberatele>();
  e->lDotazNaOL = true;
  // A failure in the rule gives -1, where a bad argument gives -2.
  EXPECT_EQ(e->_do(Value(1001), Value(7001), Value("SP")), -1);
  // Only the beginning is compared, so the test does not depend on the details that follow it.
  EXPECT_EQ(e->cErrorMessage.rfind("Došlo ke konfliktu:", 0), 0u) << e->cErrorMessage;
}

// Creation must hand lDotazNaOL on to the rule and write the result into f_id and aobjed2. Kind 3
// is used because it needs no queued answer.
TEST_F(EndCustomerTest, CreationTakesTheEndCustomer) {
  vehicle(7001, 1001, {{"v_l_typ", 3}, {"v_l_id", 1003}});
  auto t = creation();
  t->lDotazNaOL = true;
  ASSERT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(7001)), 1) << t->cErrorMessage;
  EXPECT_EQ(t->oParametry->get("f_id"), Value(1003));
  EXPECT_EQ(db::trimRight(t->oParametry->get("aobjed2").text()), "Leasing Alfa a.s.");
  t->revert();
  // Without lDotazNaOL the leasing is not looked at.
  auto u = creation();
  ASSERT_EQ(u->vytvorit(Value("SP"), Value(1001), Value(7001)), 1) << u->cErrorMessage;
  // This test adds no vzkz row for the variant, so no default replaces the skipped leasing.
  EXPECT_EQ(u->oParametry->get("f_id"), Value(0));
  u->revert();
}

}  // namespace
