// The rules of the selections that the golden files do not show: one
// Customers row per customer from its newest consent row, the installation
// that counts an e-mail consent as an agreement, the outlet without a main
// branch, and the JOB column when the workshop works without JOBs.
#include <gtest/gtest.h>

#include "reports/veact/veact_fixture.h"

using namespace reports::veact;
using namespace reports::veact::testing;

namespace {

// Each test fills the fixture's tables, runs a fresh veact_020 through _create and compares single
// columns of the written files. The helpers read a file back by header text, so a test doesn't
// depend on the order of its columns.
class VeactSelections : public VeactFixture {
 protected:
  // A customer 100 with a vehicle and a job order of branch 1.
  void oneCustomer(int branchId = 1, bool main = true) {
    branch(branchId, main, "Autocentrum Lipová");
    user(1, branchId, "Jana Nováková");
    customer({.id = 100, .surname = "Hora", .first = "Jan"});
    vehicle({.id = 500, .owner = 100});
    jobOrder({.czak = "SA000101", .customer = 100, .vehicle = 500, .invoiced = day(2026, 3, 5)});
    // The closing 71 comes back in the Job column when the JOB test below switches JOBs on.
    labour("SA000101", "SP-45", 1, 1.5, "1000", "1500.00", "1350.00", 1, 71);
  }
  // A column of the Customers line of customer 100.
  std::string customersColumn(const std::string& header) {
    const auto lines = fileLines("Customers");
    // The header and exactly one customer make two lines. With another count the helper returns a
    // text such as "<3 lines>", which no expected value equals, so the failed check shows the
    // count.
    if (lines.size() != 2) return "<" + std::to_string(lines.size()) + " lines>";
    return column(lines, header, 1);
  }
  // Row 0 is the header, so the first data row is 1. Quotes stay part of a returned value, which
  // is why expected texts include them wherever the file quotes a column.
  static std::string column(const std::vector<std::string>& lines, const std::string& header, std::size_t row) {
    auto split = [](const std::string& line) {
      std::vector<std::string> f;
      std::size_t start = 0;
      bool quoted = false;
      // The index runs one past the last character so that the final field, which no semicolon
      // ends, is pushed too.
      for (std::size_t i = 0; i <= line.size(); ++i) {
        // A semicolon between quotes doesn't split: a;"b;c" gives a and "b;c". A doubled quote
        // inside a value toggles twice and leaves the state as it was.
        if (i < line.size() && line[i] == '"') quoted = !quoted;
        if (i == line.size() || (line[i] == ';' && !quoted)) {
          f.push_back(line.substr(start, i - start));
          start = i + 1;
        }
      }
      return f;
    };
    const auto headers = split(lines.at(0));
    const auto values = split(lines.at(row));
    for (std::size_t i = 0; i < headers.size(); ++i)
      if (headers[i] == header) return values.at(i);
    return "<no column " + header + ">";
  }
};

}  // namespace

TEST_F(VeactSelections, OneCustomersRowPerCustomerFromItsNewestConsentRow) {
  struct Consent {
    double value;
    int flags;
    DateTime added, changed;
  };
  struct Case {
    const char* what;
    std::vector<Consent> rows;
    const char* date;     // "Date of Privacy agreement"
    const char* present;  // "Privacy agreement present"
    const char* email;    // "Privacy setting email"
  };
  // In the second case the first row was created in 2023 but changed on 2025-06-01, later than the
  // other row's creation on 2025-02-03, so the first row decides. The fourth case puts the newest
  // row between two older ones, so taking the first or the last row would fail. Flag 4 goes with a
  // true e-mail setting, flag 8 doesn't.
  const Case cases[] = {
      {"one row, never changed: the date of its creation", {{1, 4, at(2024, 1, 10, 9, 0), {}}}, "2024-01-10", "true",
       "true"},
      {"a change wins over a later creation",
       {{1, 4, at(2023, 1, 10, 9, 0), at(2025, 6, 1, 8, 0)}, {0, 0, at(2025, 2, 3, 8, 0), {}}}, "2025-06-01", "true",
       "true"},
      {"a withdrawal after the agreement",
       {{1, 4, at(2023, 1, 10, 9, 0), {}}, {0, 0, at(2025, 2, 3, 8, 0), {}}}, "2025-02-03", "false", "false"},
      {"three rows, the newest in the middle",
       {{0, 0, at(2023, 1, 10, 9, 0), {}}, {1, 8, at(2025, 5, 5, 5, 5), {}}, {0, 4, at(2024, 1, 1, 1, 1), {}}},
       "2025-05-05", "true", "false"},
      {"of two rows of the same time the later one", {{1, 4, at(2025, 1, 1, 8, 0), {}}, {0, 0, at(2025, 1, 1, 8, 0), {}}},
       "2025-01-01", "false", "false"},
  };
  oneCustomer();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Consents of the previous case are deleted first, as a newer one among them would decide
      // this case as well.
      auto& consents = ds().use(host::schema::kConsents, "_c", {.select = false});
      for (consents.goTop(); !consents.eof(); consents.skip()) consents.deleteRecord();
      ds().close("_c");
    }
    for (const auto& r : c.rows) consent(1001, r.value, r.flags, r.added, r.changed);
    // Emptying the folder leaves only this run's files to read, and no waiting file pushes the run
    // to a later second in its file names.
    for (const auto& f : csvFiles()) fs::remove(csv() / f);
    veact_020 job;
    ASSERT_EQ(job._create(Value("20,63")), 1) << job.cErrorMessage;
    // The count stays 1 even where the case has two or three consent rows.
    EXPECT_EQ(job.nZakRec, 1);
    EXPECT_EQ(customersColumn("Date of Privacy agreement"), c.date);
    EXPECT_EQ(customersColumn("Privacy agreement present"), c.present);
    EXPECT_EQ(customersColumn("Privacy setting email"), c.email);
  }
}

TEST_F(VeactSelections, AnEmailConsentCountsAsAnAgreementInOneInstallation) {
  oneCustomer();
  consent(1001, 0, 4, at(2025, 2, 3, 8, 0));
  // The consent has value 0 and only flag 4. Just the second of the three codes turns that into an
  // agreement; the empty code and the third one leave it false.
  for (const auto& [firm, present] : {std::pair{"", "false"}, {"VELDRIX", "true"}, {"QUELMARD", "false"}}) {
    SCOPED_TRACE(firm);
    vc().set("cKodFirmy", firm);
    for (const auto& f : csvFiles()) fs::remove(csv() / f);
    veact_020 job;
    ASSERT_EQ(job._create(Value("20,63")), 1) << job.cErrorMessage;
    EXPECT_EQ(customersColumn("Privacy agreement present"), present);
    // Flag 4 concerns e-mail alone, so this setting stays false under each of the three codes.
    EXPECT_EQ(customersColumn("Privacy setting incar"), "false");
  }
}

TEST_F(VeactSelections, AnInactiveVehicleAndAnOutletWithoutAMainBranch) {
  // The only brand vehicle is inactive: the customer is exported, the
  // vehicle is not; a variant without a branch and no main branch: outlet 0.
  branch(1, false, "Autocentrum Lipová");
  customer({.id = 100, .surname = "Hora", .first = "Jan"});
  consent(1001, 1, 0, at(2024, 1, 10, 9, 0));
  vehicle({.id = 500, .owner = 100, .active = 0});
  jobOrder({.czak = "ZA000101", .customer = 100, .vehicle = 500, .invoiced = day(2026, 3, 5)});
  veact_020 job;
  ASSERT_EQ(job._create(Value("20,63")), 1) << job.cErrorMessage;
  EXPECT_EQ(job.iF_id_hlavni, 0);
  // Customers writes the outlet in quotes, while Invoices below writes the same 0 bare.
  EXPECT_EQ(customersColumn("Outlet ID"), "\"0\"");
  EXPECT_EQ(job.nVozRec, 0);
  EXPECT_TRUE(job.cVozFileOut.empty());
  EXPECT_EQ(column(fileLines("Invoices"), "Outlet ID", 1), "0");
}

TEST_F(VeactSelections, WithoutJobsThePositionsCarryNoJobReference) {
  oneCustomer();
  consent(1001, 1, 0, at(2024, 1, 10, 9, 0));
  part("SA000101", "BH-15208", "Filtr oleje", 1, "290.00", 1, 72);
  text("SA000101", 1, "Vyměněn olej", 73);
  // The pass without JOBs has to come first, because nothing in the loop switches them off again
  // after jobsOn.
  for (const bool jobs : {false, true}) {
    SCOPED_TRACE(jobs);
    if (jobs) jobsOn();
    for (const auto& f : csvFiles()) fs::remove(csv() / f);
    veact_020 job;
    ASSERT_EQ(job._create(Value("20,63")), 1) << job.cErrorMessage;
    const auto lines = fileLines("Positions");
    // One header, then the labour, the part and the text line, in the order that the numbers 71,
    // 72 and 73 below confirm.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(column(lines, "Job", 1), jobs ? "\"71\"" : "");
    EXPECT_EQ(column(lines, "Job", 2), jobs ? "\"72\"" : "");
    EXPECT_EQ(column(lines, "Job", 3), jobs ? "\"73\"" : "");
  }
}
