// The selection of the extract: the brand's job orders of the window, the
// new cars on their newest document, the split by branch, the used-car
// module's folder and sales, and the record context of an event (contact
// channels, driver, typical hourly rate).
#include <gtest/gtest.h>

#include "host/db/hostfn.h"
#include "reports/extract/extract_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;

namespace {

class SelectionTest : public ExtractFixture {
 protected:
  // Runs the once-per-run steps on a fresh object.
  std::unique_ptr<extract_020> selected() {
    auto job = std::make_unique<extract_020>();
    EXPECT_TRUE(job->_is_scheduled(Value(63))) << job->cErrorMessage;
    EXPECT_TRUE(job->open_data_export_order() && job->test_parametru_create() && job->selektuj_zakazky() &&
                job->selektuj_prodane_vozy())
        << job->cErrorMessage;
    return job;
  }
  // The record context of the first job order of the run, prepared on a
  // fresh object (the installation without branches); false when the
  // preparation failed.
  bool prepareFirstOrder(std::unique_ptr<extract_020>& job) {
    job = selected();
    vc().setFirma(host::db::Bag::make());
    EXPECT_TRUE(job->selektuj_provozovnu());
    auto& orders = ds().area("cAozak");
    orders.goTop();
    job->tcCzak = orders["czak"].toString();
    return job->test_parametru_export_order();
  }
  std::vector<std::string> column(const char* cursor, const char* field) {
    std::vector<std::string> out;
    auto& wa = ds().area(cursor);
    for (wa.goTop(); !wa.eof(); wa.skip()) out.push_back(host::db::fn::rTrim(wa[field].toString()));
    return out;
  }
  // The job orders and sold cars of a branch.
  std::pair<std::vector<std::string>, std::vector<std::string>> branchShare(extract_020& job, int fId,
                                                                            Date last = {}) {
    auto& firms = ds().area("sysfma_d");
    EXPECT_TRUE(firms.seek(Value(fId), "F_ID"));
    vc().setFirma(firms.scatter());
    job.dLast_prov = last;
    EXPECT_TRUE(job.selektuj_provozovnu()) << job.cErrorMessage;
    return {column("cAozak", "czak"), column("ccProdaneVozy", "evdo_id")};
  }
};

// Runs the used-car step alone on a prepared object.
class UsedCarsOnly : public extract_020 {
 public:
  std::vector<std::string> seen;
  bool vytvor_vetu_pro_export_used_car() override {
    seen.push_back(host::db::fn::rTrim(host::host().session().area("ArchAuta")["H_Zaka"].toString()) + "/" +
                   std::to_string(iZ_id) + "/" + std::to_string(iV_id) + "/" + oAdvisor->get("code").text());
    return true;
  }
};

// Notes what the record context of each job order of a run shows (job
// order, customer, vehicle, advisor, driver), then changes it as an edition
// may; the objects of the first event it keeps.
class ChangesTheContext : public extract_020 {
 public:
  std::vector<std::string> seen;
  std::shared_ptr<host::CustomerCard> firstCard;
  BagPtr firstVehicle, firstOrder, firstAdvisor, firstDriver;
  bool vytvor_vetu_pro_export() override {
    namespace fn = host::db::fn;
    seen.push_back(fn::rTrim(oAozak->get("czak").text()) + " " + std::to_string(iZ_id) + " " +
                   fn::rTrim(oZakaznik->get("zk_prijmeni").text()) + " " + fn::rTrim(oVozidlo->get("v_spz").text()) +
                   " " + oAdvisor->get("code").text() + " " + oDriver->get("name").text());
    oZakaznik->set("zk_prijmeni", "Změněno " + fn::rTrim(tcCzak));
    oVozidlo->set("v_spz", "ZM " + fn::rTrim(tcCzak));
    oAozak->set("atachom", "změněno");
    oAdvisor->set("code", "ZM");
    oDriver->set("name", "ZM");
    if (!firstCard) {
      firstCard = oZakaznik;
      firstVehicle = oVozidlo;
      firstOrder = oAozak;
      firstAdvisor = oAdvisor;
      firstDriver = oDriver;
    }
    return true;
  }
};

// Notes the driver of each job order of a run.
class NotesTheDrivers : public extract_020 {
 public:
  std::vector<std::string> seen;
  bool vytvor_vetu_pro_export() override {
    seen.push_back(host::db::fn::rTrim(tcCzak) + ": " + oDriver->get("name").text() + ", " +
                   oDriver->get("address").text());
    return true;
  }
};

}  // namespace

// A run reads the cards, vehicles and contacts of its events ahead: each
// event's driver is still the one its own contacts give, also a contact of
// a customer whose card an earlier event of the run has taken.
TEST_F(SelectionTest, TheDriversOfARunAreThoseOfEachEvent) {
  branch(1, true, "631");
  user(1, 1, "novakova", "Jana Nováková");
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  customer(200, 20, "1", "Lesná", "Eva", 2, "Lesní stavby", "Polní 7", "Kolín", "280 02", "CZE");
  contact(2002, 200, "Bor", "Ivan");
  customer(300, 10, "3", "", "Ema", 2, "", "Krátká 3", "Praha 4", "140 00", "CZE");
  vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500");
  vehicle(501, 63, "Bryn Halde", "Fjord", "V501", "P501", 2002);
  struct Case {
    const char* czak;
    int customer, vehicle, contact;
    const char* driver;
  };
  const Case cases[] = {
      {"SA000001", 200, 500, 0, "Lesná Eva, Polní 7 280 02 Kolín"},       // no contact: the main one
      {"SA000002", 100, 500, 2002, "Bor Ivan, Polní 7 280 02 Kolín"},     // of a customer taken before
      {"SA000003", 100, 501, 0, "Bor Ivan, Polní 7 280 02 Kolín"},        // the vehicle's
      {"SA000004", 100, 500, 7777, "Hora Jan, Lipová 12 120 00 Praha 2"}, // unknown: the main one
      {"SA000005", 100, 500, 3001, " Ema, Krátká 3 140 00 Praha 4"},      // of a customer still to come
      {"SA000006", 300, 500, 0, " Ema, Krátká 3 140 00 Praha 4"},
      {"SA000007", 300, 501, 1001, "Hora Jan, Lipová 12 120 00 Praha 2"},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    jobOrder(c.czak, 1, c.customer, c.vehicle, day(2026, 3, 5), 1, "1.00", "0", c.contact);
    expected.push_back(std::string(c.czak) + ": " + c.driver);
  }
  NotesTheDrivers job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  EXPECT_EQ(job.seen, expected);
}

TEST_F(SelectionTest, EachEventOfARunGetsItsOwnRecordContext) {
  branch(1, true, "631");
  user(1, 1, "novakova", "Jana Nováková");
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  customer(200, 10, "3", "Lesná", "Eva", 2, "", "Polní 7", "Kolín", "280 02", "CZE");
  vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500");
  vehicle(501, 63, "Bryn Halde", "Fjord", "V501", "P501");
  jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
  jobOrder("SA000002", 1, 200, 501, day(2026, 3, 5), 1);
  jobOrder("SA000003", 1, 100, 500, day(2026, 3, 6), 1);
  jobOrder("SA000004", 1, 200, 501, day(2026, 3, 6), 1);
  jobOrder("SA000005", 1, 100, 500, day(2026, 3, 7), 1);
  // The driver of a job order's own contact, a contact of another customer.
  contact(2002, 200, "Bor", "Ivan");
  jobOrder("SA000006", 1, 100, 500, day(2026, 3, 7), 1, "1.00", "0", 2002);
  ChangesTheContext job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  // What an event changed reaches neither a later event of the same
  // customer and vehicle nor the objects kept from an earlier one.
  const std::vector<std::string> expected = {
      "SA000001 100 Hora P500 novakova Hora Jan", "SA000002 200 Lesná P501 novakova Lesná Eva",
      "SA000003 100 Hora P500 novakova Hora Jan", "SA000004 200 Lesná P501 novakova Lesná Eva",
      "SA000005 100 Hora P500 novakova Hora Jan", "SA000006 100 Hora P500 novakova Bor Ivan"};
  EXPECT_EQ(job.seen, expected);
  ASSERT_TRUE(job.firstCard && job.firstVehicle && job.firstOrder && job.firstAdvisor && job.firstDriver);
  EXPECT_EQ(job.firstAdvisor->get("code").text() + job.firstDriver->get("name").text(), "ZMZM");
  EXPECT_EQ(host::db::fn::rTrim(job.firstOrder->get("czak").text()), "SA000001");
  EXPECT_EQ(job.firstCard->get("zk_prijmeni").text(), "Změněno SA000001");
  EXPECT_EQ(job.firstVehicle->get("v_spz").text(), "ZM SA000001");
  EXPECT_EQ(job.firstCard->get("z_id").integer(), 100);
}

TEST_F(SelectionTest, JobOrdersOfTheWindowByTheVehiclesBrandOrMakerText) {
  vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500");
  vehicle(501, 0, "  bryn halde ", "Fjord", "V501", "P501");
  vehicle(502, 20, "BRYN HALDE Kestrel", "Kestrel", "V502", "P502");
  vehicle(503, 20, "Corvel", "Vento", "V503", "P503");
  vehicle(504, 63, "Corvel", "Vento", "V504", "P504");
  struct Case {
    const char* czak;
    int vehicle;
    Date invoiced;
    bool selected;
  };
  lastRun(day(2026, 3, 4));
  const Case cases[] = {
      {"SA000001", 500, day(2026, 3, 4), false},  // on the last exported day
      {"SA000002", 500, day(2026, 3, 5), true},   // the day after
      {"SA000003", 500, day(2026, 3, 9), true},   // yesterday
      {"SA000004", 500, day(2026, 3, 10), false}, // today
      {"SA000005", 500, Date(), false},           // not invoiced
      {"SA000006", 501, day(2026, 3, 6), true},   // no brand code, the maker text in lower case with blanks
      {"SA000007", 502, day(2026, 3, 6), true},   // another brand code, the maker text followed by a model
      {"SA000008", 503, day(2026, 3, 6), false},  // another brand
      {"SA000009", 504, day(2026, 3, 6), true},   // the brand's code, another maker text
      {"SA000010", 0, day(2026, 3, 6), false},    // no vehicle
      {"SA000011", 599, day(2026, 3, 6), false},  // a vehicle the register lacks
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    jobOrder(c.czak, 1, 100, c.vehicle, c.invoiced, 1);
    if (c.selected) expected.push_back(c.czak);
  }
  auto job = selected();
  EXPECT_EQ(column("cAozakVse", "czak"), expected);
  // The vehicle register keeps its brand codes.
  auto& vehicles = ds().area("vozid_ev");
  ASSERT_TRUE(vehicles.seek(Value(501), "V_ID"));
  EXPECT_EQ(vehicles["v_znac_id"].integer(), 0);
}

TEST_F(SelectionTest, TheBrandsJobOrdersStandInTheOrderOfTheirIdsWhateverOrderTheTableHolds) {
  vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500");
  vehicle(503, 20, "Corvel", "Vento", "V503", "P503");
  lastRun(day(2026, 3, 4));
  const int vehicles[] = {500, 500, 503, 500, 500};
  for (int i = 0; i < 5; ++i) jobOrder("SA00000" + std::to_string(i + 1), 1, 100, vehicles[i], day(2026, 3, 5), 1);
  // The first job order is renumbered after the others; the fourth comes first.
  auto& headers = ds().use(host::schema::kAozak, "renumbered");
  for (const auto& [czak, id] : {std::pair{"SA000001", 900}, std::pair{"SA000004", 0}}) {
    ASSERT_TRUE(headers.seek(Value(czak), "CZAK"));
    headers.replace("aozak_id", Value(id));
  }
  ds().close("renumbered");
  auto job = selected();
  EXPECT_EQ(column("cAozakVse", "czak"), (std::vector<std::string>{"SA000004", "SA000002", "SA000005", "SA000001"}));
}

// A selection that fails half way leaves no job orders that would pass for the brand's.
TEST_F(SelectionTest, ASelectionWithoutTheVehicleRegisterFailsAndLeavesNoJobOrders) {
  lastRun(day(2026, 3, 4));
  vehicle(503, 20, "Corvel", "Vento", "V503", "P503");
  jobOrder("SA000001", 1, 100, 503, day(2026, 3, 5), 1);
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63))) << job.cErrorMessage;
  ASSERT_TRUE(job.open_data_export_order() && job.test_parametru_create()) << job.cErrorMessage;
  ds().close("vozid_ev");
  EXPECT_FALSE(job.selektuj_zakazky());
  EXPECT_FALSE(job.cErrorMessage.empty());
  EXPECT_FALSE(ds().used("cAozakVse"));
}

TEST_F(SelectionTest, ANewCarIsReportedOnItsNewestInvoiceOrCancellation) {
  store(11, 1, 63);
  store(21, 1, 20);
  struct Document {
    int id, car;
    const char* operation;
    Date issued;
    int storeId;
  };
  const Document documents[] = {
      {101, 1, "FA", day(2026, 3, 3), 11},                                     // reported
      {102, 2, "FA", day(2026, 3, 3), 11}, {103, 2, "FD", day(2026, 3, 4), 11},  // cancelled
      {104, 3, "FA", day(2026, 3, 2), 11}, {105, 3, "FA", day(2026, 3, 6), 11},  // the later invoice
      {106, 4, "FA", day(2026, 2, 27), 11},                                    // before the window
      {107, 5, "FA", day(2026, 3, 5), 21},                                     // a store of brand 20
      {108, 6, "FA", day(2026, 3, 5), 11}, {109, 6, "DL", day(2026, 3, 6), 11},  // another kind after it
      {110, 7, "FD", day(2026, 3, 1), 11}, {111, 7, "FA", day(2026, 3, 7), 11},  // invoiced after a cancellation
      {112, 8, "FA", day(2026, 3, 10), 11},                                    // today
  };
  for (const auto& d : documents) {
    carRecord(1000 + d.id, d.car, d.storeId, 100, 500, 1, "Fjord", "VIN", "100.00");
    document(d.id, d.car, 1000 + d.id, d.operation, d.issued, d.storeId, "PF");
  }
  auto job = selected();
  EXPECT_EQ(column("cw_Res", "evdo_id"), (std::vector<std::string>{"101", "105", "108", "111"}));
  auto& sold = ds().area("cw_Res");
  sold.goTop();
  EXPECT_EQ(sold["cara_id"].integer(), 1101);  // the car record of the document
  EXPECT_EQ(sold["f_id"].integer(), 1);        // the branch of the record's store
}

TEST_F(SelectionTest, EventsOfABranch) {
  vc().set("lProvozovny", true);
  branch(1, true, "631");
  branch(2, false, "632");
  user(1, 1, "a", "A");
  user(2, 2, "b", "B");
  user(3, 0, "c", "C");
  vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500");
  jobOrder("SA000001", 1, 100, 500, day(2026, 3, 2), 1);   // branch 1
  jobOrder("SA000002", 1, 100, 500, day(2026, 3, 7), 2);   // branch 2
  jobOrder("SA000003", 1, 100, 500, day(2026, 3, 3), 3);   // a user without a branch: the main branch
  jobOrder("SA000004", 1, 100, 500, day(2026, 3, 4), 99);  // an unknown user: the main branch
  jobOrder("SA000005", 1, 100, 500, day(2026, 3, 8), 1);   // branch 1, late in the window
  store(11, 1, 63);
  store(12, 2, 63);
  store(13, 0, 20);  // a store of brand 20: its cars are in no branch's store
  carRecord(7001, 1, 11, 100, 500, 1, "Fjord", "V1", "1.00");
  document(9001, 1, 7001, "FA", day(2026, 3, 2), 11, "PF1");
  carRecord(7002, 2, 12, 100, 500, 1, "Fjord", "V2", "1.00");
  document(9002, 2, 7002, "FA", day(2026, 3, 3), 12, "PF2");
  // Sold from a brand store, its car record kept in the brand-20 store.
  carRecord(7003, 3, 13, 100, 500, 1, "Fjord", "V3", "1.00");
  document(9003, 3, 7003, "FA", day(2026, 3, 4), 12, "PF3");

  auto job = selected();
  using Share = std::pair<std::vector<std::string>, std::vector<std::string>>;
  EXPECT_EQ(branchShare(*job, 1), (Share{{"SA000001", "SA000003", "SA000004", "SA000005"}, {"9001"}}));
  EXPECT_EQ(branchShare(*job, 2), (Share{{"SA000002"}, {"9002"}}));
  // A branch exported further than the brand takes its job orders after its
  // own day, its sales over the brand's whole window.
  EXPECT_EQ(branchShare(*job, 1, day(2026, 3, 5)), (Share{{"SA000005"}, {"9001"}}));
  // Without branches every branch takes everything.
  vc().set("lProvozovny", false);
  EXPECT_EQ(branchShare(*job, 2),
            (Share{{"SA000001", "SA000002", "SA000003", "SA000004", "SA000005"}, {"9001", "9002", "9003"}}));
}

TEST_F(SelectionTest, TheUsedCarModuleIsFoundInOjetinOrDataOjetin) {
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  struct Case {
    const char* what;
    const char* folder;  // "" none
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"Ojetin", "Ojetin", {"U1/100/500/Petr Malý"}},
      {"Data\\Ojetin", "Data\\Ojetin", {"U1/100/500/Petr Malý"}},
      {"none", "", {}},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
    if (*c.folder) {
      const std::string module = usedCarModule(c.folder);
      usedCar(module, "U1", day(2026, 3, 5), "Bryn Halde Fjord", 100, 500, "1.00", "1.00");
      usedCar(module, "U2", day(2026, 3, 5), "Corvel Vento", 100, 500, "1.00", "1.00");       // brand 20
      usedCar(module, "U3", day(2026, 3, 10), "Bryn Halde", 100, 500, "1.00", "1.00");        // today
      usedCar(module, "U4", day(2026, 2, 28), "Bryn Halde", 100, 500, "1.00", "1.00");        // before the window
      usedCar(module, "U5", day(2026, 3, 5), "bryn halde", 100, 500, "1.00", "1.00");         // another spelling
    }
    UsedCarsOnly job;
    ASSERT_TRUE(job._is_scheduled(Value(63)));
    ASSERT_TRUE(job.open_data_export_order() && job.test_parametru_create());
    EXPECT_TRUE(job.zpracuj_used_cars()) << c.what << ": " << job.cErrorMessage;
    EXPECT_EQ(job.seen, c.seen) << c.what;
    // Once per run: a second branch gets none; the tables are closed.
    job.seen.clear();
    EXPECT_TRUE(job.zpracuj_used_cars());
    EXPECT_TRUE(job.seen.empty());
    EXPECT_FALSE(ds().used("ArchAuta"));
    EXPECT_FALSE(ds().used("ArchTech"));
  }
}

TEST_F(SelectionTest, UsedCarsGoWithTheFirstBranchThatReachesTheirStep) {
  vc().set("lProvozovny", true);
  // Branch 1 fails before the used-car step (no firm record); branch 2 gets them.
  insert(host::schema::kBrandSettings063, {{"f_id", 1}, {"p_cislod", "631"}});
  branch(2, true, "632");
  branch(3, false, "633");
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  channel(1001, 30, "603 111 222");
  vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500");
  usedCar(usedCarModule(), "U1", day(2026, 3, 5), "Bryn Halde Fjord", 100, 500, "1.00", "1.00");
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  ASSERT_EQ(job._create(Value(63)), 1);
  EXPECT_EQ(outgoingText("InvoiceHeader_00632_20260310091500.csv").rfind("Bryn Halde Fjord;CZ;6;", 0), 0u);
  EXPECT_EQ(outgoingText("InvoiceHeader_00633_20260310091500.csv"), "");
}

TEST_F(SelectionTest, ContactChannelsAndDriverOfAnEvent) {
  struct Channel {
    int kind;
    const char* value;
  };
  struct Case {
    const char* what;
    int legalForm;
    std::vector<Channel> channels;
    const char *home, *work, *mobile, *email1, *email2;
  };
  const Case cases[] = {
      {"a private person's three telephones", 10,
       {{10, "111 "}, {10, "222"}, {10, "333"}, {20, "fax"}, {10, ""}}, "111", "333", "", "", ""},
      {"a firm's two telephones", 20, {{10, "111"}, {10, "222"}}, "222", "111", "", "", ""},
      {"two mobiles, three e-mails", 30,
       {{30, "601"}, {30, "602"}, {40, "a@x.cz"}, {40, "b@x.cz"}, {40, "c@x.cz"}}, "", "", "602", "a@x.cz",
       "c@x.cz"},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    customer(100, c.legalForm, "3", "Hora", "Jan", 1, "Hora a syn", "Lipová 12", "Praha 2", "120 00", "CZE");
    for (const auto& ch : c.channels) channel(1001, ch.kind, ch.value);
    vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500");
    jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
    std::unique_ptr<extract_020> job;
    ASSERT_TRUE(prepareFirstOrder(job)) << job->cErrorMessage;
    auto& z = *job->oZakaznik;
    EXPECT_EQ(z.get("home_phone").text(), c.home) << c.what;
    EXPECT_EQ(z.get("work_phone").text(), c.work) << c.what;
    EXPECT_EQ(z.get("mobile_phone").text(), c.mobile) << c.what;
    EXPECT_EQ(z.get("email1").text(), c.email1) << c.what;
    EXPECT_EQ(z.get("email2").text(), c.email2) << c.what;
    EXPECT_EQ(job->iZk_id, 1001);
  }

  // Driver: the job order's contact, else the vehicle's, else the customer's main contact.
  struct Driver {
    const char* what;
    int orderContact, vehicleContact;
    const char* name;
    const char* address;
  };
  const Driver drivers[] = {
      {"the job order's contact", 2002, 1001, "Bor Ivan", "Polní 7 280 02 Kolín"},
      {"the vehicle's contact", 0, 2002, "Bor Ivan", "Polní 7 280 02 Kolín"},
      {"an unknown contact: the main contact", 7777, 0, "Hora Jan", "Lipová 12 120 00 Praha 2"},
      {"a contact without a surname", 3001, 0, " Ema", "Krátká 3 140 00 Praha 4"},
  };
  for (const auto& d : drivers) {
    TearDown();
    SetUp();
    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
    customer(200, 20, "1", "Lesná", "Eva", 2, "Lesní stavby", "Polní 7", "Kolín", "280 02", "CZE");
    contact(2002, 200, "Bor", "Ivan");
    customer(300, 10, "3", "", "Ema", 2, "", "Krátká 3", "Praha 4", "140 00", "CZE");
    vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500", d.vehicleContact);
    jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1, "1.00", "0", d.orderContact);
    std::unique_ptr<extract_020> job;
    ASSERT_TRUE(prepareFirstOrder(job)) << d.what << ": " << job->cErrorMessage;
    EXPECT_EQ(job->oDriver->get("name").text(), d.name) << d.what;
    EXPECT_EQ(job->oDriver->get("address").text(), d.address) << d.what;
    // The customer's own card still presents the main contact.
    EXPECT_EQ(job->oZakaznik->get("zk_jmeno1").text().rfind("Jan", 0), 0u) << d.what;
    EXPECT_EQ(value2string(job->oDriver->get("name")), std::string(d.name).substr(d.name[0] == ' ')) << d.what;
  }
}

TEST_F(SelectionTest, ACustomerTheHostDoesNotKnowFailsTheEventWithItsNumber) {
  vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500");
  jobOrder("SA000001", 1, 4242, 500, day(2026, 3, 5), 1);
  std::unique_ptr<extract_020> job;
  EXPECT_FALSE(prepareFirstOrder(job));
  EXPECT_EQ(job->cErrorMessage.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u);
  EXPECT_NE(job->cErrorMessage.find("Zákazník 4242 zakázky SA000001 nebyl nalezen"), std::string::npos)
      << job->cErrorMessage;
}

TEST_F(SelectionTest, TypicalHourlyRateOfAVariant) {
  auto positions = [&](const std::string& czak, int count, const char* rate, int category = 1) {
    for (int i = 0; i < count; ++i) labour(czak, "P", category, 1, rate, rate, rate, 0);
  };
  // Newest job orders first: 60 rows of 400, then SA000010 whose 500s reach
  // the hundredth row; its 25 further 500s are ties of the hundredth and
  // count too (65 against 60). The older 300s lie beyond the hundred; rows
  // of category 95 and of another variant never count.
  positions("SA000020", 60, "400");
  positions("SA000010", 65, "500");
  positions("SA000001", 80, "300");
  positions("SA000020", 100, "900", 95);
  positions("SB000001", 200, "700");
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  ASSERT_TRUE(job.open_data_export_order() && job.test_parametru_create());
  vehicle(500, 63, "Bryn Halde", "Fjord", "V500", "P500");
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  jobOrder("SA000030", 1, 100, 500, day(2026, 3, 5), 1);
  jobOrder("SC000030", 1, 100, 500, day(2026, 3, 5), 1);
  ASSERT_TRUE(job.selektuj_zakazky() && job.selektuj_prodane_vozy());
  vc().setFirma(host::db::Bag::make());
  ASSERT_TRUE(job.selektuj_provozovnu());
  auto& orders = ds().area("cAozak");
  orders.goTop();
  job.tcCzak = "SA000030";
  ASSERT_TRUE(job.test_parametru_export_order()) << job.cErrorMessage;
  EXPECT_EQ(job.yPrumernaSazba, Money::parse("500").value());
  // Kept for the run: new positions do not change it.
  positions("SA000040", 200, "800");
  ASSERT_TRUE(job.test_parametru_export_order());
  EXPECT_EQ(job.yPrumernaSazba, Money::parse("500").value());
  // A variant without positions has none.
  orders.skip();
  job.tcCzak = "SC000030";
  ASSERT_TRUE(job.test_parametru_export_order());
  EXPECT_EQ(job.yPrumernaSazba, Money());
  EXPECT_EQ(job.oPrumerneSazby.size(), 2u);
}
