// The six files of a two-brand dealership as the collector takes them:
// compared byte for byte with the golden files, and read back as a receiver
// would, with Python's csv module.
#include <gtest/gtest.h>

#include <map>

#include "host/db/dbf/test_python_readers.h"
#include "reports/veact/veact_fixture.h"

using namespace reports::veact;
using namespace reports::veact::testing;

namespace {

constexpr const char* kStamp = "20260310091500";
const char* const kKinds[] = {"Customers", "Vehicles", "Tires", "Invoices", "Positions", "Appointments"};

std::string golden(const std::string& name) {
  return host::testing::HostTest::readFile(fs::path(BRANDMOD_VEACT_TESTDATA) / name);
}

// A receiver's reading: strict UTF-8, the csv module with ";" and its
// quoting; per file its rows, the fields of a row joined by the unit
// separator, and whether the text starts with a byte-order mark.
constexpr const char* kCsvReader = R"(
import csv, io
sys.stdout.reconfigure(encoding='utf-8', newline='\n')
for path in sys.argv[1:]:
    raw = open(path, 'rb').read()
    text = raw.decode('utf-8', errors='strict')
    rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=';', quotechar='"', strict=True))
    print('file', path.split('/')[-1], len(rows), 'bom' if text.startswith('\ufeff') else 'nobom')
    for r in rows:
        print('row', '\x1f'.join(r))
)";

using Table = std::vector<std::vector<std::string>>;

std::map<std::string, Table> parse(const std::string& output) {
  std::map<std::string, Table> files;
  Table* current = nullptr;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line.rfind("file ", 0) == 0) {
      const std::string name = line.substr(5, line.find(' ', 5) - 5);
      EXPECT_NE(line.find(" nobom"), std::string::npos) << line;
      current = &files[name];
    } else if (line.rfind("row ", 0) == 0 && current) {
      std::vector<std::string> fields;
      std::size_t f = 4;
      for (;;) {
        const std::size_t sep = line.find('\x1f', f);
        fields.push_back(line.substr(f, sep == std::string::npos ? std::string::npos : sep - f));
        if (sep == std::string::npos) break;
        f = sep + 1;
      }
      current->push_back(std::move(fields));
    } else {
      ADD_FAILURE() << "the reader said: " << line;
    }
  }
  return files;
}

class VeactFilesTest : public VeactFixture {
 protected:
  void SetUp() override {
    VeactFixture::SetUp();
    dealership();
    config("PREDFIX = D0631\r\nNezasilatVarianty= IX , ZZZ\r\n");
  }
  static std::string name(const char* kind) { return std::string("D0631_") + kind + "_" + kStamp + ".csv"; }
};

}  // namespace

TEST_F(VeactFilesTest, TheSixFilesOfTheDealershipAreTheGoldenFiles) {
  veact_020 job;
  ASSERT_TRUE(job._is_scheduled(Value("20,63"))) << job.cErrorMessage;
  ASSERT_EQ(job._create(Value("20,63")), 1) << job.cErrorMessage;
  std::vector<std::string> expected;
  for (const char* kind : kKinds) expected.push_back(name(kind));
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(csvFiles(), expected);  // nothing else: no temporary file is left
  for (const char* kind : kKinds) EXPECT_EQ(readFile(csv() / name(kind)), golden(name(kind))) << kind;

  // Counts are those of the selections: a customer and a vehicle without a
  // job order are counted but not written.
  EXPECT_EQ(job.nZakRec, 5);
  EXPECT_EQ(fileLines("Customers").size(), 1u + 4u);
  EXPECT_EQ(job.nVozRec, 6);
  EXPECT_EQ(fileLines("Vehicles").size(), 1u + 4u);
  EXPECT_EQ(job.nPneuRec, 2);
  EXPECT_EQ(job.nFakRec, 4);
  EXPECT_EQ(job.nFakPolRec, 10);
  EXPECT_EQ(job.nPlanRec, 3);
  const std::string folder = csv().string() + "/";
  EXPECT_EQ(job.cZakFileOut, folder + name("Customers"));
  EXPECT_EQ(job.cResult, "OK:  Customers \"" + folder + name("Customers") + "\"   :  5\r\n" +
                             "OK:  Vehicles \"" + folder + name("Vehicles") + "\"   :  6\r\n" +
                             "OK:  Tires \"" + folder + name("Tires") + "\"   :  2\r\n" +
                             "OK:  Invoices \"" + folder + name("Invoices") + "\"   :  4\r\n" +
                             "OK:  Positions \"" + folder + name("Positions") + "\"   :  10\r\n" +
                             "OK:  Appointments \"" + folder + name("Appointments") + "\"   :  3");
  // The Positions file ends with a line end, the other five do not.
  for (const char* kind : kKinds) {
    const std::string bytes = readFile(csv() / name(kind));
    EXPECT_EQ(bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n", std::string(kind) == "Positions") << kind;
  }
}

TEST_F(VeactFilesTest, AReceiverReadsEveryFileWithPythonsCsvModule) {
  const std::string python = host::db::dbf::testing::pythonWith("csv");
  if (python.empty()) GTEST_SKIP() << "python3 is not installed: the files are not read back";
  ASSERT_EQ(run(), 1);
  std::vector<fs::path> paths;
  for (const char* kind : kKinds) paths.push_back(csv() / name(kind));
  const auto files = parse(host::db::dbf::testing::runReader(python, kCsvReader, paths, root / "csv_reader.out"));
  ASSERT_EQ(files.size(), 6u);

  const std::map<std::string, std::size_t> columns = {{"Customers", 39}, {"Vehicles", 48}, {"Tires", 71},
                                                       {"Invoices", 15}, {"Positions", 16}, {"Appointments", 21}};
  const std::map<std::string, std::size_t> rows = {{"Customers", 4}, {"Vehicles", 4}, {"Tires", 2},
                                                   {"Invoices", 4},  {"Positions", 10}, {"Appointments", 3}};
  std::map<std::string, std::map<std::string, std::size_t>> at;  // the column of a header, per kind
  for (const char* kind : kKinds) {
    SCOPED_TRACE(kind);
    const Table& t = files.at(name(kind));
    ASSERT_EQ(t.size(), 1 + rows.at(kind));
    for (const auto& r : t) EXPECT_EQ(r.size(), columns.at(kind));
    for (std::size_t i = 0; i < t[0].size(); ++i) at[kind][t[0][i]] = i;
  }
  auto cell = [&](const char* kind, std::size_t row, const char* header) {
    const auto& t = files.at(name(kind));
    EXPECT_TRUE(at[kind].count(header)) << kind << ": " << header;
    return t.at(row).at(at[kind][header]);
  };
  // Values come back as they were meant: quotes taken off, a semicolon kept
  // inside its field, the line break of a text as backslash and n, the
  // decimal point of the host.
  EXPECT_EQ(cell("Customers", 1, "Customer number"), "100");
  EXPECT_EQ(cell("Customers", 1, "Salutation"), "Vážený pane");
  EXPECT_EQ(cell("Customers", 1, "Privacy agreement comments"), "odvolal;\\ntelefonicky");
  EXPECT_EQ(cell("Customers", 1, "email work"), "hora@firma.example");
  EXPECT_EQ(cell("Customers", 2, "Lastname"), "Lesní stavby s.r.o.");
  EXPECT_EQ(cell("Customers", 2, "Gender"), "f");
  EXPECT_EQ(cell("Vehicles", 2, "Payment type"), "Leasing");
  EXPECT_EQ(cell("Vehicles", 2, "Leasing duration"), "35");
  EXPECT_EQ(cell("Tires", 1, "FR tyre width"), "225");
  EXPECT_EQ(cell("Tires", 1, "FR tyre height"), "45");
  EXPECT_EQ(cell("Tires", 1, "FR rim diameter"), "17");
  EXPECT_EQ(cell("Tires", 2, "FR tyre manufacturer"), "Zimní značka s velmi dlouhým n");
  EXPECT_EQ(cell("Invoices", 2, "Order type"), "Warranty");
  EXPECT_EQ(cell("Positions", 5, "Description 1"), "Vyměněn olej a filtr; zkontrolovány brzdy \\\\ kapali");
  EXPECT_EQ(cell("Positions", 7, "VAT"), "83,958");
  EXPECT_EQ(cell("Appointments", 3, "Job Description"), "Přivézt klíče\\nod obou vozů");
  EXPECT_EQ(cell("Appointments", 3, "Duration"), "");
}
