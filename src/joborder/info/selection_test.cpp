#include "joborder/info/selection.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/db/db.h"
#include "host/db/hostfn.h"
#include "host/schema/joborders.h"
#include "host/testing/host_fixture.h"
#include "host/ui/headless.h"
#include "joborder/info/classes.h"

namespace schema = host::schema;
using host::db::Bag;
using host::db::BagPtr;
using host::db::Date;
using host::db::Money;
using host::db::Value;
using joborder::vyber_zakazek_vcetne_polozek;

namespace {

const Date kFrom = Date::ymd(2026, 2, 1);
const Date kTo = Date::ymd(2026, 2, 28);
const Date kInRange = Date::ymd(2026, 2, 10);

class SelectionTest : public host::testing::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    joborder::registerJobOrderInfoClasses(*h.classes);
  }

  // A header; slots as {slot, derived job order}.
  void header(const char* table, const char* czak, Date closed,
              std::initializer_list<std::pair<int, const char*>> slots = {}) {
    auto& wa = ds().use(table, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("czak", czak).set("adatfa", closed);
    for (const auto& [n, derived] : slots) row->set("czak" + std::to_string(n), derived);
    wa.append(*row);
    ds().close("_fixture");
  }
  void item(const char* table, const char* czak, host::testing::Row fields) {
    auto& wa = ds().use(table, "_fixture", {.select = false});
    auto row = wa.blankBag();
    row->set("czak", czak);
    for (const auto& [name, value] : fields) row->set(name, value);
    wa.append(*row);
    ds().close("_fixture");
  }

  static BagPtr range(Date from, Date to) {
    auto p = Bag::make();
    p->set("dUzavrenoOD", from).set("dUzavrenoDO", to);
    return p;
  }

  // Runs one selection and releases the object, as the export does.
  int select(const Value& par, std::string* message = nullptr) {
    vyber_zakazek_vcetne_polozek v;
    EXPECT_TRUE(v.lInitialized);
    int r = v._get(par);
    EXPECT_EQ(r, v.iResult);
    if (message) *message = v.cErrorMessage;
    else if (r != 1) ADD_FAILURE() << v.cErrorMessage;
    return r;
  }
  int select(Date from = kFrom, Date to = kTo) { return select(Value(range(from, to))); }

  // The rows of a result cursor, in their order.
  std::vector<BagPtr> rows(const char* alias, host::db::DataSession* in = nullptr) {
    auto& wa = (in ? *in : ds()).area(alias);
    std::vector<BagPtr> r;
    for (wa.goTop(); !wa.eof(); wa.skip()) r.push_back(wa.scatter());
    return r;
  }
  // One field of every row, blanks trimmed, in the rows' order.
  std::vector<std::string> column(const char* alias, const char* field) {
    std::vector<std::string> r;
    for (const auto& b : rows(alias)) r.push_back(host::db::fn::rTrim(b->get(field).toString()));
    return r;
  }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(SelectionTest, ClosingDatesInTheRange) {
  header(schema::kAozak, "ZA000001", kFrom);
  header(schema::kAozak, "ZA000002", Date::ymd(2026, 2, 15));
  header(schema::kAozak, "ZA000003", kTo);
  header(schema::kAozak, "ZA000004", kFrom - 1);
  header(schema::kAozak, "ZA000005", kTo + 1);
  header(schema::kAozak, "ZA000006", Date());  // still open
  struct Case {
    Date from, to;
    Strings selected;
  };
  const Case cases[] = {
      {kFrom, kTo, {"ZA000001", "ZA000002", "ZA000003"}},
      {kTo + 1, kTo + 1, {"ZA000005"}},
      // The empty date orders before every date: open job orders come too.
      {Date(), kFrom, {"ZA000001", "ZA000004", "ZA000006"}},
      // A range that ends before it starts selects nothing.
      {kTo, kFrom, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(select(c.from, c.to), 1);
    EXPECT_EQ(sorted(column(vyber_zakazek_vcetne_polozek::kHeaders, "czak")), c.selected) << c.from.iso();
    for (const char* alias : {vyber_zakazek_vcetne_polozek::kTexts, vyber_zakazek_vcetne_polozek::kPositions,
                              vyber_zakazek_vcetne_polozek::kParts})
      EXPECT_TRUE(ds().used(alias)) << alias;
  }
}

// A job order lies in the working tables or in the archive; the archived half
// comes after the working one, and a number in both counts from the working
// tables with their texts and items.
TEST_F(SelectionTest, ArchivedJobOrdersFollowTheWorkingOnes) {
  header(schema::kAozakArchive, "AR000001", kInRange);
  header(schema::kAozak, "ZA000001", kInRange);
  header(schema::kAozak, "ZA000002", kInRange);
  header(schema::kAozakArchive, "ZA000002", kInRange);  // also archived
  header(schema::kAozakArchive, "AR000002", kFrom - 5);  // archived, out of the range
  item(schema::kAotextArchive, "AR000001", {{"t_poloz", "archiv 1"}});
  item(schema::kAotext, "ZA000001", {{"t_poloz", "pracovní 1"}});
  item(schema::kAotext, "ZA000002", {{"t_poloz", "pracovní 2"}});
  item(schema::kAotextArchive, "ZA000002", {{"t_poloz", "archiv 2"}});
  item(schema::kAotextArchive, "AR000002", {{"t_poloz", "mimo"}});
  for (auto [t, mark] : {std::pair{schema::kAopozice, "pracovní"}, std::pair{schema::kAopoziceArchive, "archiv"}}) {
    item(t, "ZA000002", {{"bpol", mark}, {"kulcc", 1.0}});
    item(t, "AR000001", {{"bpol", mark}, {"kulcc", 1.0}});
  }
  for (auto [t, mark] : {std::pair{schema::kSkarty, "pracovní"}, std::pair{schema::kSkartyArchive, "archiv"}}) {
    item(t, "ZA000002", {{"sjkpov", mark}, {"kulcc", 1.0}, {"spocet", -1.0}});
    item(t, "AR000001", {{"sjkpov", mark}, {"kulcc", 1.0}, {"spocet", -1.0}});
  }

  ASSERT_EQ(select(), 1);
  auto headers = column(vyber_zakazek_vcetne_polozek::kHeaders, "czak");
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(sorted({headers[0], headers[1]}), (Strings{"ZA000001", "ZA000002"}));
  EXPECT_EQ(headers[2], "AR000001");
  auto texts = column(vyber_zakazek_vcetne_polozek::kTexts, "t_poloz");
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(sorted({texts[0], texts[1]}), (Strings{"pracovní 1", "pracovní 2"}));
  EXPECT_EQ(texts[2], "archiv 1");
  EXPECT_EQ(column(vyber_zakazek_vcetne_polozek::kPositions, "czak"), (Strings{"ZA000002", "AR000001"}));
  EXPECT_EQ(column(vyber_zakazek_vcetne_polozek::kPositions, "bpol"), (Strings{"pracovní", "archiv"}));
  EXPECT_EQ(column(vyber_zakazek_vcetne_polozek::kParts, "sjkpov"), (Strings{"pracovní", "archiv"}));
  // Every field of the header record comes along.
  EXPECT_EQ(rows(vyber_zakazek_vcetne_polozek::kHeaders)[2]->get("adatfa"), Value(kInRange));
}

// A position split among derived job orders: one row for each selected job
// order that bears a share, with that share's prices, hours and worked time.
TEST_F(SelectionTest, DerivedJobOrdersGetTheirSharesOfPositions) {
  // The parent is still open; its derived job orders in slots 1 and 2 are
  // closed in the range, the one in slot 4 is not.
  header(schema::kAozak, "ZP000001", Date(), {{1, "ZD000001"}, {2, "ZD000002"}, {4, "ZD000004"}});
  header(schema::kAozak, "ZD000001", kInRange);
  header(schema::kAozak, "ZD000002", kInRange);
  header(schema::kAozak, "ZD000004", kTo + 3);
  // A parent in the range with a derived job order in slot 3.
  header(schema::kAozak, "ZQ000001", kInRange, {{3, "ZD000003"}});
  header(schema::kAozak, "ZD000003", kInRange);
  // Wholly moved to slot 2.
  item(schema::kAopozice, "ZP000001",
       {{"bpol", "X"}, {"bkods", 10}, {"casova", 1}, {"bskut", 2.0}, {"bskutm", 3.0},
        {"kulcc", 0.0}, {"kulc2", 1.0}, {"kulc4", 0.0},
        {"bhod2", Money::fromDouble(500)}, {"bscn2", Money::fromDouble(1000)}, {"bslev2", 20.0},
        {"bkcn2", Money::fromDouble(800)}, {"bkcnc", Money::fromDouble(999)}});
  // Half in the open parent, half in slot 1; a share in slot 4, closed later.
  item(schema::kAopozice, "ZP000001",
       {{"bpol", "Y"}, {"bkods", 10}, {"casova", 1}, {"bskut", 4.0}, {"bskutm", 4.0},
        {"kulcc", 0.5}, {"kulc1", 0.25}, {"kulc4", 0.25},
        {"bhod1", Money::fromDouble(400)}, {"bscn1", Money::fromDouble(1600)}, {"bkcn1", Money::fromDouble(1600)}});
  // A quarter in its own closed job order, the rest in slot 3; minutes
  // (60 per hour), a category without a time norm.
  item(schema::kAopozice, "ZQ000001",
       {{"bpol", "Z"}, {"bkods", 95}, {"casova", 1}, {"prevod", 60.0}, {"bskut", 120.0}, {"bskutm", 90.0},
        {"kulcc", 0.25}, {"kulc3", 0.75},
        {"bscnc", Money::fromDouble(100)}, {"bkcnc", Money::fromDouble(90)}, {"bslevc", 10.0},
        {"bscn3", Money::fromDouble(200)}, {"bkcn3", Money::fromDouble(200)}});
  // A position whose slot share is 0 gives no row for that slot.
  item(schema::kAopozice, "ZQ000001", {{"bpol", "N"}, {"kulcc", 1.0}, {"kulc3", 0.0}, {"bkcnc", Money::fromDouble(10)}});

  ASSERT_EQ(select(), 1);
  struct Expected {
    const char* bpol;
    const char* czak_skut;
    double kulc;
    double bhod, bscn, bslev, bkcn, cena, cena_pred_sl, hodiny, odprac;
  };
  const Expected expected[] = {
      {"X", "ZD000002", 1.0, 500, 1000, 20, 800, 800, 1000, 2, 3},
      {"Y", "ZD000001", 0.25, 400, 1600, 0, 1600, 400, 400, 1, 1},
      {"Z", "ZQ000001", 0.25, 0, 100, 10, 90, 22.5, 25, 0, 0.375},
      {"Z", "ZD000003", 0.75, 0, 200, 0, 200, 150, 150, 0, 1.125},
      {"N", "ZQ000001", 1.0, 0, 0, 0, 10, 10, 0, 0, 0},
  };
  auto got = rows(vyber_zakazek_vcetne_polozek::kPositions);
  ASSERT_EQ(got.size(), std::size(expected));
  for (const auto& e : expected) {
    auto it = std::find_if(got.begin(), got.end(), [&](const BagPtr& b) {
      return host::db::fn::rTrim(b->get("bpol").text()) == e.bpol &&
             host::db::fn::rTrim(b->get("czak_skut").text()) == e.czak_skut;
    });
    ASSERT_NE(it, got.end()) << e.bpol << " " << e.czak_skut;
    const auto& b = **it;
    std::string what = std::string(e.bpol) + " " + e.czak_skut;
    EXPECT_DOUBLE_EQ(b.get("kulc_skut").number(), e.kulc) << what;
    EXPECT_DOUBLE_EQ(b.get("bhod_skut").number(), e.bhod) << what;
    EXPECT_DOUBLE_EQ(b.get("bscn_skut").number(), e.bscn) << what;
    EXPECT_DOUBLE_EQ(b.get("bslev_skut").number(), e.bslev) << what;
    EXPECT_DOUBLE_EQ(b.get("bkcn_skut").number(), e.bkcn) << what;
    EXPECT_DOUBLE_EQ(b.get("cena").number(), e.cena) << what;
    EXPECT_DOUBLE_EQ(b.get("cena_pred_sl").number(), e.cena_pred_sl) << what;
    EXPECT_DOUBLE_EQ(b.get("hodiny").number(), e.hodiny) << what;
    EXPECT_DOUBLE_EQ(b.get("odprac").number(), e.odprac) << what;
  }
  // The own share rows come first, then the slots.
  EXPECT_EQ(column(vyber_zakazek_vcetne_polozek::kPositions, "czak_skut").back(), "ZD000003");
  // The item keeps its own job order.
  EXPECT_EQ(host::db::fn::rTrim((*got.begin())->get("czak").text()).substr(0, 2), "ZQ");
}

// The archive half follows the same rules among archived job orders, and
// never takes an archived item of a job order that the working tables hold.
TEST_F(SelectionTest, DerivedSharesInTheArchive) {
  header(schema::kAozakArchive, "AP000001", kFrom - 30, {{1, "AD000001"}});
  header(schema::kAozakArchive, "AD000001", kInRange);
  header(schema::kAozak, "ZA000001", kInRange);
  header(schema::kAozakArchive, "ZA000001", kFrom - 30, {{2, "AD000001"}});
  item(schema::kAopoziceArchive, "AP000001", {{"bpol", "A"}, {"kulcc", 0.5}, {"kulc1", 0.5}, {"bkcn1", Money::fromDouble(300)}});
  item(schema::kAopoziceArchive, "ZA000001", {{"bpol", "B"}, {"kulcc", 0.0}, {"kulc2", 1.0}});
  item(schema::kSkartyArchive, "AP000001",
       {{"sjkpov", "DIL"}, {"spocet", -2.0}, {"kulcc", 0.0}, {"kulc1", 1.0}, {"skcena1", Money::fromDouble(50)}});
  item(schema::kSkartyArchive, "ZA000001", {{"sjkpov", "JINY"}, {"spocet", -1.0}, {"kulcc", 0.0}, {"kulc2", 1.0}});
  // A working parent does not hand shares to an archived job order.
  header(schema::kAozak, "ZP000009", Date(), {{1, "AD000001"}});
  item(schema::kAopozice, "ZP000009", {{"bpol", "C"}, {"kulcc", 0.0}, {"kulc1", 1.0}});

  ASSERT_EQ(select(), 1);
  EXPECT_EQ(column(vyber_zakazek_vcetne_polozek::kPositions, "bpol"), (Strings{"A"}));
  EXPECT_EQ(column(vyber_zakazek_vcetne_polozek::kPositions, "czak_skut"), (Strings{"AD000001"}));
  EXPECT_DOUBLE_EQ(rows(vyber_zakazek_vcetne_polozek::kPositions).at(0)->get("cena").number(), 150);
  auto parts = rows(vyber_zakazek_vcetne_polozek::kParts);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(host::db::fn::rTrim(parts[0]->get("czak_skut").text()), "AD000001");
  EXPECT_DOUBLE_EQ(parts[0]->get("cena").number(), 100);
}

// Issued parts that agree in every part of the key become one row under the
// lowest rec_id with the summed quantity and amounts; a group that adds up
// to nothing disappears; positions are never merged.
TEST_F(SelectionTest, IssuedPartsMergeOntoTheirGroupsFirstRow) {
  header(schema::kAozak, "ZA000001", kInRange);
  auto issue = [&](const char* part, double qty, double price, const char* package = "", double cost = 10) {
    item(schema::kSkarty, "ZA000001",
         {{"sjkpov", part}, {"spocet", qty}, {"kulcc", 1.0}, {"paket", package},
          {"skcenac", Money::fromDouble(price)}, {"socena", Money::fromDouble(price * 1.25)},
          {"scena", Money::fromDouble(cost)}, {"typdph", 1}});
  };
  issue("DVAKRAT", -1, 100);
  issue("PEVNA", -1, 40, "SERVIS PEVNA_CENA");
  issue("DVAKRAT", -2, 100);
  issue("JINA_CENA", -1, 100);
  issue("CASTECNE", -3, 20);
  issue("PEVNA", 1, 40, "SERVIS");           // the return of the fixed-price issue
  issue("JINA_CENA", -1, 120);
  issue("CASTECNE", 1, 20);                 // a part of it back
  issue("DESETINY", -0.1, 5);
  issue("DESETINY", -0.2, 5);
  issue("DESETINY", 0.3, 5);                // adds up to 0 only when the sum is held as the field holds it
  issue("NULA", 0, 5);                      // a group of one stays as it is
  issue("JINY_BALIK", -1, 7, "A");
  issue("JINY_BALIK", -1, 7, "B");
  item(schema::kAopozice, "ZA000001", {{"bpol", "DVAKRAT"}, {"kulcc", 1.0}});
  item(schema::kAopozice, "ZA000001", {{"bpol", "DVAKRAT"}, {"kulcc", 1.0}});

  ASSERT_EQ(select(), 1);
  struct Expected {
    const char* part;
    std::int64_t recId;
    double spocet, cena, cena_pred_sl, naklady;
    const char* paketPom;
  };
  const Expected expected[] = {
      {"DVAKRAT", 1, -3, 300, 375, 30, ""},
      {"JINA_CENA", 4, -1, 100, 125, 10, ""},
      {"CASTECNE", 5, -2, 40, 50, 20, ""},
      {"JINA_CENA", 7, -1, 120, 150, 10, ""},
      {"NULA", 12, 0, 0, 0, 0, ""},
      {"JINY_BALIK", 13, -1, 7, 8.75, 10, "A"},
      {"JINY_BALIK", 14, -1, 7, 8.75, 10, "B"},
  };
  auto got = rows(vyber_zakazek_vcetne_polozek::kParts);
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    const auto& e = expected[i];
    const auto& b = *got[i];
    EXPECT_EQ(host::db::fn::rTrim(b.get("sjkpov").text()), e.part) << i;
    EXPECT_EQ(b.get("rec_id").integer(), e.recId) << e.part;
    EXPECT_DOUBLE_EQ(b.get("spocet").number(), e.spocet) << e.part;
    EXPECT_DOUBLE_EQ(b.get("cena").number(), e.cena) << e.part;
    EXPECT_DOUBLE_EQ(b.get("cena_pred_sl").number(), e.cena_pred_sl) << e.part;
    EXPECT_DOUBLE_EQ(b.get("naklady").number(), e.naklady) << e.part;
    EXPECT_EQ(host::db::fn::rTrim(b.get("paket_pom").text()), e.paketPom) << e.part;
  }
  EXPECT_EQ(column(vyber_zakazek_vcetne_polozek::kPositions, "bpol"), (Strings{"DVAKRAT", "DVAKRAT"}));
}

// A part split between its own job order and a derived one: one row per
// share, each with the share's prices; rows of different shares never merge.
TEST_F(SelectionTest, IssuedPartSharesCarryTheirOwnPrices) {
  header(schema::kAozak, "ZA000001", kInRange, {{5, "ZD000005"}});
  header(schema::kAozak, "ZD000005", kInRange);
  item(schema::kSkarty, "ZA000001",
       {{"sjkpov", "DIL"}, {"spocet", -4.0}, {"kulcc", 0.75}, {"kulc5", 0.25}, {"scena", Money::fromDouble(10)},
        {"skcenac", Money::fromDouble(18)}, {"socena", Money::fromDouble(20)}, {"sslev", 10.0},
        {"skcena5", Money::fromDouble(12)}, {"socena5", Money::fromDouble(15)}, {"sslev5", 20.0},
        {"paket", "PEVNA_CENA"}});
  ASSERT_EQ(select(), 1);
  auto got = rows(vyber_zakazek_vcetne_polozek::kParts);
  ASSERT_EQ(got.size(), 2u);
  struct Expected {
    const char* czak_skut;
    double kulc, skcena, socena, sslev, cena, cena_pred_sl, naklady;
  };
  const Expected expected[] = {{"ZA000001", 0.75, 18, 20, 10, 54, 60, 30}, {"ZD000005", 0.25, 12, 15, 20, 12, 15, 10}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& e = expected[i];
    const auto& b = *got[i];
    EXPECT_EQ(b.get("rec_id").integer(), static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(host::db::fn::rTrim(b.get("czak_skut").text()), e.czak_skut);
    EXPECT_EQ(host::db::fn::rTrim(b.get("czak").text()), "ZA000001");
    EXPECT_DOUBLE_EQ(b.get("kulc_skut").number(), e.kulc) << e.czak_skut;
    EXPECT_DOUBLE_EQ(b.get("skcena_skut").number(), e.skcena) << e.czak_skut;
    EXPECT_DOUBLE_EQ(b.get("socena_skut").number(), e.socena) << e.czak_skut;
    EXPECT_DOUBLE_EQ(b.get("sslev_skut").number(), e.sslev) << e.czak_skut;
    EXPECT_DOUBLE_EQ(b.get("cena").number(), e.cena) << e.czak_skut;
    EXPECT_DOUBLE_EQ(b.get("cena_pred_sl").number(), e.cena_pred_sl) << e.czak_skut;
    EXPECT_DOUBLE_EQ(b.get("naklady").number(), e.naklady) << e.czak_skut;
    // The marker is blanked out; the field keeps its width.
    EXPECT_EQ(b.get("paket_pom").text(), std::string(60, ' '));
    EXPECT_EQ(host::db::fn::rTrim(b.get("paket").text()), "PEVNA_CENA");
  }
  // The columns of the part cursor: rec_id, the 76 fields, the share columns, paket_pom.
  const auto& l = ds().area(vyber_zakazek_vcetne_polozek::kParts).layout();
  ASSERT_EQ(l.size(), 1u + 76u + 8u + 1u);
  EXPECT_EQ(l[0].name, "rec_id");
  EXPECT_EQ(l[1].name, "id");
  EXPECT_EQ(l[76].name, "d_id");
  EXPECT_EQ(l[77].name, "czak_skut");
  EXPECT_EQ(l[85].name, "paket_pom");
}

// The four cursors outlive the object; its tables and intermediate cursors
// go with it, and what the caller had open stays as it was.
TEST_F(SelectionTest, OnlyTheResultCursorsOutliveTheObject) {
  header(schema::kAozak, "ZA000001", kInRange);
  header(schema::kAozak, "ZA000002", kInRange);
  auto& mine = ds().use(schema::kAozak);
  mine.setOrder("CZAK");
  mine.goTop();
  mine.skip();
  auto& own = ds().createCursor("moje", host::db::Layout().C("x", 1));
  ASSERT_EQ(ds().currentAlias(), "MOJE");
  const auto before = ds().aliases();

  ASSERT_EQ(select(), 1);

  auto after = ds().aliases();
  Strings expected = before;
  for (const char* c : {"CVZ_AOZAK", "CVZ_AOTEXT", "CVZ_AOPOZICE", "CVZ_SKARTY"}) expected.push_back(c);
  EXPECT_EQ(sorted(after), sorted(expected));
  EXPECT_EQ(ds().currentAlias(), "MOJE");
  EXPECT_EQ(mine.order(), "CZAK");
  EXPECT_EQ(mine.recno(), 2);
  (void)own;
  // The parts cannot be written; the others can.
  EXPECT_TRUE(ds().area("cvz_skarty").readOnly());
  for (const char* c : {"cvz_aozak", "cvz_aotext", "cvz_aopozice"}) EXPECT_FALSE(ds().area(c).readOnly()) << c;
  auto& headers = ds().area("cvz_aozak");
  headers.goTop();
  headers.replace("aprevz", Value("Přepsáno"));
  EXPECT_EQ(host::db::fn::rTrim(headers.get("aprevz").text()), "Přepsáno");
}

TEST_F(SelectionTest, ALaterSelectionReplacesTheCursors) {
  header(schema::kAozak, "ZA000001", kInRange);
  header(schema::kAozak, "ZA000002", kTo + 10);
  ASSERT_EQ(select(), 1);
  ASSERT_EQ(select(kTo + 1, kTo + 20), 1);
  EXPECT_EQ(column(vyber_zakazek_vcetne_polozek::kHeaders, "czak"), (Strings{"ZA000002"}));
}

// With DataSessionID the cursors are built in that session; the caller's
// session and the alias selected in each session are current again after.
TEST_F(SelectionTest, CursorsGoToTheNamedDataSession) {
  header(schema::kAozak, "ZA000001", kInRange);
  int other = h.engine->createSession();
  auto& work = h.engine->session(other);
  work.createCursor("tam", host::db::Layout().C("x", 1));
  ds().use(schema::kAozak);
  ASSERT_EQ(ds().currentAlias(), "AOZAK");

  auto par = range(kFrom, kTo);
  par->set("DataSessionID", other);
  ASSERT_EQ(select(Value(par)), 1);

  EXPECT_EQ(h.engine->currentSessionId(), 1);
  EXPECT_EQ(ds().currentAlias(), "AOZAK");
  EXPECT_FALSE(ds().used(vyber_zakazek_vcetne_polozek::kHeaders));
  EXPECT_EQ(work.currentAlias(), "TAM");
  EXPECT_EQ(rows(vyber_zakazek_vcetne_polozek::kHeaders, &work).size(), 1u);
  EXPECT_FALSE(work.used("aozak"));  // the selection's own tables are gone
  // DataSessionID naming the current session, or no session at all, means the current one.
  for (Value id : {Value(1), Value(0), Value(-3), Value("2")}) {
    auto p = range(kFrom, kTo);
    p->set("DataSessionID", id);
    ASSERT_EQ(select(Value(p)), 1) << id.toString();
    EXPECT_TRUE(ds().used(vyber_zakazek_vcetne_polozek::kHeaders)) << id.toString();
    ds().close(vyber_zakazek_vcetne_polozek::kHeaders);
  }
}

TEST_F(SelectionTest, BadParameters) {
  struct Case {
    const char* what;
    Value par;
    int result;
    const char* message;
  };
  auto with = [](const char* name, Value v) {
    auto p = range(kFrom, kTo);
    p->set(name, v);
    return Value(p);
  };
  auto without = [](const char* name) {
    auto p = range(kFrom, kTo);
    p->remove(name);
    return Value(p);
  };
  const Case cases[] = {
      {"no object", Value(), -2, "Nesprávně předaný parametr - očekává se objekt"},
      {"a text", Value("2026-02-01"), -2, "Nesprávně předaný parametr - očekává se objekt"},
      {"date-time from", with("dUzavrenoOD", host::db::DateTime::of(kFrom)), -2,
       "Nesprávně předaný parametr - vlastnost .dUzavrenoOD musí být typu Date"},
      {"text to", with("dUzavrenoDO", Value("28.02.2026")), -2,
       "Nesprávně předaný parametr - vlastnost .dUzavrenoDO musí být typu Date"},
      {"no from", without("dUzavrenoOD"), -1, "Program error:\r\n\r\n"},
      {"no such session", with("DataSessionID", Value(99)), -1, "Program error:\r\n\r\n"},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(select(c.par, &message), c.result) << c.what;
    EXPECT_TRUE(message.starts_with(c.message)) << c.what << ": " << message;
    EXPECT_EQ(h.engine->currentSessionId(), 1) << c.what;
    EXPECT_FALSE(ds().used("aozak")) << c.what;
  }
}

TEST_F(SelectionTest, TablesThatDoNotOpenFailTheSelection) {
  int other = h.engine->createSession();
  h.engine->session(other).use(schema::kSklady, "", {.exclusive = true});
  std::string message;
  EXPECT_EQ(select(Value(range(kFrom, kTo)), &message), -2);
  EXPECT_NE(message.find("sklady.dbf"), std::string::npos) << message;
  // What the data object had opened is closed at once.
  EXPECT_EQ(ds().aliases(), Strings{});
}

// In the developer mode an error that is not a failed check is also shown.
TEST_F(SelectionTest, ProgramErrorsAreShownInTheDeveloperMode) {
  auto ui = std::make_shared<host::ui::HeadlessUi>();
  h.ui = ui;
  vc().set("lDevMode", true);
  auto noFrom = range(kFrom, kTo);
  noFrom->remove("dUzavrenoOD");
  std::string message;
  EXPECT_EQ(select(Value(noFrom), &message), -1);
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_TRUE(ui->boxes()[0].box.text.starts_with("Program error:")) << ui->boxes()[0].box.text;
  // A failed check is not shown.
  EXPECT_EQ(select(Value(), &message), -2);
  EXPECT_EQ(ui->boxes().size(), 1u);
  // Outside the developer mode nothing is shown.
  vc().set("lDevMode", false);
  EXPECT_EQ(select(Value(noFrom), &message), -1);
  EXPECT_EQ(ui->boxes().size(), 1u);
}

TEST_F(SelectionTest, MissingHostObjects) {
  struct Case {
    const char* missing;
    const char* message;
  };
  const Case cases[] = {
      {"goLn", "Není zaveden objekt jazykových knihoven (goLn)"},
      {"goVC", "Není zaveden objekt VornCommu (goVc)"},
      {"goEr", "Není zaveden objekt pro správu chybových stavů (goEr)"},
  };
  for (const auto& c : cases) {
    auto saved = h;
    if (std::string(c.missing) == "goLn") h.goLn.reset();
    if (std::string(c.missing) == "goVC") h.goVC.reset();
    if (std::string(c.missing) == "goEr") h.goEr.reset();
    vyber_zakazek_vcetne_polozek v;
    h = saved;
    EXPECT_FALSE(v.lInitialized) << c.missing;
    EXPECT_EQ(v._get(Value(range(kFrom, kTo))), -2) << c.missing;
    EXPECT_EQ(v.cErrorMessage, c.message);
    EXPECT_FALSE(ds().used(vyber_zakazek_vcetne_polozek::kHeaders));
  }
}

TEST_F(SelectionTest, TheHostCreatesTheClassByName) {
  header(schema::kAozak, "ZA000001", kInRange);
  {
    auto v = std::dynamic_pointer_cast<vyber_zakazek_vcetne_polozek>(
        h.classes->create("VYBER_ZAKAZEK_VCETNE_POLOZEK", "zak_000"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->_get(Value(range(kFrom, kTo))), 1);
  }
  EXPECT_EQ(column(vyber_zakazek_vcetne_polozek::kHeaders, "czak"), (Strings{"ZA000001"}));
}
