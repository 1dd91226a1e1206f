// The run of the XML edition: records that fail, the branch's entries and
// texts, the local log, the contact of a record, the sold cars' discounts
// and the seventeenth table.
#include <gtest/gtest.h>

#include "host/framework/oplog.h"
#include "host/platform/codepage.h"
#include "reports/extract/xml_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;

namespace {

class XmlRun : public XmlFixture {
 protected:
  fs::path localLog(const char* brand = "063") const {
    return fs::path(h.goVC->cfn_systemroot()) / "106" / ("Extract_" + std::string(brand)) /
           ("Extract_" + std::string(brand) + ".log");
  }
  // The local log's text, from the host's code page.
  std::string localLogText(const char* brand = "063") const {
    return host::cp::cp1250ToUtf8(readFile(localLog(brand)));
  }
  // One entry of the local log as it is written.
  static std::string entry(bool ok, const std::string& text) {
    return "--- " + host::ttoc(DateTime::of(day(2026, 3, 10), 9, 15, 0)) + " " + std::string(30, '-') + "\r\n" +
           (ok ? "*** OK ***" : "!!! konflikt !!!") + "\r\n" + text + "\r\n";
  }
  static std::vector<std::string> texts(const std::vector<host::framework::OperationLogEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(std::to_string(e.result) + " " + e.log);
    return out;
  }
  void soldCar(int cara, int customerId, int vehicleId, const char* price, int contact = 0) {
    carRecord(cara, cara + 1000, 11, customerId, vehicleId, 1, "Fjord", "BHF0000000000500", price);
    if (contact) update(host::schema::kShowroomCars, "CARA_ID", Value(cara), {{"zk_id", contact}});
    document(cara + 2000, cara + 1000, cara, "FA", day(2026, 3, 4), 11, "PF26001");
  }
};

}  // namespace

// A record whose preparation or document fails gets a failure entry with
// its own text and no document; the branch goes on, counts what was
// written and moves its day on.
TEST_F(XmlRun, RecordsThatFailGetAnEntryAndTheBranchGoesOn) {
  smallDealership();
  privateCustomer(100);
  store(11, 1, 63);
  jobOrder("SR000001", 1, 100, 500, day(2026, 3, 5), 1);
  jobOrder("SR000002", 1, 999, 500, day(2026, 3, 5), 1);  // no such customer
  jobOrder("SR00003", 1, 100, 500, day(2026, 3, 5), 1);   // a number the operation info refuses
  jobOrder("SR000004", 2, 100, 500, day(2026, 3, 6), 1);
  soldCar(7001, 100, 500, "1000.00");
  soldCar(7002, 998, 500, "1000.00");  // no such customer
  auto j = job();
  EXPECT_EQ(run(*j), 1) << j->cErrorMessage;
  const auto entries = texts(log());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].rfind("0 Došlo ke konfliktu:\r\n\r\n", 0), 0u) << entries[0];
  EXPECT_NE(entries[0].find("Zákazník 999"), std::string::npos) << entries[0];
  EXPECT_EQ(entries[1],
            "0 Položky zakázky SR00003 se nepodařilo načíst, dokument XML nebyl vytvořen: Nesprávně předaný parametr - "
            "číslo zakázky musí mít délku 8 znaků");
  EXPECT_EQ(entries[2].rfind("0 Došlo ke konfliktu:\r\n\r\n", 0), 0u) << entries[2];
  EXPECT_NE(entries[2].find("Zákazník 998"), std::string::npos) << entries[2];
  EXPECT_EQ(entries[3], "1 OK - export proběhl, obsahuje 2 zakázek a 1 prodejů.\r\n");
  EXPECT_EQ(documents().size(), 3u);
  EXPECT_EQ(lastRunOf(1), day(2026, 3, 9));
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
  // The object keeps the run's first message.
  EXPECT_EQ(j->cErrorMessage, log()[0].log);
}

// Documents that cannot be written: a failure entry each, with the
// conflict text, and the branch still succeeds with counts of 0.
TEST_F(XmlRun, EveryDocumentFailing) {
  smallDealership();
  privateCustomer(100);
  store(11, 1, 63);
  jobOrder("SR000001", 1, 100, 500, day(2026, 3, 5), 1);
  soldCar(7001, 100, 500, "1000.00");
  auto j = job();
  ASSERT_TRUE(j->_is_scheduled(Value(63)));
  fs::remove_all(outgoing());
  writeFile(outgoing(), "no folder");
  EXPECT_EQ(j->_create(Value(63)), 1) << j->cErrorMessage;
  const auto entries = texts(log());
  ASSERT_EQ(entries.size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(entries[i].rfind("0 Došlo ke konfliktu:\r\n\r\n", 0), 0u) << entries[i];
    EXPECT_NE(entries[i].find("se nepodařilo zapsat"), std::string::npos) << entries[i];
  }
  EXPECT_EQ(entries[2], "1 OK - export proběhl, obsahuje 0 zakázek a 0 prodejů.\r\n");
  EXPECT_EQ(lastRunOf(1), day(2026, 3, 9));
  // The job order's document leaves the object's message alone, the sold
  // car's sets it.
  EXPECT_EQ(j->cErrorMessage, log()[1].log);
}

// Every entry of the run goes to the local log of the brand, three lines
// each, also when the operation log is not there; an entry before the brand
// was accepted goes to the log of brand 20.
TEST_F(XmlRun, TheLocalLog) {
  smallDealership();
  privateCustomer(100);
  jobOrder("SR000001", 1, 100, 500, day(2026, 3, 5), 1);
  jobOrder("SR000002", 1, 999, 500, day(2026, 3, 5), 1);
  {
    auto j = job();
    ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  }
  const auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  std::string expected = entry(false, entries[0].log) + entry(true, "OK - export proběhl, obsahuje 1 zakázek a 0 prodejů.\r\n");
  EXPECT_EQ(localLogText(), expected);
  EXPECT_EQ(readFile(localLog()), host::cp::utf8ToCp1250(expected));  // in the host's code page

  // Without the operation log: the entries still reach the file, after the earlier ones.
  lastRun(day(2026, 3, 8));
  lastRun(day(2026, 3, 8), 1);
  {
    host::framework::OperationLogOutage outage;
    auto j = job();
    EXPECT_FALSE(j->lws_log);
    ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  }
  EXPECT_EQ(log().size(), 2u);
  EXPECT_EQ(localLogText(), expected + entry(true, "OK - export proběhl, obsahuje 0 zakázek a 0 prodejů.\r\n"));

  // A brand that is refused.
  auto j = job();
  EXPECT_EQ(j->_create(Value(64)), -2);
  EXPECT_EQ(localLogText("020"), entry(false, "Nekorektně předáno ID značky"));
}

// The success entry of a branch: in a Czech installation the base's text
// with the documents and the used cars of the first branch, and the name of
// the last document written, also one of an earlier branch.
TEST_F(XmlRun, SuccessTextsOfTheBranches) {
  vc().set("iNarodSpec", 1);
  vc().set("lProvozovny", true);
  branch(1, true, "63101");
  branch(2, false, "63102");
  user(1, 1, "kovacova", "Mária Kováčová");
  user(2, 2, "horvath", "Peter Horváth");
  vehicle(500, 63, "Bryn Halde", "Fjord 2.0", "BHF0000000000500", "TT-123AB");
  privateCustomer(100);
  jobOrder("SR000001", 1, 100, 500, day(2026, 3, 5), 1);
  const std::string module = usedCarModule();
  usedCar(module, "U00017", day(2026, 3, 8), "Bryn Halde Fjord", 100, 500, "0", "24900.00");
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  const auto names = documents();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(texts(log()), (std::vector<std::string>{"1 OK - CSV bylo vytvořeno, obsahuje 2 zakázek.\r\n" + names[0],
                                                    "1 OK - CSV bylo vytvořeno, obsahuje 0 zakázek.\r\n" + names[0]}));
  // The used cars are written nowhere.
  EXPECT_EQ(outgoingFiles(), names);
}

// The contact of a record: the job order's k_id, or the sold car's zk_id,
// when it is a contact of the event's customer, else the customer's main
// contact; the customer card then presents it, and its consents count.
TEST_F(XmlRun, TheContactOfARecord) {
  smallDealership();
  store(11, 1, 63);
  privateCustomer(100);
  // A second contact of the customer, with channels of its own.
  contact(1002, 100, "Kráľová", "Eva", 2);
  channel(1002, 30, "0944 555 666");
  channel(1002, 40, "eva@example.sk");
  consentTo(1002, 1, true, true, true, true);
  privateCustomer(200);
  struct Case {
    const char* event;  // the job-order number, or "car <cara_id>"
    int contact;
    const char* names;  // namePrefix, firstName, the e-mail address and the mobile
    const char* dealer;
  };
  const Case cases[] = {
      {"SK000001", 1002, "Paní Eva eva@example.sk 944555666", "Y"},
      {"SK000002", 2001, "Pan Ján bez-emailu@example.sk 905000111", "N"},  // a contact of another customer
      {"SK000003", 0, "Pan Ján bez-emailu@example.sk 905000111", "N"},
      {"SK000004", 9999, "Pan Ján bez-emailu@example.sk 905000111", "N"},  // no such contact
      {"car 7001", 1002, "Paní Eva eva@example.sk 944555666", "Y"},
      {"car 7002", 2001, "Pan Ján bez-emailu@example.sk 905000111", "N"},
  };
  for (const auto& c : cases) {
    const std::string event = c.event;
    if (event.rfind("car ", 0) == 0) soldCar(std::stoi(event.substr(4)), 100, 500, "1000.00", c.contact);
    else jobOrder(event, 1, 100, 500, day(2026, 3, 5), 1, "1210.00", "0", c.contact);
  }
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  const auto docs = documentsByEvent();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    ASSERT_TRUE(docs.count(c.event));
    const std::string& doc = docs.at(c.event);
    const std::string addressee = textOf(doc, "<addressee", "</addressee>");
    EXPECT_EQ(textOf(addressee, "<namePrefix>", "<") + " " + textOf(addressee, "<firstName>", "<") + " " +
                  textOf(addressee, "<email type=\"P\">", "<") + " " + textOf(addressee, "<mobile type=\"P\">", "<"),
              c.names);
    EXPECT_EQ(textOf(doc, "<contactByDealer>", "<"), c.dealer);
  }
  // The advisor's id: the founder of the job orders, the car's salesman.
  EXPECT_EQ(textOf(docs.at("SK000001"), "<contactPersonId>", "<"), "1");
  EXPECT_EQ(textOf(docs.at("car 7001"), "<contactPersonId>", "<"), "1");
}

// The sums of each sold car's discount items (kind "S"), null without any,
// joined onto the sold cars; the document's discount and its mark.
TEST_F(XmlRun, DiscountsOfTheSoldCars) {
  smallDealership();
  store(11, 1, 63);
  privateCustomer(100);
  struct Case {
    int cara;
    std::vector<std::array<const char*, 3>> items;  // kind, first and second amount
    Value sleva1, sleva2;                           // null: none
    const char* discount;
    const char* mark;
  };
  const Case cases[] = {
      {7001, {{"S", "500.00", "600.00"}, {"S", "250.00", "300.00"}}, money("750.00"), money("900.00"), "-750.00", "Y"},
      {7002, {}, Value(), Value(), "0.00", "N"},
      {7003, {{"V", "400.00", "400.00"}}, Value(), Value(), "0.00", "N"},
      {7004, {{"S", "100.00", "0"}, {"S", "-100.00", "5.00"}}, money("0"), money("5.00"), "0.00", "N"},
      {7005, {{"S", "-20.50", "0"}}, money("-20.50"), money("0"), "20.50", "Y"},
  };
  for (const auto& c : cases) {
    soldCar(c.cara, 100, 500, "1000.00");
    for (const auto& [kind, first, second] : c.items) carItem(c.cara, kind, first, second);
  }
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  auto& cars = ds().area("cw_Res");
  ASSERT_EQ(cars.recCount(), std::size(cases));
  const auto docs = documentsByEvent();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cara);
    bool found = false;
    for (cars.goTop(); !cars.eof(); cars.skip()) {
      if (cars["cara_id"].integer() != c.cara) continue;
      found = true;
      for (const auto& [column, expected] : {std::pair{"sleva_1", c.sleva1}, std::pair{"sleva_2", c.sleva2}}) {
        const Value v = cars[column];
        if (expected.isNull()) EXPECT_TRUE(v.isNull()) << column << " " << v.toString();
        else EXPECT_EQ(v.money(), expected.money()) << column;
      }
    }
    EXPECT_TRUE(found);
    const std::string key = "car " + std::to_string(c.cara);
    ASSERT_TRUE(docs.count(key));
    EXPECT_EQ(textOf(docs.at(key), "<discountAmount>", "<"), c.discount);
    EXPECT_EQ(textOf(docs.at(key), "<cashDiscountable>", "<"), c.mark);
  }
}

// The discount items are the run's seventeenth table: one that does not open
// fails the run before any branch.
TEST_F(XmlRun, TheDiscountItemsTableMustOpen) {
  smallDealership();
  privateCustomer(100);
  jobOrder("SR000001", 1, 100, 500, day(2026, 3, 5), 1);
  const int other = h.engine->createSession();
  h.engine->session(other).use(host::schema::kShowroomCarItems, "vybavy_a", {.exclusive = true});
  auto j = job();
  ASSERT_TRUE(j->_is_scheduled(Value(63)));
  EXPECT_EQ(j->_create(Value(63)), -1);
  EXPECT_NE(j->cErrorMessage.find("vybavy_a"), std::string::npos) << j->cErrorMessage;
  EXPECT_TRUE(documents().empty());
  EXPECT_TRUE(lastRunOf().isEmpty());
  h.engine->releaseSession(other);
}

// A branch that fails after its documents were written (here its used cars
// cannot be read) is tried again as a whole by the next run: none of its
// documents stays waiting, and its day does not move on.
TEST_F(XmlRun, AFailedBranchLeavesNoDocument) {
  vc().set("iNarodSpec", 1);
  smallDealership();
  privateCustomer(100);
  jobOrder("SR000001", 1, 100, 500, day(2026, 3, 5), 1);
  const std::string module = usedCarModule();
  usedCar(module, "U00017", day(2026, 3, 8), "Bryn Halde Fjord", 100, 500, "0", "24900.00");
  const int other = h.engine->createSession();
  h.engine->session(other).use(module + host::schema::kUsedCarArchive, "ArchAuta", {.exclusive = true});
  auto j = job();
  EXPECT_EQ(run(*j), 1) << j->cErrorMessage;
  h.engine->releaseSession(other);
  const auto entries = log();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].result, 0);
  EXPECT_NE(entries[0].log.find("ArchAuta"), std::string::npos) << entries[0].log;
  EXPECT_TRUE(documents().empty());
  EXPECT_TRUE(lastRunOf(1).isEmpty());
  EXPECT_TRUE(lastRunOf().isEmpty());
}

// A local log that cannot be written loses its entry; the object says so
// and the operation log gets the entry all the same.
TEST_F(XmlRun, ALocalLogThatCannotBeWritten) {
  smallDealership();
  fs::create_directories(localLog());  // a folder where the file should be
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  EXPECT_EQ(texts(log()), (std::vector<std::string>{"1 OK - export proběhl, obsahuje 0 zakázek a 0 prodejů.\r\n"}));
  EXPECT_EQ(j->cErrorMessage.rfind("Konflikt:\r\n\r\n", 0), 0u) << j->cErrorMessage;
  EXPECT_NE(j->cErrorMessage.find("Extract_063.log"), std::string::npos) << j->cErrorMessage;
  EXPECT_TRUE(fs::is_directory(localLog()));
}

// Every document's name carries cDealerSK: without it a branch writes
// nothing and keeps its day, in either national edition, until the setting
// is there.
TEST_F(XmlRun, WithoutTheDealersIdentifierABranchWaits) {
  smallDealership();
  privateCustomer(100);
  jobOrder("SR000001", 1, 100, 500, day(2026, 3, 5), 1);
  for (int edition : {1, 2}) {
    SCOPED_TRACE(edition);
    vc().set("iNarodSpec", edition);
    settings("cNoEmailSK = bez-emailu@example.sk\ncDealerSK = ::\n");  // nothing a file name may hold
    const std::size_t before = log().size();
    auto j = job();
    ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
    const auto entries = log();
    ASSERT_EQ(entries.size(), before + 1);
    EXPECT_EQ(entries.back().result, 0);
    EXPECT_EQ(entries.back().log.rfind("Identifikátor dealera cDealerSK pro názvy souborů v souboru nastavení ", 0), 0u)
        << entries.back().log;
    EXPECT_TRUE(documents().empty());
    EXPECT_TRUE(lastRunOf(1).isEmpty());
  }
  settings(kSettings);
  auto j = job();
  ASSERT_EQ(run(*j), 1) << j->cErrorMessage;
  EXPECT_EQ(documents().size(), 1u);
  EXPECT_EQ(lastRunOf(1), day(2026, 3, 9));
}
