// The selections of the bookings and consent feed: which bookings a run
// reports and with what, and what each contact person's consent record says.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "host/db/text.h"
#include "reports/prism/bookings_fixture.h"

using namespace reports::prism;
using namespace reports::prism::bookingstesting;

namespace {

class BookingsSelection : public BookingsFixture {
 protected:
  // Rows of a cursor by a key field, each as its fields' values.
  std::map<std::string, host::db::BagPtr> rowsBy(const char* cursor, const char* key) {
    std::map<std::string, host::db::BagPtr> rows;
    auto& wa = ds().area(cursor);
    for (wa.goTop(); !wa.eof(); wa.skip()) rows[host::db::trimBoth(wa[key].toString())] = wa.scatter();
    return rows;
  }
  static std::string text(const host::db::BagPtr& row, const char* field) {
    return host::db::trimBoth(row->get(field).toString());
  }
};

// The period is 08.03.2026 to 10.03.2026 (the last run was on 08.03).
TEST_F(BookingsSelection, BookingsOfThePeriodWithTheirBranchVehicleCustomerAndJobOrder) {
  lastRun("08.03.2026");
  customer(1001, 10, 2001, 0);
  contact(2001, 1001, "Novák", "Jan", "Ing.");
  contact(2002, 1001, "Nováková", "Jana", "", {{"zk_titul2", "Mgr."}});
  contact(2003, 1001, "Dvořák");  // no first name: does not count
  customer(1002, 20, 0, 0);
  vehicle(6001, 63, "Bryn Halde", "Fjord", "XXB0000000000001", "1AB 1111", 1001, {{"v_pos_km", 1000.0}});
  vehicle(6002, 0, "Bryn Halde Motors", "Kestrel", "XXB0000000000002", "", 1002);
  vehicle(6003, 20, "Corvel", "Vento", "XXC0000000000003", "3CC 3333", 1002);
  vehicle(6004, 63, "Bryn Halde", "Halde S4", "XXB0000000000004", "4DD 4444", 0);
  order(1, "SP000001", Date());                 // open, two positions
  order(2, "SP000002", day(2026, 3, 9));        // invoiced
  order(3, "SB000003", Date(), true);           // archived, not invoiced
  order(4, "SB000004", day(2026, 2, 2), true);  // archived, invoiced
  order(5, "SP000005", Date());                 // positions of categories 90 and above only
  position(1, "SP000001", "STARSI", 1, 1.0, at(2026, 3, 9, 8, 0));
  position(2, "SP000001", "NOVEJSI", 3, 2.54, at(2026, 3, 9, 9, 0));
  position(3, "SB000003", "ARCHIV", 1, 0.7, at(2026, 3, 1, 9, 0), true);
  position(4, "SP000005", "CAS", 98, 1.0, at(2026, 3, 9, 9, 0));
  position(5, "SP000005", "DOPRAVA", 95, 1.0, at(2026, 3, 9, 9, 0));

  const Date in = day(2026, 3, 9), before = day(2026, 3, 1);
  const Value changedIn = at(2026, 3, 9, 15, 0), changedBefore = at(2026, 3, 7, 15, 0);
  booking(101, day(2026, 3, 8), at(2026, 3, 10, 8, 0), 6001, 1001, 11);
  booking(102, before, changedIn, 6001, 1001, 11);
  booking(103, before, changedBefore, 6001, 1001, 11);
  booking(104, day(2026, 3, 11), changedIn, 6001, 1001, 11);
  booking(105, in, changedIn, 6001, 1001, 13);
  booking(106, in, changedIn, 6001, 1001, 99);
  booking(107, in, changedIn, 6003, 1002, 12, {{"o_vin", "XXB0000000000004"}});
  booking(108, in, changedIn, 6003, 1002, 12);
  booking(109, in, changedIn, 0, 0, 12, {{"o_vin", "XXB000"}, {"o_spz", "1AB"}});
  booking(110, in, changedIn, 6002, 1002, 12);
  booking(111, in, changedIn, 6001, 1001, 11, {{"o_czak", "X"}});
  booking(112, in, changedIn, 6001, 1001, 11, {{"o_czak", "SP000002"}});
  booking(113, in, changedIn, 6001, 1001, 11, {{"o_czak", "SB000003"}});
  booking(114, in, changedIn, 6001, 1001, 11, {{"o_czak", "SB000004"}});
  booking(115, in, changedIn, 6001, 1001, 11, {{"o_czak", "SX999999"}});
  booking(116, in, changedIn, 6001, 1001, 11, {{"o_czak", "SP000005"}});
  booking(117, in, changedIn, 6001, 1001, 11, {{"o_czak", "SP000001"}, {"o_km", 1500.0}});
  booking(118, in, changedIn, 0, 5555, 11, {{"o_spz", "1AB 1111"}});
  booking(119, in, changedIn, 6001, 1001, 11, {{"o_kont_jm", "Nováková"}, {"o_jm_zak", "Novákovi"}});
  booking(120, in, changedIn, 6001, 1001, 11, {{"o_kont_jm", "Novák"}});
  booking(121, in, changedIn, 6001, 1001, 11, {{"o_kont_jm", "Nov"}, {"o_jm_zak", "Novákovi"}});
  booking(122, in, changedIn, 6001, 1001, 11, {{"o_kont_jm", "Nov"}});
  booking(123, in, changedIn, 6001, 1001, 11, {{"o_kont_jm", "Dvořák"}, {"o_jm_zak", "Dvořákovi"}});
  booking(124, in, changedIn, 6004, 0, 11, {{"o_kont_jm", "Novák"}});
  booking(125, in, changedIn, 6002, 1002, 12, {{"o_kont_jm", "Novák"}});

  BookingsJob job;
  ASSERT_TRUE(job.select()) << job.cErrorMessage;
  EXPECT_EQ(job.dDatumOD, day(2026, 3, 8));
  const auto rows = rowsBy("cObjednav", "o_id");

  struct Case {
    int id;
    const char* what;
    std::optional<const char*> action;  // nullopt: not reported
    int branch = 0, vehicle = 0, holder = 0;
    const char* czak = "";
    const char* code = "";
    double quantity = 0;
    double km = 0;
    const char* names = "|";  // customer name | title first last
  } cases[] = {
      {101, "made on the period's first day, changed later", "N", 1, 6001, 1001, "", "", 0, 1000},
      {102, "made before, changed in the period", "C", 1, 6001, 1001, "", "", 0, 1000},
      {103, "made and changed before the period", std::nullopt},
      {104, "made after the period's end, changed in it", std::nullopt},
      {105, "a user without a branch: the main branch", "N", 1, 6001, 1001, "", "", 0, 1000},
      {106, "a user not found", std::nullopt},
      {107, "another brand's vehicle, a brand vehicle's VIN", "N", 2, 6004, 1002},
      {108, "another brand's vehicle, no VIN or registration", std::nullopt},
      {109, "a VIN and a registration that only begin a vehicle's", std::nullopt},
      {110, "brand 0 of the brand by its maker", "N", 2, 6002, 1002},
      {111, "job order \"X\": none", "N", 1, 6001, 1001, "", "", 0, 1000},
      {112, "job order invoiced", std::nullopt},
      {113, "job order archived, not invoiced", "N", 1, 6001, 1001, "SB000003", "ARCHIV", 0.7, 1000},
      {114, "job order archived and invoiced", std::nullopt},
      {115, "job order in neither table", "N", 1, 6001, 1001, "SX999999", "", 0, 1000},
      {116, "job order of categories 90 and above only", "N", 1, 6001, 1001, "SP000005", "", 0, 1000},
      {117, "the newer of two positions; the booking's mileage", "N", 1, 6001, 1001, "SP000001", "NOVEJSI", 2.5,
       1500},
      {118, "a customer not found: the vehicle's (by registration)", "N", 1, 6001, 1001, "", "", 0, 1000},
      {119, "a contact person by surname: the customer name goes", "N", 1, 6001, 1001, "", "", 0, 1000,
       "|Mgr. Jana Nováková"},
      {120, "the first surname that the name and a blank begin", "N", 1, 6001, 1001, "", "", 0, 1000,
       "|Ing. Jan Novák"},
      {121, "no match, a customer name", "N", 1, 6001, 1001, "", "", 0, 1000, "Novákovi|"},
      {122, "no match, no customer name: the main contact", "N", 1, 6001, 1001, "", "", 0, 1000, "|Ing. Jan Novák"},
      {123, "a match that does not count", "N", 1, 6001, 1001, "", "", 0, 1000, "Dvořákovi|"},
      {124, "no customer at all: no contact person", "N", 1, 6004, 0},
      {125, "no match and no main contact", "N", 2, 6002, 1002},
  };
  std::size_t reported = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.what);
    auto it = rows.find(std::to_string(c.id));
    ASSERT_EQ(it != rows.end(), c.action.has_value());
    if (!c.action) continue;
    ++reported;
    const auto& row = it->second;
    EXPECT_EQ(text(row, "actions"), *c.action);
    EXPECT_EQ(row->get("f_id").integer(), c.branch);
    EXPECT_EQ(row->get("v_id").integer(), c.vehicle);
    EXPECT_EQ(row->get("z_id").integer(), c.holder);
    EXPECT_EQ(text(row, "czak"), c.czak);
    EXPECT_EQ(text(row, "KOD"), c.code);
    EXPECT_DOUBLE_EQ(row->get("o_delka").number(), c.quantity);
    EXPECT_DOUBLE_EQ(row->get("Kilometres").number(), c.km);
    const std::string person = text(row, "Titul") + " " + text(row, "FirstName") + " " + text(row, "LastName");
    EXPECT_EQ(text(row, "o_jm_zak") + "|" + host::db::trimBoth(person), c.names);
    EXPECT_EQ(text(row, "Manufactur"), "Bryn Halde");
  }
  EXPECT_EQ(rows.size(), reported);
  // Vehicle data come from the brand vehicle record.
  EXPECT_EQ(text(rows.at("107"), "vin"), "XXB0000000000004");
  EXPECT_EQ(text(rows.at("107"), "spz"), "4DD 4444");
  EXPECT_EQ(text(rows.at("107"), "model"), "Halde S4");
  // The brand vehicles: the host's table is not changed.
  EXPECT_EQ(ds().area("cVozid_ev").recCount(), 3);
}

// What a contact person's consent rows give, one contact person (and one
// customer with one vehicle) per case; the period is 08.03 to 10.03.2026.
TEST_F(BookingsSelection, ConsentOfAContactPersonByItsNewestRow) {
  lastRun("08.03.2026");
  struct Row_ {
    int value, flags;
    Value added, changed, validTo;
  };
  const Value old = at(2025, 1, 1, 9, 0), recent = at(2026, 3, 9, 9, 0), later = at(2026, 3, 9, 17, 0);
  const Value valid(day(2027, 1, 1)), none{Date()};
  struct Case {
    const char* what;
    std::vector<Row_> rows;
    const char* permits;  // telephone, SMS, e-mail, post, survey, profiling
    const char* sources;
    Date collected;
  } cases[] = {
      {"no consent row", {}, "NNNNNN", "0000", day(2026, 3, 10)},
      {"bits 1 and 3", {{1, 10, old, recent, valid}}, "NYNYNY", "0502", day(2026, 3, 9)},
      {"every channel", {{1, 15, old, old, valid}}, "YYYYYY", "2522", day(2025, 1, 1)},
      {"refused", {{0, 15, old, recent, valid}}, "NNNNNN", "0000", day(2026, 3, 9)},
      {"valid until the period's last day", {{1, 4, old, recent, Value(day(2026, 3, 10))}}, "NNYNNY", "0020",
       day(2026, 3, 9)},
      {"validity ended the day before", {{1, 4, old, recent, Value(day(2026, 3, 9))}}, "NNNNNN", "0000",
       day(2026, 3, 9)},
      {"no end of validity", {{1, 4, old, recent, none}}, "NNNNNN", "0000", day(2026, 3, 9)},
      {"withdrawn after it was given, stored after it", {{1, 15, old, old, valid}, {0, 0, recent, recent, none}},
       "NNNNNN", "0000", day(2026, 3, 9)},
      {"withdrawn after it was given, stored before it", {{0, 0, recent, recent, none}, {1, 15, old, old, valid}},
       "NNNNNN", "0000", day(2026, 3, 9)},
      {"given again after a withdrawal", {{0, 0, old, recent, none}, {1, 8, old, later, valid}}, "NNNYNY", "0002",
       day(2026, 3, 9)},
      {"never changed: its creation counts", {{1, 1, old, old, valid}, {1, 2, recent, Value(DateTime()), valid}},
       "NYNNNY", "0500", day(2026, 3, 9)},
      {"the same stamps: the first stored", {{1, 1, recent, recent, valid}, {1, 4, recent, recent, valid}},
       "YNNNYY", "2000", day(2026, 3, 9)},
  };
  writeFile(folder() / "_source.txt", "MARKETINGBYSMSSOURCE=5\n");
  int id = 0, row = 0;
  for (const auto& c : cases) {
    ++id;
    // The customer changed in the period, so that every case gives a record.
    customer(1000 + id, 10, 2000 + id, 0, at(2026, 3, 9, 8, 0));
    contact(2000 + id, 1000 + id, "Zákazník", std::to_string(id).c_str());
    vehicle(6000 + id, 63, "Bryn Halde", "Fjord", "", "", 1000 + id);
    for (const auto& r : c.rows) consent(5000 + ++row, 2000 + id, r.value, r.flags, r.added, r.changed, r.validTo);
  }
  BookingsJob job;
  ASSERT_TRUE(job.select()) << job.cErrorMessage;
  const auto rows = rowsBy("cGdpr", "p_Account");
  ASSERT_EQ(rows.size(), std::size(cases));
  id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto& row = rows.at(std::to_string(2000 + ++id));
    std::string permits, sources;
    for (const char* f : {"p_MBTel", "p_MBS", "p_MBE", "p_MBP", "p_UseDFS", "p_UseDFP"}) permits += text(row, f);
    for (const char* f : {"p_MBTelS", "p_MBSS", "p_MBES", "p_MBPS"}) sources += text(row, f);
    EXPECT_EQ(permits, c.permits);
    EXPECT_EQ(sources, c.sources);
    EXPECT_EQ(row->get("p_CollD").date(), c.collected);
  }
}

// Which pairs are reported: a change of the customer, of any of its
// vehicles or of the contact's consent within the period; on the first run
// the period has no first day for them.
TEST_F(BookingsSelection, PairsWhoseCustomerVehiclesOrConsentChanged) {
  customer(1001, 10, 2001, 0, at(2026, 3, 9, 8, 0));  // changed in the period
  contact(2001, 1001, "Nový", "Jan");
  vehicle(6001, 63, "Bryn Halde", "Fjord", "", "", 1001);
  customer(1002, 10, 2002, 0, at(2025, 6, 1, 8, 0));  // changed long ago
  contact(2002, 1002, "Starý", "Jan");
  vehicle(6002, 63, "Bryn Halde", "Fjord", "", "", 1002);
  customer(1003, 10, 2003, 0, at(2026, 3, 11, 8, 0));  // changed after the period
  contact(2003, 1003, "Pozdější", "Jan");
  vehicle(6003, 63, "Bryn Halde", "Fjord", "", "", 1003);
  customer(1005, 10, 2005, 0);
  contact(2005, 1005, "Auto", "Jiné");
  vehicle(6005, 63, "Bryn Halde", "Fjord", "", "", 1005);
  vehicle(6006, 20, "Corvel", "Vento", "", "", 1005, {{"v_zz", at(2026, 3, 10, 7, 0)}});
  auto reported = [&] {
    BookingsJob job;
    EXPECT_TRUE(job.select()) << job.cErrorMessage;
    std::string accounts;
    for (const auto& [account, row] : rowsBy("cGdpr", "p_Account")) accounts += account + " ";
    return accounts;
  };
  // The first run: whatever changed up to today.
  {
    SCOPED_TRACE("first run");
    EXPECT_EQ(reported(), "2001 2002 2005 ");
  }
  lastRun("08.03.2026");
  {
    SCOPED_TRACE("from the last run");
    EXPECT_EQ(reported(), "2001 2005 ");
  }
}

}  // namespace
