// The Czech files of the base edition: the gates of the event records, the
// invoice lines with their booked and sold hours, and the header and line
// files of a two-branch dealership compared byte for byte.
#include <gtest/gtest.h>

#include "reports/extract/extract_fixture.h"

using namespace reports::extract;
using namespace reports::extract::testing;

namespace {

// Adds nothing to the fixture; it gives the two-branch comparison a suite of its own, apart from
// the rows that OneJobOrder inserts.
class CzechFilesTest : public ExtractFixture {};


}  // namespace

TEST_F(CzechFilesTest, TwoBranchesWriteTheirHeaderAndLineFilesByteForByte) {
  twoBranches();
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63))) << job.cErrorMessage;
  ASSERT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
  // The names carry the dealer number filled up to five digits and the time of the run, 10.03.2026
  // 09:15:00. The order of the list matters below: entries 2 and 3 are the line files of the first
  // and the second branch.
  const std::vector<std::string> expected = {
      "InvoiceHeader_00631_20260310091500.csv", "InvoiceHeader_00632_20260310091500.csv",
      "InvoiceLine_00631_20260310091500.csv", "InvoiceLine_00632_20260310091500.csv"};
  ASSERT_EQ(outgoingFiles(), expected);
  for (const auto& name : expected) {
    const std::string bytes = readFile(outgoing() / name);
    EXPECT_EQ(bytes, testdataText(name)) << name;
    // Each line ends with the ";" of its last value; no line end after the last.
    const std::size_t fields = name.rfind("InvoiceHeader_", 0) == 0 ? 60 : 16;
    // Walks the file line by line. The last line has no CR LF, so find gives npos and the loop
    // ends after checking it; the next start is 2 bytes on, past the CR LF.
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find("\r\n", start);
      const std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
      EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')), fields) << name << ": " << line;
      EXPECT_EQ(line.back(), ';') << name;
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }
  // The code page of the host: "Nováková" in Windows-1250.
  EXPECT_NE(readFile(outgoing() / expected[2]).find("Nov\xE1kov\xE1"), std::string::npos);
  // Entries: one per branch, naming its line file.
  auto entries = log();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].log, "OK - CSV bylo vytvořeno, obsahuje 4 zakázek.\r\n" + expected[2]);
  EXPECT_EQ(entries[1].log, "OK - CSV bylo vytvořeno, obsahuje 2 zakázek.\r\n" + expected[3]);
  EXPECT_EQ(entries[0].idOper, 6301);
  // The last run is stored as the day before the run of 10.03.2026, not as the day of the run
  // itself.
  EXPECT_EQ(lastRunOf(), day(2026, 3, 9));
}

namespace {

// The event records of one job order of customer 100 (its header lines).
class OneJobOrder : public ExtractFixture {
 protected:
  // Rows that each test needs but does not vary. Customers, channels and orders are left to the
  // tests, since a run without them must also work.
  void SetUp() override {
    ExtractFixture::SetUp();
    branch(1, true, "631");
    user(1, 1, "novakova", "Jana Nováková");
    warehouse(1, 63);
    vehicle(500, 63, "Bryn Halde", "Fjord", "VIN500", "1AB 5000");
  }
  // Runs the extract; the lines of the branch's header file.
  std::vector<std::string> run() {
    // A new job for each run, so no state of an earlier run is carried along. The result is the
    // header lines; a test that wants the invoice lines calls fileLines afterwards, as the files
    // stay in the folder.
    extract_020 job;
    EXPECT_TRUE(job._is_scheduled(Value(63)));
    EXPECT_EQ(job._create(Value(63)), 1) << job.cErrorMessage;
    return fileLines("InvoiceHeader_");
  }
  // The lines of the files of one kind, converted from the host's code page.
  std::vector<std::string> fileLines(const char* prefix) {
    std::vector<std::string> lines;
    for (const auto& name : outgoingFiles()) {
      // rfind from position 0 can match only at the start, so this is a test for the prefix.
      if (name.rfind(prefix, 0) != 0) continue;
      const std::string text = outgoingText(name);
      std::size_t start = 0;
      while (start < text.size()) {
        auto end = text.find("\r\n", start);
        // Without a further CR LF the count is npos, which takes the rest of the text. "a;\r\nb;"
        // gives "a;" and "b;", and an empty file gives no line at all.
        lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
      }
    }
    return lines;
  }
  static std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A value is what stands before a ";", so text after the last one is dropped. "a;;b;" gives
    // "a", "" and "b". The search moves `start` past each ";" as it goes on. Indexes count from 0:
    // the first field of a file is f[0].
    for (auto at = line.find(';'); at != std::string::npos; at = line.find(';', start = at + 1))
      out.push_back(line.substr(start, at - start));
    return out;
  }
};

}  // namespace

// Each case has one service order and one sale to the same customer, so a gate shows as two header
// lines or none. The cases without a record lack a telephone, or are persons of form 10 or 30 with
// consent 2 or 1; forms 20 and 40 pass with a blank consent and with consent 2.
TEST_F(OneJobOrder, GatesOfTheEventRecords) {
  struct Case {
    const char* what;
    int legalForm;
    const char* consent;
    const char* phone;  // "" none
    bool record;
    const char* suppression;
  };
  const Case cases[] = {
      {"no telephone of any kind", 20, "3", "", false, ""},
      {"a private person without consent", 10, "2", "603111222", false, ""},
      {"a self-employed person without consent", 30, "1", "603111222", false, ""},
      {"a private person who consented", 10, "3", "603111222", true, "No"},
      {"a legal person whatever its consent", 20, " ", "603111222", true, "Yes"},
      {"an institution with consent 2", 40, "2", "603111222", true, "No"},
  };
  for (const auto& c : cases) {
    // Empties the tables between the cases. The order is TearDown first because the framework has
    // already called SetUp once, and its own TearDown closes the last case.
    TearDown();
    SetUp();
    customer(100, c.legalForm, c.consent, "Hora", "Jan", 1, "Hora s.r.o.", "Lipová 12", "Praha 2", "120 00", "");
    if (*c.phone) channel(1001, 30, c.phone);
    jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1, "100.00", "10");
    // A sale to the same customer passes the same gates.
    store(11, 1, 63);
    carRecord(7001, 8001, 11, 100, 500, 1, "Fjord", "NEWVIN", "1000.00");
    document(9001, 8001, 7001, "FA", day(2026, 3, 4), 11, "PF1");
    auto lines = run();
    // An ASSERT, because the lines are indexed below.
    ASSERT_EQ(lines.size(), c.record ? 2u : 0u) << c.what;
    // A job order stopped by a gate has no invoice lines either.
    EXPECT_EQ(fileLines("InvoiceLine_").size(), c.record ? 1u : 0u) << c.what;
    if (!c.record) continue;
    // The service event stands before the sale in the file, although the sale's document is dated
    // a day earlier, the 4th against the 5th.
    auto service = fields(lines[0]), sale = fields(lines[1]);
    // The default country stands in for an empty one.
    EXPECT_EQ(service[26], "Czech Republic") << c.what;
    EXPECT_EQ(service[28], "CZE") << c.what;
    // A private person, form 10, has no company name here even though the customer row holds one.
    EXPECT_EQ(service[15], c.legalForm > 10 ? "Hora s.r.o." : "") << c.what;
    EXPECT_EQ(service[50], c.legalForm == 20 || c.legalForm == 40 ? "Hora s.r.o." : "") << c.what;
    // Suppression: the service's rule, for the sale too.
    for (std::size_t f = 39; f <= 42; ++f) EXPECT_EQ(service[f], c.suppression) << c.what << " field " << f + 1;
    // The sale fills only the first of the four suppression fields; the other three stay empty,
    // which the joined text checks at once.
    EXPECT_EQ(sale[39], c.suppression) << c.what;
    EXPECT_EQ(sale[40] + sale[41] + sale[42], "") << c.what;
  }
}

// Booked hours are the clocked hours of the whole order, shared out by the price of each line;
// sold hours follow the category. An empty booked value means that there was nothing to share or
// no price to share by, and is not the same as 0.
TEST_F(OneJobOrder, BookedAndSoldHoursOfTheLabourLines) {
  struct Labour {
    const char* code;
    int category;
    double hours;
    const char* before;
    double clocked;
  };
  struct Case {
    const char* what;
    std::vector<Labour> labour;
    double hidden;  // clocked hours of a hidden time position, 0 none
    const char* otherRate;  // a position of category 1 at this rate gives the variant its typical rate
    std::vector<std::string> bookedSold;  // "code booked/sold" per line
  };
  // Worked through: 1.5 + 0.5 = 2 clocked hours at prices 300 and 100 give 2 * 300 / 400 = 1.5 and
  // 0.5, and 2 hours on a hidden position give the same. With category 95 the 3 hours split 300 to
  // 150 into 2 and 1, with 0 sold. A unit line of 600 at the typical rate 400 sells 600 / 400 =
  // 1.5, and without a rate 0.
  const Case cases[] = {
      {"clocked hours spread by price", {{"A", 1, 1.2, "300", 1.5}, {"B", 1, 0.4, "100", 0.5}}, 0, nullptr,
       {"A 1.5/1.2", "B 0.5/0.4"}},
      {"clocked only on a hidden time position", {{"A", 1, 1, "300", 0}, {"B", 1, 1, "100", 0}}, 2, nullptr,
       {"A 1.5/1", "B 0.5/1"}},
      {"no price: no booked hours", {{"A", 1, 1, "0", 2}}, 0, nullptr, {"A /1"}},
      {"a whole-amount category keeps its share and sells none",
       {{"A", 1, 1, "300", 2}, {"K", 95, 1, "150", 1}}, 0, nullptr, {"A 2/1", "K 1/0"}},
      {"a unit category at the typical rate", {{"U", 98, 1, "600", 0}}, 0, "400", {"U /1.5"}},
      {"a unit category without a typical rate", {{"U", 99, 1, "600", 0}}, 0, nullptr, {"U /0"}},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
    channel(1001, 30, "603111222");
    jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
    for (const auto& l : c.labour) labour("SA000001", l.code, l.category, l.hours, "1", l.before, l.before, l.clocked);
    if (c.hidden) hiddenTime("SA000001", c.hidden);
    // Booked on SA000000, for which no job order is inserted, so it supplies the rate without
    // giving a line to the file.
    if (c.otherRate) labour("SA000000", "R", 1, 1, c.otherRate, "1", "1", 0);
    std::vector<std::string> got;
    int number = 0;
    run();
    for (const auto& line : fileLines("InvoiceLine_")) {
      auto f = fields(line);
      // The numbers must run on without a gap, which would show if a hidden position had been
      // counted.
      EXPECT_EQ(f[2], std::to_string(++number)) << c.what;  // the hidden position takes no number
      got.push_back(f[5] + " " + f[8] + "/" + f[9]);
    }
    EXPECT_EQ(got, c.bookedSold) << c.what;
  }
}

TEST_F(OneJobOrder, LinesOfPartsReservationsOrdersAndSmallConsumables) {
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  channel(1001, 30, "603111222");
  jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1, "100.00", "0");
  // An issue returned in full gives no line; a reservation and an open
  // supplier order are "Other" lines without a part maker.
  part("SA000001", 1, 9001, "BH-1", "Filtr", 2, "100.00");
  part("SA000001", 1, 9001, "BH-1", "Filtr", -2, "100.00");
  // Four pieces at 50 give CZK200,00. The name in the line is that of user 1, whom SetUp inserted.
  insert(host::schema::kSkrezer, {{"czak", "SA000001"}, {"sklad_id", 1}, {"sjkpov", "BH-2"}, {"snazev", "Svíčka"},
                                  {"skusy", 4.0}, {"socena", money("50")}, {"uzi_id_add", 1}});
  // One piece at 900 less 10 percent gives 810, the last amount of the line. User 7 does not
  // exist, so the number is written and the name stays empty.
  insert(host::schema::kSkobjed, {{"czak", "SA000001"}, {"sklad_id", 1}, {"sjkpov", "BH-3"}, {"snazev", "Řemen"},
                                  {"skusy", 1.0}, {"sprocena", money("900")}, {"sslev", 10.0}, {"vykryto", 0.0},
                                  {"uzi_id_add", 7}});
  jobOrder("SA000002", 1, 100, 500, day(2026, 3, 6), 1, "121.00", "25.5");
  // Line numbers start again at 1 with each order. The first order has 0 for small consumables and
  // gets no such line; the second has 25.5 and gets "Support material" with that amount.
  const std::vector<std::string> expected = {
      "12FV000001;05/03/2026;1;Other;Svíčka;BH-2;;4;;;CZK50,00;CZK200,00;CZK200,00;;1;Jana Nováková;",
      "12FV000001;05/03/2026;2;Other;Řemen;BH-3;;1;;;CZK900,00;CZK900,00;CZK810,00;;7;;",
      "12FV000002;06/03/2026;1;Other;Support material;DJM;;1;;;;CZK25,50;CZK25,50;;99999;;",
  };
  run();
  EXPECT_EQ(fileLines("InvoiceLine_"), expected);
}

TEST_F(OneJobOrder, VehicleAndOwnershipCycleOfEachEvent) {
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  channel(1001, 30, "603111222");
  vehicle(501, 63, "Bryn Halde", "Kestrel", "VIN501", "1AB 5010");
  vehicle(502, 63, "Bryn Halde", "Fjord", "VIN502", "1AB 5020");
  earlierOwner(501);
  // The cycle is the number of earlier owners plus one: two rows make 3 for vehicle 501, one makes
  // 2 for 502, and none makes 1 for 500.
  earlierOwner(501);
  earlierOwner(502);
  earlierOwner(777);  // of a vehicle that no event has
  jobOrder("SA000001", 1, 100, 501, day(2026, 3, 5), 1);
  jobOrder("SA000002", 1, 100, 500, day(2026, 3, 5), 1);
  jobOrder("SA000003", 1, 100, 502, day(2026, 3, 6), 1);
  // Vehicle 501 comes again after two others, to show that its data and its count are found anew
  // and not taken from the event before.
  jobOrder("SA000004", 1, 100, 501, day(2026, 3, 7), 1);
  // A sale whose vehicle is missing: a blank vehicle.
  store(11, 1, 63);
  carRecord(7001, 8001, 11, 100, 9999, 1, "Fjord", "NEWVIN", "1000.00");
  document(9001, 8001, 7001, "FA", day(2026, 3, 4), 11, "PF1");
  struct Expected {
    const char *order, *registration, *model, *cycle;
  };
  // The sale has no vehicle row to read, so its registration is empty and its cycle 0, not 1. Its
  // model still comes from the car record.
  const Expected expected[] = {
      {"SA000001", "1AB 5010", "Kestrel", "3"}, {"SA000002", "1AB 5000", "Fjord", "1"},
      {"SA000003", "1AB 5020", "Fjord", "2"},   {"SA000004", "1AB 5010", "Kestrel", "3"},
      {"9001", "", "Fjord", "0"},
  };
  const auto lines = run();
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto f = fields(lines[i]);
    EXPECT_EQ(f[5], expected[i].order) << i;
    EXPECT_EQ(f[35], expected[i].registration) << expected[i].order;
    EXPECT_EQ(f[32], expected[i].model) << expected[i].order;
    EXPECT_EQ(f[47], expected[i].cycle) << expected[i].order;
  }
}

// The telephones and e-mails of each event are those of its own customer's
// main contact, whichever customers' events came before it in the run.
TEST_F(OneJobOrder, EachEventCarriesTheChannelsOfItsOwnCustomer) {
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  // Two channels of kind 10 fill home and work in the order they were inserted, kind 30 the
  // mobile, and two of kind 40 the two e-mail fields.
  for (auto [kind, value] : {std::pair{10, "111"}, {10, "222"}, {30, "601"}, {40, "a@x.cz"}, {40, "b@x.cz"}})
    channel(1001, kind, value);
  customer(200, 20, "3", "Lesná", "Eva", 2, "Lesní stavby", "Polní 7", "Kolín", "280 02", "CZE");
  channel(2001, 30, "602");
  customer(300, 10, "3", "Malá", "Ema", 2, "", "Krátká 3", "Praha 4", "140 00", "CZE");
  channel(3001, 10, "333");
  channel(3001, 40, "c@x.cz");
  struct Expected {
    const char *order, *home, *work, *mobile, *email1, *email2;
  };
  // Customers 100 and 200 come back after others. Customer 200 has only a mobile, so a value left
  // over from 100 or from 300 would show in one of its empty fields.
  const Expected expected[] = {
      {"SA000001", "111", "222", "601", "a@x.cz", "b@x.cz"}, {"SA000002", "", "", "602", "", ""},
      {"SA000003", "333", "", "", "c@x.cz", ""},            {"SA000004", "111", "222", "601", "a@x.cz", "b@x.cz"},
      {"SA000005", "", "", "602", "", ""},
  };
  // Runs parallel to `expected`: the customer at i owns the order at i.
  const int customers[] = {100, 200, 300, 100, 200};
  for (std::size_t i = 0; i < std::size(expected); ++i)
    jobOrder(expected[i].order, 1, customers[i], 500, day(2026, 3, 5), 1);
  const auto lines = run();
  ASSERT_EQ(lines.size(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto f = fields(lines[i]);
    const auto& e = expected[i];
    ASSERT_EQ(f[5], e.order) << i;
    EXPECT_EQ(std::vector<std::string>({f[29], f[30], f[31], f[36], f[37]}),
              std::vector<std::string>({e.home, e.work, e.mobile, e.email1, e.email2}))
        << e.order;
  }
}

// A dealer number is cleaned before it is filled up: "6:3/1?" loses three characters to "631" and
// then becomes "00631". The ten characters of "63-CZ-1047" are neither cut nor filled.
TEST_F(OneJobOrder, DealerNumbersInFileNames) {
  struct Case {
    const char* what;
    std::vector<const char*> dealers;  // one branch each
    std::vector<std::string> files;
    const char* failure;  // the start of a failure entry, or null
  };
  const Case cases[] = {
      {"a three-digit number gets two zeros", {"631"}, {"00631"}, nullptr},
      {"an empty number fails the branch", {"  "}, {}, "Číslo dealera pobočky 1 (p_cislod v nast_063) je prázdné"},
      {"characters a file name may not hold are dropped", {"6:3/1?"}, {"00631"}, nullptr},
      {"a longer number stays whole", {"63-CZ-1047"}, {"63-CZ-1047"}, nullptr},
      {"two branches of one number keep both files", {"631", "631"}, {"00631", "00631_2"}, nullptr},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    fs::remove_all(folder());
    startOn(day(2026, 3, 1));
    // SetUp made branch 1 with 631: replace the settings rows.
    auto& nast = ds().use(host::schema::kBrandSettings063, "_n");
    // The alias is closed before the new rows are inserted, and the rows of the case then replace
    // the one from SetUp.
    for (nast.goTop(); !nast.eof(); nast.skip()) nast.deleteRecord();
    ds().close("_n");
    int fId = 0;
    for (const char* d : c.dealers) {
      ++fId;
      // Branch 1 is already there from SetUp, so only further branches need a row of their own.
      if (fId > 1) insert("system\\sysfma_d", {{"f_id", fId}, {"f_hlavni", 0}});
      insert(host::schema::kBrandSettings063, {{"f_id", fId}, {"p_cislod", d}});
    }
    run();
    std::vector<std::string> dealers;
    // Cuts the number out of the name: 12 characters for "InvoiceLine_" in front and 19 for
    // "_20260310091500.csv" behind. "InvoiceLine_00631_2_20260310091500.csv" leaves "00631_2".
    for (const auto& f : outgoingFiles())
      if (f.rfind("InvoiceLine_", 0) == 0) dealers.push_back(f.substr(12, f.size() - 12 - 19));
    EXPECT_EQ(dealers, c.files) << c.what;
    // Each branch that succeeds writes a header file and a line file; one that fails writes
    // neither.
    EXPECT_EQ(outgoingFiles().size(), 2 * c.files.size()) << c.what;
    bool failed = false;
    for (const auto& e : log())
      if (e.result == 0) {
        failed = true;
        // Without an expected failure the value compared is 1, which never equals 0, so an
        // unexpected failure entry fails the case and prints its text.
        EXPECT_EQ(c.failure ? e.log.rfind(c.failure, 0) : 1u, 0u) << c.what << ": " << e.log;
      }
    EXPECT_EQ(failed, c.failure != nullptr) << c.what;
  }
}

namespace {

// An edition whose line file cannot be written.
class LineFileFails : public extract_020 {
 protected:
  // The header file is really written first; the second step then throws, and step turns the
  // exception into false with its text kept for the log.
  bool exportuj_vysledky_do_csv() override {
    return result2csv() && step([&] { throw std::runtime_error("disk full"); });
  }
};

}  // namespace

TEST_F(OneJobOrder, AFailedBranchLeavesNoneOfItsFiles) {
  customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
  channel(1001, 30, "603111222");
  jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
  LineFileFails job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  // A failed branch does not fail the run: _create still answers 1, and the failure is found in
  // the log entry with result 0.
  EXPECT_EQ(job._create(Value(63)), 1);
  EXPECT_TRUE(outgoingFiles().empty());
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].result, 0);
  EXPECT_NE(log()[0].log.find("disk full"), std::string::npos) << log()[0].log;
  // The date of the last run is not set for the failed branch, so the day does not count as done.
  EXPECT_TRUE(lastRunOf(1).isEmpty());
}

TEST_F(OneJobOrder, ABranchWithoutEventsWritesTwoEmptyFilesAndASemicolonNeverShiftsAColumn) {
  EXPECT_TRUE(run().empty());
  ASSERT_EQ(outgoingFiles().size(), 2u);
  // The files exist without a single byte, so an empty file means no events and has no header row
  // or line end.
  for (const auto& f : outgoingFiles()) EXPECT_EQ(fs::file_size(outgoing() / f), 0u) << f;

  TearDown();
  SetUp();
  customer(100, 20, "3", "Hora", "Jan", 1, "Hora; syn a spol.", "Lipová 12", "Praha 2", "120 00", "CZE");
  channel(1001, 30, "603111222");
  jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
  auto lines = run();
  ASSERT_EQ(lines.size(), 1u);
  auto f = fields(lines[0]);
  // An unreplaced ";" would split the name in two and make 61 fields.
  ASSERT_EQ(f.size(), 60u);
  EXPECT_EQ(f[15], "Hora, syn a spol.");

  // Also beside letters of the code page.
  TearDown();
  SetUp();
  customer(100, 20, "3", "Hora", "Jan", 1, "Horák; Říha", "Lipová 12", "Praha 2", "120 00", "CZE");
  channel(1001, 30, "603111222");
  jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
  // The letters around the ";" take two bytes in UTF-8 and one in the code page, so a position
  // counted in the wrong one would hit another character.
  lines = run();
  ASSERT_EQ(lines.size(), 1u);
  f = fields(lines[0]);
  ASSERT_EQ(f.size(), 60u);
  EXPECT_EQ(f[15], "Horák, Říha");
}

// A ";" is found wherever it stands in a value, however long.
TEST_F(OneJobOrder, ASemicolonAnywhereInAValueBecomesAComma) {
  // The ";" stands alone, in the middle, at the end and several times over, in texts of growing
  // length; the last one ends in a letter outside ASCII.
  const char* const firms[] = {";", "Hora;syn", "Hora a syn;spol.", "Hora a syn, spol;", "Hora a syn a spol. s.r.o.;",
                               "Hora;a;syn;a;spol.;s.r.o.;dílny"};
  for (const char* firm : firms) {
    TearDown();
    SetUp();
    customer(100, 20, "3", "Hora", "Jan", 1, firm, "Lipová 12", "Praha 2", "120 00", "CZE");
    channel(1001, 30, "603111222");
    jobOrder("SA000001", 1, 100, 500, day(2026, 3, 5), 1);
    const auto lines = run();
    ASSERT_EQ(lines.size(), 1u) << firm;
    const auto f = fields(lines[0]);
    ASSERT_EQ(f.size(), 60u) << firm;
    std::string expected = firm;
    std::replace(expected.begin(), expected.end(), ';', ',');
    EXPECT_EQ(f[15], expected) << firm;
  }
}

// A shorter type is filled with a zero and a longer one is not cut: 9 gives "09" and 123 stays
// "123". Type 0 is written as "00" and not left empty.
TEST_F(OneJobOrder, OrderTypeWithTwoDigitsAtLeastAndTheBranchsDealerCode) {
  struct Case {
    int type;
    const char* text;
  };
  const Case cases[] = {{0, "00"}, {1, "01"}, {9, "09"}, {10, "10"}, {12, "12"}, {123, "123"}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    customer(100, 10, "3", "Hora", "Jan", 1, "", "Lipová 12", "Praha 2", "120 00", "CZE");
    channel(1001, 30, "603111222");
    jobOrder("SA000001", c.type, 100, 500, day(2026, 3, 5), 1);
    const auto lines = run();
    ASSERT_EQ(lines.size(), 1u) << c.type;
    const auto f = fields(lines[0]);
    ASSERT_EQ(f.size(), 60u) << c.type;
    EXPECT_EQ(f[3], c.text) << c.type;
    EXPECT_EQ(f[12], "00631") << c.type;
  }
}

// The header file of many records, of values as long as a whole piece of
// the writer and of letters of the code page on both sides of a piece's
// end, holds each record's values in order, each followed by ";".
TEST_F(OneJobOrder, ManyAndLongRecordsAreWrittenWhole) {
  extract_020 job;
  ASSERT_TRUE(job._is_scheduled(Value(63)));
  // result2csv is called directly and not through _create, so the members it reads are set by
  // hand. The path needs its closing "/", and the dealer is given as "631" because the name of the
  // file gets its zeros in result2csv.
  job.cXMLPath = outgoing().string() + "/";
  job.cDealer = "631";
  job.tNow = DateTime::of(day(2026, 3, 10), 9, 15, 0);
  std::string expected;
  // 307200 bytes, used in the six records where i % 1000 is 999: 999, 1999 and so on to 5999.
  const std::string wide(300 * 1024, 'x');
  for (int i = 0; i < 6000; ++i) {
    ExtractRecord record;
    // The third value grows from 0 to 96 letters before its "ž" and then starts again at 0, which
    // moves the letters of the code page through all sorts of positions in the output.
    std::vector<std::string> values = {"Hora " + std::to_string(i), "Říha; syn", std::string(i % 97, 'a') + "ž",
                                       i % 1000 == 999 ? wide : std::string(), std::to_string(i * 7)};
    // CR LF goes between records only, so the expected text ends with the ";" of the last value.
    if (!expected.empty()) expected += "\r\n";
    for (std::size_t k = 0; k < values.size(); ++k) {
      // The record gets the value with its ";" intact; only the expected text has it replaced, so
      // the replacing is left to result2csv.
      AddField(record, FieldName("Field" + std::to_string(k)), Value(values[k]));
      std::string v = values[k];
      std::replace(v.begin(), v.end(), ';', ',');
      expected += v + ";";
    }
    job.oResult.push_back(std::move(record));
  }
  ASSERT_TRUE(job.result2csv()) << job.cErrorMessage;
  ASSERT_EQ(outgoingFiles(), std::vector<std::string>{"InvoiceHeader_00631_20260310091500.csv"});
  const std::string bytes = readFile(outgoing() / outgoingFiles()[0]);
  EXPECT_GT(bytes.size(), 2 * wide.size());
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts, each of more than 600
  // kB, when they differ.
  EXPECT_TRUE(bytes == host::cp::utf8ToCp1250(expected)) << "the file differs from its records";
}
