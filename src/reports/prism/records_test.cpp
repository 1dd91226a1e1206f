// The customer, vehicle, user, owner, summary and labour records of the
// DMSextract documents.
#include <gtest/gtest.h>

#include "reports/prism/dealership_fixture.h"

namespace reports::prism::testing {
namespace {

class Records : public Dealership {
 protected:
  void SetUp() override {
    Dealership::SetUp();
    branch1();
  }

  // cAozak holds one new job order of variant S1, on its row.
  void jobOrder(const std::string& czak, Row fields) {
    order(fields);
    auto& all = ds().area("cAozak2send");
    all.goBottom();
    all.replace("czak", Value(czak));
    if (all["avar"].text().find_first_not_of(' ') == std::string::npos) all.replace("avar", Value("S1"));
    documentOf({czak});
    ds().area("cAozak").goTop();
  }
  db::BagPtr fill(const char* name) {
    EXPECT_TRUE(builder->ex_napln_objekt(name, Value("cAozak"))) << name << ": " << job->cErrorMessage;
    std::string n = host::db::fn::upper(name);
    return n == "OCUSTOMER"       ? builder->oCustomer
           : n == "OVEHICLE"      ? builder->oVehicle
           : n == "OVEHICLEUSER"  ? builder->oVehicleUser
           : n == "OVEHICLEOWNER" ? builder->oVehicleOwner
                                  : builder->oInvoiceSummary;
  }
  static std::string text(const db::BagPtr& rec, const char* name) {
    if (!rec || !rec->has(name)) return "<none>";
    return value2string(rec->get(name));
  }
  static std::vector<std::string> lines(const db::BagPtr& rec) {
    std::vector<std::string> out;
    auto c = rec->get("Address").as<db::Collection>();
    for (std::size_t i = 1; c && i <= c->count(); ++i) out.push_back(value2string(c->item(i)));
    return out;
  }
  void setVehicle(std::int64_t id, Row fields) {
    auto& v = ds().area("vozid_ev");
    v.setOrder("V_ID");
    ASSERT_TRUE(v.seek(Value(id)));
    for (const auto& [name, value] : fields) v.replace(name, value);
  }
};

// Who stands for the job order, and what the record tells of them.
TEST_F(Records, Customer) {
  struct Case {
    const char* label;
    std::int64_t orderer, endCustomer, contact;
    bool consentData;
    const char* account;
    const char* marker;  // "" none
    const char* type;
    const char* vat;
    const char* name;
    const char* marketing;
  };
  const Case cases[] = {
      {"orderer with its contact on the job order", 100, 0, 1002, true, "100", "", "Autorizovaný opravce",
       "CZ7001011234", "Nováková Marie", "Y"},
      {"orderer without a contact: its main contact", 100, 0, 0, true, "100", "", "Autorizovaný opravce",
       "CZ7001011234", "Novák Jan, Ing., Ph.D.", "Y"},
      {"end customer: its main contact, not the orderer's", 200, 100, 2001, true, "100", "", "Autorizovaný opravce",
       "CZ7001011234", "Novák Jan, Ing., Ph.D.", "Y"},
      {"firm whose contact has not consented", 200, 0, 0, true, "200", "", "Karosárna", "CZ12345678",
       "Autoservis & Syn <Praha>", "N"},
      {"direct sale", 900, 0, 0, true, "900", "IdentityNotKnown", "Maloobchod", "", "<none>", "<none>"},
      {"no street and no town", 400, 0, 0, true, "400", "IdentityNotKnown", "", "", "<none>", "<none>"},
      {"no consent data", 100, 0, 1002, false, "100", "IdentityWithheld", "Autorizovaný opravce", "CZ7001011234",
       "<none>", "N"},
      {"customer without groups of the brand", 201, 0, 0, true, "201", "", "Nezařazení", "", "Černý Ondřej", "N"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    job->lSouhlasy = c.consentData;
    jobOrder("C" + std::to_string(1000000 + ++n),
             {{"z_id", c.orderer}, {"f_id", c.endCustomer}, {"k_id", c.contact}});
    auto rec = fill("oCustomer");
    EXPECT_EQ(text(rec, "Account"), c.account);
    for (const char* m : {"IdentityNotKnown", "IdentityWithheld"}) EXPECT_EQ(rec->has(m), std::string(m) == c.marker) << m;
    EXPECT_EQ(text(rec, "Type"), c.type);
    EXPECT_EQ(text(rec, "VATNumber"), c.vat);
    EXPECT_EQ(text(rec, "Name"), c.name);
    EXPECT_EQ(text(rec, "useForMarketing"), c.marketing);
  }
}

TEST_F(Records, CustomerTypeFromTheFirstLeadGroupOfTheBrand) {
  customer(600, 20, 0, 5600, "");
  address(5600, 600, "Firma", "Ulice 1", "", "");
  group(600, 63, "IMT");                       // no lead character
  group(600, 20, lead() + "Specialista");      // another brand
  jobOrder("C2000001", {{"z_id", 600}});
  EXPECT_EQ(text(fill("oCustomer"), "Type"), "Nezařazení");
  group(600, 63, lead() + "Franšízový dealer" + lead());  // every lead character goes
  group(600, 63, lead() + "Ostatní");
  jobOrder("C2000002", {{"z_id", 600}});
  EXPECT_EQ(text(fill("oCustomer"), "Type"), "Franšízový dealer");
}

TEST_F(Records, CustomerAddressAndCustomerWithoutContacts) {
  customer(610, 10, 0, 5610, "");
  address(5610, 610, "", "", "Lhota", "");
  jobOrder("C3000001", {{"z_id", 610}});
  auto rec = fill("oCustomer");
  EXPECT_FALSE(rec->has("IdentityNotKnown")) << "a town alone is an address";
  EXPECT_EQ(lines(rec), (std::vector<std::string>{"", "Lhota"}));
  EXPECT_EQ(text(rec, "Name"), "") << "no contact person: no names";
  EXPECT_EQ(text(rec, "useForMarketing"), "N");
}

// A missing customer is an error of the host: the error writer has it and
// the record fails.
TEST_F(Records, CustomerTheHostDoesNotKnow) {
  jobOrder("C4000001", {{"z_id", 777}});
  EXPECT_FALSE(builder->ex_napln_objekt("OCUSTOMER", Value("cAozak")));
  EXPECT_EQ(job->cErrorMessage.rfind("Došlo ke konfliktu:\r\n\r\n", 0), 0u) << job->cErrorMessage;
}

// Each record is filled once per job order.
TEST_F(Records, KeptWhileTheJobOrderIsTheSame) {
  jobOrder("C5000001", {{"z_id", 100}, {"v_id", 500}});
  auto first = fill("oCustomer");
  auto vehicle = fill("oVehicle");
  EXPECT_EQ(fill("oCustomer"), first);
  EXPECT_EQ(fill("oVehicle"), vehicle);
  jobOrder("C5000002", {{"z_id", 100}, {"v_id", 500}});
  EXPECT_NE(fill("oCustomer"), first);
  EXPECT_NE(fill("oVehicle"), vehicle);
  // A user record with a marker only holds no job order and is made again.
  setVehicle(500, {{"v_z_id", 0}});
  auto marker = fill("oVehicleUser");
  EXPECT_TRUE(marker->has("IdentityNotKnown"));
  EXPECT_NE(fill("oVehicleUser"), marker);
  EXPECT_TRUE(builder->ex_napln_objekt("oSomethingElse", Value("cAozak")));
}

TEST_F(Records, Vehicle) {
  jobOrder("V1000001", {{"z_id", 100}, {"v_id", 501}, {"atachom", "  98765,4 km"}});
  auto rec = fill("oVehicle");
  EXPECT_EQ(text(rec, "Manufacturer"), "CORVEL");
  EXPECT_EQ(text(rec, "Kilometres"), "98765");
  EXPECT_EQ(text(rec, "RegDate"), "2019-09-02");
  EXPECT_EQ(text(rec, "TechTestDueDate"), "");
  EXPECT_EQ(text(rec, "NationalEmissionDueDate"), "2026-09-02");
  for (std::int64_t missing : {0, 999}) {
    jobOrder("V100000" + std::to_string(2 + missing % 7), {{"z_id", 100}, {"v_id", missing}});
    rec = fill("oVehicle");
    EXPECT_TRUE(rec->has("IdentityNotKnown")) << missing;
    EXPECT_FALSE(rec->has("VIN")) << missing;
    // Neither its user nor its owner can be had.
    EXPECT_FALSE(builder->ex_napln_objekt("OVEHICLEUSER", Value("cAozak"))) << missing;
    EXPECT_FALSE(builder->ex_napln_objekt("OVEHICLEOWNER", Value("cAozak"))) << missing;
    EXPECT_TRUE(job->cErrorMessage.empty()) << job->cErrorMessage;
  }
}

// The contact person of the vehicle's user.
TEST_F(Records, VehicleUserContact) {
  // In the consent data, 100's main contact is Marie; the customer card's own is Jan.
  auto& seznam = ds().area("cSeznamPrism");
  seznam.goTop();
  seznam.replace("z_hkoid", Value(1002));
  struct Case {
    const char* label;
    std::int64_t driver;  // v_ko_id
    std::int64_t contact; // k_id
    bool consentData;
    const char* firstName;
  };
  const Case cases[] = {
      {"the vehicle's driver", 1001, 1002, true, "Jan"},
      {"the orderer's contact on the job order", 0, 1001, true, "Jan"},
      {"the main contact of the consent data", 0, 0, true, "Marie"},
      {"without consent data: the card's own", 0, 0, false, "Jan"},
  };
  // Also within a run, where each use starts from the card as it was read.
  int n = 0;
  for (bool run : {false, true}) {
    if (run) builder->openRun();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (run ? " in a run" : ""));
      job->lSouhlasy = c.consentData;
      setVehicle(500, {{"v_ko_id", c.driver}});
      jobOrder("U" + std::to_string(1000000 + ++n), {{"z_id", 100}, {"k_id", c.contact}, {"v_id", 500}});
      auto rec = fill("oVehicleUser");
      EXPECT_EQ(text(rec, "FirstName"), c.firstName);
    }
  }
  builder->closeRun();
}

// Within a run each customer's card is read once: a change of the customer
// tables meanwhile shows in the next run.
TEST_F(Records, CustomerCardsAreReadOncePerRun) {
  customer(600, 20, 0, 5600, "");
  address(5600, 600, "Firma", "Ulice 1", "", "");
  builder->openRun();
  jobOrder("C2000001", {{"z_id", 600}});
  EXPECT_EQ(text(fill("oCustomer"), "Type"), "Nezařazení");
  group(600, 63, lead() + "Ostatní");
  jobOrder("C2000002", {{"z_id", 600}});
  EXPECT_EQ(text(fill("oCustomer"), "Type"), "Nezařazení") << "the card as the run read it";
  builder->closeRun();
  builder->openRun();
  jobOrder("C2000003", {{"z_id", 600}});
  EXPECT_EQ(text(fill("oCustomer"), "Type"), "Ostatní");
  builder->closeRun();
}

TEST_F(Records, VehicleUserIdentity) {
  jobOrder("U2000001", {{"z_id", 200}, {"v_id", 501}});
  auto rec = fill("oVehicleUser");
  EXPECT_TRUE(rec->has("IdentityWithheld")) << "the holder is not the orderer";
  EXPECT_EQ(rec->size(), 2u) << "the job order and the marker only";

  setVehicle(501, {{"v_z_id", 400}});  // no address
  jobOrder("U2000002", {{"z_id", 400}, {"v_id", 501}});
  rec = fill("oVehicleUser");
  EXPECT_TRUE(rec->has("IdentityNotKnown"));
  EXPECT_FALSE(rec->has("czak"));
}

TEST_F(Records, NamesTitlesAndContactsOfPersons) {
  channel(9, 1001, 10, "111 111 111");
  channel(10, 1001, 20, "fax");
  channel(11, 1001, 10, "222");
  channel(12, 1001, 10, "333 333");
  channel(13, 1001, 30, "");  // empty values are passed over
  jobOrder("P1000001", {{"z_id", 100}, {"v_id", 500}});
  setVehicle(500, {{"v_ko_id", 1001}});
  auto rec = fill("oVehicleUser");
  EXPECT_EQ(text(rec, "Name"), "Novák Jan, Ing., Ph.D.");
  EXPECT_EQ(text(rec, "Title"), "Ing., Ph.D.");
  EXPECT_EQ(text(rec, "LastName"), "Novák");
  EXPECT_EQ(text(rec, "DateOfBirth"), "1970-01-01");
  EXPECT_EQ(text(rec, "PrivatePhone"), "111111111");
  EXPECT_EQ(text(rec, "BusinessPhone"), "333333");
  EXPECT_EQ(text(rec, "MobilePhone"), "");
  EXPECT_EQ(text(rec, "Email"), "jan@novak.cz");
  EXPECT_EQ(lines(rec), (std::vector<std::string>{"Dlouhá 12", "Brno"}));

  auto owner = fill("oVehicleOwner");
  EXPECT_EQ(text(owner, "Name"), "Leasing Vltava, a.s.");
  EXPECT_EQ(text(owner, "Title"), "") << "a firm has no titles";
  EXPECT_EQ(text(owner, "BusinessPhone"), "+420224111111");
  EXPECT_EQ(text(owner, "PrivatePhone"), "224111222");
}

// The owner is the financing company while its contract runs (the run's
// date is 2026-03-10).
TEST_F(Records, VehicleOwnerByFinancing) {
  struct Case {
    int kind;
    Date from, to;
    bool owner;
  };
  const Case cases[] = {
      {1, day(2021, 5, 1), day(2026, 12, 31), true},
      {1, day(2021, 5, 1), day(2026, 3, 9), false},   // ended yesterday
      {1, day(2026, 3, 10), day(2026, 3, 10), true},  // both days count
      {1, day(2026, 3, 11), Date(), false},
      {1, Date(), Date(), true},
      {3, Date(), day(2026, 3, 10), true},
      {2, Date(), Date(), false},  // a loan
      {0, Date(), Date(), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    setVehicle(500, {{"v_l_typ", c.kind}, {"v_l_oddatum", c.from}, {"v_l_dodatum", c.to}});
    jobOrder("O" + std::to_string(1000000 + ++n), {{"z_id", 100}, {"v_id", 500}});
    auto rec = fill("oVehicleOwner");
    EXPECT_EQ(rec->has("SeeVehicleUser"), !c.owner) << n;
    if (c.owner) {
      EXPECT_EQ(text(rec, "LastName"), "Leasingová") << n;
    }
  }
  setVehicle(500, {{"v_l_typ", 1}, {"v_l_oddatum", Date()}, {"v_l_dodatum", Date()}, {"v_l_id", 400}});
  jobOrder("O2000001", {{"z_id", 100}, {"v_id", 500}});
  EXPECT_TRUE(fill("oVehicleOwner")->has("SeeVehicleUser")) << "a company without an address";
}

TEST_F(Records, InvoiceSummaryNeedsTheSubtotalsRow) {
  jobOrder("S1000101", {{"z_id", 100}});
  EXPECT_EQ(text(fill("oInvoiceSummary"), "SubtotalParts"), "328");
  jobOrder("S9999999", {{"z_id", 100}});
  EXPECT_FALSE(builder->ex_napln_objekt("OINVOICESUMMARY", Value("cAozak")));
  EXPECT_TRUE(job->cErrorMessage.empty());
}

TEST_F(Records, LabourRecordClasses) {
  struct Case {
    const char* invoiceType;
    int orderType;
    int group;
    const char* text;
    int category;
    const char* type;
    int mechanical, electrical, bodyShop;
  };
  categories({{"cElektrikarskeKategorie", 1}, {"cKarosLakKategorie", 6}});
  const Case cases[] = {
      {"WorkshopWarranty", 2, 0, "Oprava", 1, "W", 1, 1, 0},
      {"BodyshopWarranty", 2, 0, "Oprava", 1, "R", 0, 0, 1},
      {"WorkshopCash", 1, 0, "Servisní proHlídka", 2, "S", 0, 1, 0},
      {"WorkshopCash", 1, 1000072, "Olej", 3, "S", 0, 0, 1},
      {"WorkshopCash", 1, 0, "Olej", 6, "R", 0, 0, 1},
      {"WorkshopCash", 1, 0, "Olej", 9, "R", 0, 0, 0},
      {"", 1, 0, "prohlídka", 4, "S", 0, 0, 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string czak = "L" + std::to_string(1000000 + ++n);
    jobOrder(czak, {{"z_id", 100}, {"tzk_tzk", c.orderType}, {"InvoiceType", c.invoiceType}});
    position({{"id", 200 + n}, {"czak_skut", czak}, {"bkods", c.category}, {"skupina", c.group}, {"bpol", "K"},
              {"btext1", c.text}, {"bskut", -2.5}, {"cena", money(10)}});
    auto& pos = ds().area("cAopozice");
    pos.goBottom();
    auto aliases = db::Bag::make();
    aliases->set("cAliasAopozice", "cAopozice").set("cAliasAozak", "cAozak");
    ASSERT_TRUE(builder->ex_napln_objekt("oLabourRecord", Value(aliases))) << job->cErrorMessage;
    auto rec = builder->oLabourRecord;
    EXPECT_EQ(text(rec, "type"), c.type) << n;
    EXPECT_EQ(text(rec, "IsMechanical"), std::to_string(c.mechanical)) << n;
    EXPECT_EQ(text(rec, "IsElectrical"), std::to_string(c.electrical)) << n;
    EXPECT_EQ(text(rec, "IsBodyShop"), std::to_string(c.bodyShop)) << n;
    EXPECT_EQ(text(rec, "Quantity"), "2.5") << n;
  }
}

}  // namespace
}  // namespace reports::prism::testing
