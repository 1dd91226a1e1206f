// Creating a job order: the refusals of each step with their codes and
// texts, the tables and their buffering, and the header's fields.
#include "joborder/create/zak_tvorba.h"

#include <gtest/gtest.h>

#include "host/db/text.h"
#include "joborder/create/choices.h"
#include "joborder/create/creation_fixture.h"

using namespace joborder;
using namespace joborder::testing;
using db::Date;
using db::Value;

namespace {

// Text fields are compared without their trailing blanks, so that an expectation does not depend
// on the width of a field.
std::string text(const db::BagPtr& bag, const char* field) { return db::trimRight(bag->get(field).text()); }

// A cost-centre choice that answers what the test says.
struct ChoiceScript {
  // The answer carries both success and refusal: the tests use a text such as "120" for a chosen
  // centre, and an unset value or false for a choice that gave none.
  Value answer;
  std::string message;
  Value icv;
  int calls = 0;
};
// The class registry builds a choice object when creation asks for one, so the test never holds
// that object. Script and call counter sit behind a shared pointer instead: the test can change
// the answer after registering the class and read the counter after the object is gone.
class ScriptedCostCentre : public db::Object, public CostCentreChoice {
 public:
  explicit ScriptedCostCentre(std::shared_ptr<ChoiceScript> s) : s_(std::move(s)) {}
  Value _do(const Value& teVar) override {
    ++s_->calls;
    // Creation has to pass itself as the argument; a null here means that the choice was called
    // with something else.
    auto creation = std::dynamic_pointer_cast<zak_tvorba>(teVar.object());
    EXPECT_TRUE(creation);
    // Reason and internal vehicle number travel back as members of the choice, not in the return
    // value, so both are set before the answer is returned.
    cErrorMessage = s_->message;
    cIcv = s_->icv;
    return s_->answer;
  }

 private:
  std::shared_ptr<ChoiceScript> s_;
};

// An end-customer determination that finds the customer the test says.
struct EndCustomerScript {
  int result = 1;
  std::int64_t endCustomer = 0;
  bool asked = false;
};
class ScriptedEndCustomer : public db::Object, public EndCustomerDetermination {
 public:
  explicit ScriptedEndCustomer(std::shared_ptr<EndCustomerScript> s) : s_(std::move(s)) {}
  int _do(const Value&, const Value&, const Value&) override {
    // Records the flag as it stands at the moment of the call. Creation must therefore hand its
    // own lDotazNaOL over before it calls _do; setting it afterwards would leave asked false.
    s_->asked = lDotazNaOL;
    // The customer found is returned in iKO_id; the return value is only the status, which stays 1
    // in these tests.
    iKO_id = s_->endCustomer;
    return s_->result;
  }

 private:
  std::shared_ptr<EndCustomerScript> s_;
};

class CreationTest : public CreationFixture {
 protected:
  void SetUp() override {
    CreationFixture::SetUp();
    // Together with a variant's str_pri of 2 this record makes the cost centre mandatory. The last
    // test overwrites flags_1 with 1, and the same kind of variant then passes without a centre.
    insert(host::schema::kZakazkyRestrikce, {{"rst_id", 5}, {"flags_1", 2}});
  }
  // A successful creation's parameter object.
  db::BagPtr created(const std::shared_ptr<zak_tvorba>& t, const Value& arg, const Value& z = Value(1001),
                     const Value& v = Value(6001)) {
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failure
    // the test goes on with whatever oParametry holds, and the message of the creation is printed.
    EXPECT_EQ(t->vytvorit(arg, z, v), 1) << t->cErrorMessage;
    return t->oParametry;
  }
  static db::BagPtr params(std::initializer_list<std::pair<std::string_view, Value>> fields) {
    auto p = db::Bag::make();
    // The defaults are set first and the given fields after them, so a field named by a case
    // replaces its default: params({{"avar", "SK"}}) still asks for customer 1001 and vehicle
    // 6001.
    p->set("avar", "SP").set("z_id", 1001).set("v_id", 6001);
    for (const auto& [n, v] : fields) p->set(n, v);
    return p;
  }
  std::shared_ptr<ChoiceScript> choice = std::make_shared<ChoiceScript>();
  // Stays null until a test wants a determination of its own. It must be filled before the class
  // is registered, because the factory keeps a copy of the pointer as it is then.
  std::shared_ptr<EndCustomerScript> endCustomer;
};

}  // namespace

// Each case runs on a new creation object, while the variants, the registered class and the host's
// settings are shared by all of them. Refusals answer with a positive code, returned by vytvorit
// and left in iResult as well.
TEST_F(CreationTest, EachRefusedStepEndsWithItsCodeAndTextAndLeavesNothing) {
  variant("BV", {{"vzk_bez_v", 1}});
  variant("KO", {{"z_id", 9999}});              // its default end customer does not exist
  variant("ST", {{"str_pri", 2}});              // a mandatory cost centre, none of its own
  classes->add(kCostCentreClass, kJobOrderLibrary, [c = choice] { return std::make_shared<ScriptedCostCentre>(c); });
  // The refusals that use this beginning share code 35; only the ending depends on what the choice
  // answered. A message set by the choice itself replaces the whole text, as the case with the
  // cancelled selection expects.
  const std::string mandatory = "Na této variantě je povinné vyplnění střediska již při tvorbě zakázky, ale středisko ";
  struct Case {
    const char* name;
    Value variant, customer, vehicle;
    // Runs just before the creation object is made, so it can change the script of the choice as
    // well as what the constructor sees.
    std::function<void()> before;
    int code;
    std::string text;
  };
  const std::string badVariant =
      "Nesprávně předané parametry -  varianta zakázky (avar) není typu C(2) nebo obsahuje nepovolené znaky";
  const Case cases[] = {
      {"three characters", Value("SPX"), Value(1001), Value(6001), {}, 2, badVariant},
      {"a variant given as a number", Value(12), Value(1001), Value(6001), {}, 2, badVariant},
      {"a customer of 0", Value("SP"), Value(0), Value(6001), {}, 2,
       "Nesprávně předané parametry -  z_id, není typu N nebo je 0"},
      {"a customer given as text", Value("SP"), Value("1001"), Value(6001), {}, 2,
       "Nesprávně předané parametry -  z_id, není typu N nebo je 0"},
      {"an unknown variant", Value("XX"), Value(1001), Value(6001), {}, 4, "Předaná varianta neexistuje"},
      {"an unknown customer", Value("SP"), Value(4711), Value(6001), {}, 5, "Nepodařilo se vytvořit objekt zákazníka"},
      {"an unknown vehicle", Value("SP"), Value(1001), Value(6999), {}, 8, "Vozidlo s předaným v_id neexistuje"},
      {"no vehicle where one is needed", Value("SP"), Value(1001), Value(), {}, 9,
       "Předaná varianta zakázky vyžaduje zařazení vozidla, ale v_id nebylo předáno"},
      {"a vehicle of 0 where one is needed", Value("SP"), Value(1001), Value(0), {}, 9,
       "Předaná varianta zakázky vyžaduje zařazení vozidla, ale v_id nebylo předáno"},
      // The host answers no card for a customer it does not know.
      {"an end customer that does not exist", Value("KO"), Value(1001), Value(6001), {}, 15,
       "Nepodařilo se vytvořit objekt koncového odběratele"},
      {"a cost centre not chosen", Value("ST"), Value(1001), Value(6001),
       [&] { choice->answer = Value(""); }, 35, mandatory + "nebylo určeno"},
      {"a cost centre not told", Value("ST"), Value(1001), Value(6001),
       [&] { choice->answer = Value(); }, 35, mandatory + "se nepodařilo určit"},
      {"the choice's own reason", Value("ST"), Value(1001), Value(6001),
       [&] {
         choice->answer = Value(false);
         choice->message = "Uživatel výběr zrušil";
       },
       35, "Uživatel výběr zrušil"},
      {"no time-attendance class", Value("BV"), Value(1001), Value(), [&] {
         timeattendance::custimepro().tvorba_tabulek();  // the exchange tables are there
         // Neither this setting nor the missing library is put back by the loop. A case added
         // after this one would run with time attendance switched on and its class unavailable.
         vc().set("iTimePro", 1);
         classes->setMissing(timeattendance::kTimeProLibrary);
       },
       24, "Nepodařilo se vytvořit objekt TimePro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Most cases leave the function empty, and calling an empty std::function throws, hence the
    // test.
    if (c.before) c.before();
    auto t = creation();
    // The constructor already opens the tables and can fail with codes of its own. Stopping here
    // keeps such a failure from being taken for the refusal under test.
    ASSERT_EQ(t->iResult, 1) << t->cErrorMessage;
    EXPECT_EQ(t->vytvorit(c.variant, c.customer, c.vehicle), c.code);
    EXPECT_EQ(t->iResult, c.code);
    EXPECT_EQ(t->cErrorMessage, c.text);
    // A refusal must leave no trace in memory either: no oCislovac, no buffered rows of creation
    // and no entry in oCreated. A row left behind could be stored by a later commit.
    EXPECT_FALSE(t->oCislovac);
    EXPECT_EQ(pendingOfCreation(), 0);
    EXPECT_EQ(t->oCreated->count(), 0u);
  }
  EXPECT_EQ(storedHeaders(), 0);
  EXPECT_TRUE(errors().empty());  // refusals are recorded nowhere
}

// In contrast to a refusal, an error raised inside a step comes back as its number negated, here
// -1733, is kept in oError and is entered in the error record.
TEST_F(CreationTest, AnErrorEndsTheCallWithItsNegativeNumberAndIsRecorded) {
  variant("ST", {{"str_pri", 2}});  // the cost-centre choice is not a class of this library
  auto t = creation();
  const int r = t->vytvorit(Value("ST"), Value(1001), Value(6001));
  EXPECT_EQ(r, -host::kClassNotFound);
  // rfind with position 0 tests for a beginning. The text after "L: " is left open here, and the
  // error's own line is looked for separately below.
  EXPECT_EQ(t->cErrorMessage.rfind("Konflikt:\r\nP: zak_tvorba._test_vyplneni_strediska\r\nL: ", 0), 0u)
      << t->cErrorMessage;
  EXPECT_NE(t->cErrorMessage.find("\r\nE: 1733 - Class definition VYBER_STREDISKA is not found"), std::string::npos);
  ASSERT_TRUE(t->oError);
  EXPECT_EQ(t->oError->number, host::kClassNotFound);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].number, host::kClassNotFound);
  EXPECT_FALSE(errors()[0].shown);
  // goEr belongs to the host and outlives the call, so the flag must not be left set for errors
  // that come from elsewhere.
  EXPECT_FALSE(h.goEr->lPreskocDialog);
  EXPECT_EQ(pendingOfCreation(), 0);
}

TEST_F(CreationTest, TheTablesAreOpenedOnceWithTheirBufferingAndPutBackOnRelease) {
  // The caller holds the groups open unbuffered; the rest creation opens.
  auto& groups = ds().use(host::schema::kAskupiny, "ASKUPINY", {.select = false});
  {
    // The inner block ends the life of the creation object; the checks after it see what its
    // release has closed and put back.
    auto t = creation();
    EXPECT_TRUE(t->lDataOtevrena);
    for (const char* a : {"AOZAK", "_AOZAK", "VZK", "ZAKAZKY_RESTRIKCE", "ZAK_VALUES", "ASKUPINY", "AOTEXT", "SYSTZAK",
                          "ZAKAZKY"})
      EXPECT_TRUE(ds().used(a)) << a;
    EXPECT_FALSE(ds().used("TPRO_ZAK"));  // time attendance is off
    EXPECT_EQ(ds().area("AOZAK").buffering(), db::buffering::kTablePessimistic);
    // The caller's open work area is used as it is and only switched to another buffering. The
    // mode it had before is kept in iBufferModeAskupiny, from which the release restores it.
    EXPECT_EQ(groups.buffering(), db::buffering::kTableOptimistic);
    EXPECT_EQ(t->iBufferModeAskupiny, db::buffering::kNone);
    // A table the caller opens after creation stays open when creation goes.
    ds().use(host::schema::kAopozice, "AOPOZICE", {.select = false});
  }
  // Only the tables that creation opened itself are closed. ASKUPINY was open before and AOPOZICE
  // was opened by the caller meanwhile, so both remain.
  EXPECT_EQ(ds().aliases(), (std::vector<std::string>{"ASKUPINY", "AOPOZICE"}));
  EXPECT_EQ(groups.buffering(), db::buffering::kNone);
}

TEST_F(CreationTest, TablesOpenedLaterAndTheFailuresOfOpeningAndBuffering) {
  {
    // With this argument the constructor touches no table; start() opens them later. Any other
    // argument, such as the text in the next block, behaves like none at all.
    auto t = creation(Value(kDoNotOpenTables));
    EXPECT_FALSE(t->lDataOtevrena);
    EXPECT_TRUE(ds().aliases().empty());
    EXPECT_EQ(t->start(), 1);
    EXPECT_TRUE(ds().used("AOZAK"));
  }
  {
    auto t = creation(Value("not a number"));  // opens at once
    EXPECT_TRUE(t->lDataOtevrena);
  }
  {
    // The archive is held exclusively by another workstation.
    int id = h.engine->createSession();
    // A second session of the same engine plays the other workstation. Its exclusive use makes
    // opening the archive fail, and the constructor reports that in iResult instead of throwing.
    h.engine->session(id).use(host::schema::kAozakArchive, "x", {.exclusive = true});
    auto t = creation();
    EXPECT_EQ(t->iResult, 3);
    EXPECT_EQ(t->cErrorMessage.rfind("Nepodařilo se otevřít soubor: _AOZAK.DBF\r\nE: ", 0), 0u) << t->cErrorMessage;
    EXPECT_FALSE(t->lDataOtevrena);
    // Ends the exclusive hold. The same creation object is then used again: a failed opening is
    // not final, because vytvorit tries once more.
    h.engine->releaseSession(id);
    // The next creation opens them.
    EXPECT_EQ(t->vytvorit(Value("SP"), Value(1001), Value(6001)), 1) << t->cErrorMessage;
    t->revert();
  }
  EXPECT_EQ(errors().size(), 1u);  // code 3 is recorded
  {
    // The caller's header table holds a change in row buffering: its mode cannot change.
    header("SP000900");
    auto& aozak = ds().use(host::schema::kAozak, "AOZAK", {.select = false});
    // Creation needs table buffering on AOZAK, and the mode cannot be switched while a change is
    // uncommitted. The replace below leaves such a change, which gives error 1545 and code 26.
    aozak.setBuffering(db::buffering::kRowOptimistic);
    aozak.goTop();
    aozak.replace("aprevz", Value("Změna"));
    auto t = creation();
    EXPECT_EQ(t->iResult, 26);
    EXPECT_EQ(t->cErrorMessage.rfind("Nepodařilo se nastavit optimistické buffrování tabulky\r\nE: 1545: ", 0), 0u)
        << t->cErrorMessage;
    // Drops the uncommitted change, so that the caller's table no longer blocks a switch of its
    // buffering.
    aozak.tableRevert(db::Rows::All);
  }
  // The count runs over the whole test: one entry for code 3 and one for code 26. Failures of
  // opening and buffering are recorded, unlike the refusals of the first test.
  EXPECT_EQ(errors().size(), 2u);
  {
    // The changed setting is not restored, so this block has to stay the last one.
    vc().set("cfn_dataroot", "");
    auto t = creation();
    EXPECT_EQ(t->iResult, 19);
    EXPECT_EQ(t->cErrorMessage, "Není korektně zaveden objekt goVC");
  }
}

TEST_F(CreationTest, TheHeaderIsFilledFromTheVariantTheCustomerTheVehicleAndTheSession) {
  vc().set("uzi_id", 7);
  h.goApp->setServerMachineSeconds(3600);
  // The rate is valid from 2024 and so covers the order's date, 10 March 2026. It has to be there
  // before the creation object is made.
  insert("system\\sazbydph", {{"dph_typ", 5}, {"dph_sazba", 10.0}, {"dph_od", Date::ymd(2024, 1, 1)}});
  auto t = creation();
  // Three fields are passed that the caller does not decide here: tzk_tzk 3 becomes the variant's
  // 1, asazdph5 99.0 becomes 10.0, and aobjed2 gives way to the orderer because no f_id comes with
  // it.
  auto p = created(t, Value(params({{"tzk_tzk", 3}, {"asazdph5", 99.0}, {"aobjed2", "Někdo jiný"}})));
  EXPECT_EQ(text(p, "czak"), "SP000001");
  EXPECT_EQ(p->get("tzk_tzk"), Value(1));                  // always the variant's
  EXPECT_EQ(p->get("k_id"), Value(2001));                  // the main contact
  EXPECT_EQ(text(p, "aobjed"), "Novotný Jan");
  EXPECT_EQ(text(p, "aobjed2"), "Novotný Jan");      // no end customer: the orderer
  EXPECT_EQ(p->get("f_id"), Value(0));
  EXPECT_EQ(p->get("adatpr"), Value(Date::ymd(2026, 3, 10)));
  EXPECT_EQ(text(p, "atimpr"), "10:15:00");           // the server's time
  EXPECT_EQ(text(p, "aspz"), "1AB 6001");
  EXPECT_EQ(text(p, "atypv"), "Halde Tarn 1.6");
  EXPECT_EQ(text(p, "atypv1"), "TRN16");
  EXPECT_EQ(text(p, "akaros"), "TMBHALDE0006001");
  EXPECT_EQ(text(p, "abarva"), "Šedá metalíza");
  EXPECT_EQ(p->get("adatpro"), Value(Date::ymd(2023, 5, 4)));
  EXPECT_EQ(p->get("uzi_id_zal"), Value(7));
  // The name is filled because the founder is the session's own user, 7. With another founder it
  // stays blank, as the last test shows.
  EXPECT_EQ(text(p, "aprevz"), "Jana Dvořáková");
  EXPECT_EQ(p->get("asazdph1"), Value(21.0));
  EXPECT_EQ(p->get("asazdph2"), Value(12.0));
  EXPECT_EQ(p->get("asazdph5"), Value(10.0));                // the session's, over the one passed
  EXPECT_EQ(p->get("v_pristav"), Value(1));
  EXPECT_EQ(p->get("adatpv"), Value(Date::ymd(2026, 3, 10)));
  EXPECT_EQ(p->get("avyvoz"), Value(0));
  // The parameter object never learns the id of the header; whoever needs it reads it from oAozak,
  // as below.
  EXPECT_FALSE(p->has("aozak_id"));
  EXPECT_FALSE(p->has("apl_id"));
  EXPECT_TRUE(p->has("czak1") && p->has("pev_saz"));          // every header field
  // The header as inserted, with the id the table gave.
  ASSERT_TRUE(t->oAozak);
  EXPECT_GT(t->oAozak->get("aozak_id").integer(), 0);
  EXPECT_EQ(text(t->oAozak, "aobjed"), "Novotný Jan");
  EXPECT_EQ(t->oCreated->count(), 1u);
  // oCreated counts from 1 and holds the very object that oParametry points to, not a copy.
  EXPECT_EQ(t->oCreated->item(1).as<db::Bag>(), p);
  t->revert();
}

TEST_F(CreationTest, NamesContactsAndEndCustomers) {
  person(1003, "Malá", "Eva", {}, "Ing.", "Ph.D.");
  // Contact 2002 belongs to customer 1002, so the vehicle's driver is passed over and the main
  // contact 2003 is expected as k_id.
  vehicle(6003, 1003, {{"v_ko_id", 2002}});  // a driver who is another customer's contact
  person(1004, "Beneš", "Tomáš");
  // This second contact belongs to customer 1004 itself. Its different surname shows that the
  // driver, and not the main contact, supplies both k_id and aobjed.
  insert("zakaznik\\zakaz_ko", {{"zk_id", 3004}, {"z_id", 1004}, {"zk_prijmeni", "Benešová"}, {"zk_jmeno1", "Alena"}});
  vehicle(6004, 1004, {{"v_ko_id", 3004}});
  variant("SK", {{"z_id", 1002}});            // default end customer: the firm
  struct Case {
    const char* name;
    db::BagPtr params;
    std::int64_t k_id;
    const char* aobjed;
    std::int64_t f_id;
    const char* aobjed2;
  };
  // A passed aobjed2 counts only beside a passed f_id: "Dle objednávky" is kept although customer
  // 1003 has another name. A passed aobjed is kept too and also serves as aobjed2 when there is no
  // end customer.
  const Case cases[] = {
      {"both titles", params({{"z_id", 1003}, {"v_id", 6003}}), 2003, "Malá Eva, Ing. , Ph.D.", 0,
       "Malá Eva, Ing. , Ph.D."},
      {"the vehicle's driver is the contact", params({{"z_id", 1004}, {"v_id", 6004}}), 3004, "Benešová Alena", 0,
       "Benešová Alena"},
      {"a firm", params({{"z_id", 1002}, {"v_id", 6001}}), 2002, "Stavby Morava s.r.o.", 0, "Stavby Morava s.r.o."},
      {"the variant's end customer", params({{"avar", "SK"}}), 2001, "Novotný Jan", 1002, "Stavby Morava s.r.o."},
      {"an end customer passed", params({{"f_id", 1003}, {"aobjed2", "Dle objednávky"}}), 2001, "Novotný Jan", 1003,
       "Dle objednávky"},
      {"a name passed", params({{"aobjed", "Jan Novotný ml."}, {"k_id", 2003}}), 2003, "Jan Novotný ml.", 0,
       "Jan Novotný ml."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = creation();
    auto p = created(t, Value(c.params));
    EXPECT_EQ(p->get("k_id"), Value(c.k_id));
    EXPECT_EQ(text(p, "aobjed"), c.aobjed);
    EXPECT_EQ(p->get("f_id"), Value(c.f_id));
    EXPECT_EQ(text(p, "aobjed2"), c.aobjed2);
    // Discards the uncommitted job order, so that the next case does not start beside its pending
    // rows.
    t->revert();
  }
  // The end-customer determination wins over what was passed, and is told whether to ask.
  endCustomer = std::make_shared<EndCustomerScript>();
  endCustomer->endCustomer = 1002;
  // Registered only after the loop, because the determination takes precedence and would override
  // the f_id that the cases expect.
  classes->add(kEndCustomerClass, kJobOrderLibrary,
               [s = endCustomer] { return std::make_shared<ScriptedEndCustomer>(s); });
  auto t = creation();
  t->lDotazNaOL = true;
  auto p = created(t, Value(params({{"f_id", 1003}})));
  EXPECT_EQ(p->get("f_id"), Value(1002));
  EXPECT_EQ(text(p, "aobjed2"), "Stavby Morava s.r.o.");
  EXPECT_TRUE(endCustomer->asked);
  t->revert();
}

// Every case checks all five results, so a rule that spills over into another field shows up.
// Passed values win for the export kind, the order number, the group and the delivery date, but
// not always for v_pristav.
TEST_F(CreationTest, DeliveryExportOrderNumberAndTheNoraGroup) {
  variant("BV", {{"vzk_bez_v", 1}, {"vzk_flags", 64}});
  // Bit 64 alone gives export kind 1, as variant BV shows; 64 and 128 together, 192, give kind 2.
  // A passed avyvoz of 1 still wins over the bits.
  variant("EX", {{"vzk_flags", 64 | 128}});
  // The kind of the variant decides the value of zak_nora for one and the same customer: 1 for the
  // default variant SP, 2 for kind 9 and 0 for kind 2.
  variant("PR", {{"tzk_tzk", 9}});
  variant("ZA", {{"tzk_tzk", 2}});
  person(1005, "Horák", "Jan", {{"z_objcis", "OBJ-77"}});
  vehicle(6005, 1005);
  // The group is recognised inside a longer code and in small letters. The brand counts as well:
  // the plain "NORA!" of customer 1006 under znac_id 63 gives 0.
  insert("zakaznik\\zakaz_sk", {{"z_id", 1005}, {"znac_id", 16}, {"zsk_kod", "skupina nora !"}});
  person(1006, "Dvořák", "Petr");
  vehicle(6006, 1006);
  insert("zakaznik\\zakaz_sk", {{"z_id", 1006}, {"znac_id", 63}, {"zsk_kod", "NORA!"}});
  // Writes through an alias of its own and closes it again, so that no work area of the test is
  // left open when creation starts.
  auto settings = [&](int z_vpristav) {
    auto& wa = ds().use(host::schema::kWorkshopSettings, "_s", {.select = false});
    wa.goTop();
    wa.replace("z_vpristav", Value(z_vpristav));
    ds().close("_s");
  };
  struct Case {
    const char* name;
    // With 0, v_pristav is 1 whatever was passed. With 1 only a passed 1 counts as delivered; 0, 5
    // and a missing value all give 0 and an empty delivery date.
    int z_vpristav;
    db::BagPtr params;
    std::int64_t v_pristav;
    Date adatpv;
    std::int64_t avyvoz;
    std::int64_t zak_nora;
    const char* objcis;
  };
  const Date today = Date::ymd(2026, 3, 10);
  const Case cases[] = {
      {"not recorded: delivered", 0, params({{"v_pristav", 0}}), 1, today, 0, 0, ""},
      {"recorded, passed 1", 1, params({{"v_pristav", 1}}), 1, today, 0, 0, ""},
      {"recorded, passed 0", 1, params({{"v_pristav", 0}}), 0, Date(), 0, 0, ""},
      {"recorded, passed 5", 1, params({{"v_pristav", 5}}), 0, Date(), 0, 0, ""},
      {"recorded, not passed", 1, params({}), 0, Date(), 0, 0, ""},
      {"a delivery date passed", 0, params({{"adatpv", Date::ymd(2026, 3, 1)}}), 1, Date::ymd(2026, 3, 1), 0, 0, ""},
      {"no vehicle: no delivery date", 0, params({{"avar", "BV"}, {"v_id", 0}}), 1, Date(), 1, 0, ""},
      {"both export bits", 0, params({{"avar", "EX"}}), 1, today, 2, 0, ""},
      {"an export kind passed", 0, params({{"avar", "EX"}, {"avyvoz", 1}}), 1, today, 1, 0, ""},
      {"order number and service NORA", 0, params({{"z_id", 1005}, {"v_id", 6005}}), 1, today, 0, 1, "OBJ-77"},
      {"sales NORA", 0, params({{"avar", "PR"}, {"z_id", 1005}, {"v_id", 6005}}), 1, today, 0, 2, "OBJ-77"},
      {"warranty: no NORA", 0, params({{"avar", "ZA"}, {"z_id", 1005}, {"v_id", 6005}}), 1, today, 0, 0, "OBJ-77"},
      {"NORA of another brand", 0, params({{"z_id", 1006}, {"v_id", 6006}}), 1, today, 0, 0, ""},
      {"NORA passed", 0, params({{"z_id", 1005}, {"v_id", 6005}, {"zak_nora", 3}, {"objcis", "X"}}), 1, today, 0, 3,
       "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings(c.z_vpristav);
    auto t = creation();
    auto p = created(t, Value(c.params));
    EXPECT_EQ(p->get("v_pristav"), Value(c.v_pristav));
    EXPECT_EQ(p->get("adatpv"), Value(c.adatpv));
    EXPECT_EQ(p->get("avyvoz"), Value(c.avyvoz));
    EXPECT_EQ(p->get("zak_nora"), Value(c.zak_nora));
    EXPECT_EQ(text(p, "objcis"), c.objcis);
    t->revert();
  }
}

// The three variants cover the rule for cost centres: str_pri 1 takes the variant's centre without
// demanding one, str_pri 2 with a centre is satisfied by it, and str_pri 2 without one has to ask
// the choice.
TEST_F(CreationTest, WithoutAVehicleAndTheUsersAndCostCentres) {
  variant("BV", {{"vzk_bez_v", 1}, {"str_pri", 1}, {"vzk_str", "110"}});
  variant("ST", {{"str_pri", 2}, {"vzk_str", "210"}});
  variant("SC", {{"str_pri", 2}});
  classes->add(kCostCentreClass, kJobOrderLibrary, [c = choice] { return std::make_shared<ScriptedCostCentre>(c); });
  vc().set("cKodFirmy", "TOVRESKAN");
  {
    auto t = creation();
    auto p = created(t, Value("BV"), Value(1001), Value());
    EXPECT_EQ(p->get("v_id"), Value(0));
    EXPECT_EQ(text(p, "aspz"), "");
    EXPECT_EQ(text(p, "akaros"), "");
    EXPECT_EQ(text(p, "stredisko"), "110");  // the variant's, not mandatory
    // Even without a vehicle there is an oVozidlo, with v_id 0, so later steps can tell the case
    // by the number; the text step, for example, looks for a v_id above 0.
    EXPECT_EQ(t->oVozidlo->get("v_id"), Value(0));
    t->revert();
  }
  {
    // Another founder: no technician's name unless passed.
    auto t = creation();
    auto p = created(t, Value(params({{"uzi_id_zal", 3}})));
    EXPECT_EQ(p->get("uzi_id_zal"), Value(3));
    EXPECT_EQ(text(p, "aprevz"), "");
    t->revert();
  }
  {
    // Mandatory with the variant's own centre: no choice is asked.
    auto t = creation();
    auto p = created(t, Value("ST"));
    EXPECT_EQ(text(p, "stredisko"), "210");
    // The class is registered, so a needless question would raise the counter.
    EXPECT_EQ(choice->calls, 0);
    t->revert();
  }
  {
    // Mandatory without one: the choice gives the centre and the internal vehicle number.
    choice->answer = Value("120");
    choice->icv = Value("IC-4411");
    auto t = creation();
    auto p = created(t, Value("SC"));
    EXPECT_EQ(text(p, "stredisko"), "120");
    EXPECT_EQ(text(p, "icv"), "IC-4411");
    EXPECT_EQ(choice->calls, 1);
    // A centre passed needs no choice.
    p = created(t, Value(params({{"avar", "SC"}, {"stredisko", "100"}})));
    // The same creation object makes a second job order here. The counter stands at 1 from the
    // first, so an unchanged 1 proves that the passed centre "100" was enough.
    EXPECT_EQ(choice->calls, 1);
    t->revert();
  }
  {
    // Without the restriction record the centre is not mandatory.
    auto& wa = ds().use(host::schema::kZakazkyRestrikce, "_r", {.select = false});
    wa.goTop();
    // Changes the record from SetUp from 2 to 1 before the creation object is made. Variant SC
    // then gets a blank centre, and the counter stays at 1 because the choice is not asked.
    wa.replace("flags_1", Value(1));
    ds().close("_r");
    auto t = creation();
    auto p = created(t, Value("SC"));
    EXPECT_EQ(text(p, "stredisko"), "");
    EXPECT_EQ(choice->calls, 1);
    t->revert();
  }
}
