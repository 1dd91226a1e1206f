// The warranty splits of a labour position and of an issued line: the
// check, the resolution of elements to slots, the creation of derived job
// orders, the prices of the shares, the VAT type, the commit and discard.
#include "joborder/items/warranty_split.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "host/db/text.h"
#include "host/schema/joborder_items.h"
#include "host/testing/child_runs.h"
#include "joborder/create/creation_fixture.h"
#include "joborder/items/classes.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;

namespace {

// What the discount engine answers the split's questions.
struct EngineAnswers {
  discount::LabourPtr labour;          // null: no labour discount object
  double price = -1;                   // the issue price
  discount::MaterialPtr material;      // null: no material discount object
  int calls = 0;                       // questions asked
  bool unavailable = false;            // the engine cannot be made
  std::vector<std::string> priceVariants;
};

// Stands in for the discount engine and answers from the shared EngineAnswers, so a test can
// change the answers while the split creates a new engine for each share.
class SplitEngine : public discount::zak_slevy {
 public:
  explicit SplitEngine(std::shared_ptr<EngineAnswers> a) : a_(std::move(a)) {}
  discount::LabourPtr _poz_zjistit_slevu(const Value&, const Value&) override {
    ++a_->calls;
    return a_->labour;
  }
  db::Money _mat_zjistit_cenu(const Value& tcVar, const Value&, const Value&, const Value&, const Value&) override {
    ++a_->calls;
    // Keeps the variant of each price question, which lets a test count the questions and see that
    // only the two leading characters of the number were passed.
    a_->priceVariants.push_back(tcVar.text());
    return db::Money::fromDouble(a_->price);
  }
  discount::MaterialPtr _mat_zjistit_slevu(const Value&, const Value&, const Value&, const Value&, const Value&,
                                           const Value&, const Value&) override {
    return a_->material;
  }

 private:
  std::shared_ptr<EngineAnswers> a_;
};

using Fields = std::vector<std::pair<std::string, Value>>;
using Element = Fields;

// A parent PD000001 with six slots: 1 open RE000001, 2 closed RE000002,
// 3 ended IN000003, 4 empty (offers GA), 5 GA000009 without a header,
// 6 empty (offers GA too). Rows (a position and an issued line of the same
// id) stand on it and on further job orders.
class WarrantySplitTest : public CreationFixture {
 protected:
  void registerClasses(host::ClassRegistry& r) override {
    CreationFixture::registerClasses(r);
    registerItemClasses(r);
    // The factory holds the same object as the fixture's answers. Tests must change its contents
    // and not replace the pointer, or the engines would go on using the old one.
    r.add(discount::kEngineClass, discount::kEngineLibrary, [a = answers]() -> db::ObjectPtr {
      // A null here is what newEngine hands on when the class cannot be created.
      if (a->unavailable) return nullptr;
      return std::make_shared<SplitEngine>(a);
    });
  }
  void SetUp() override {
    CreationFixture::SetUp();
    for (const char* v : {"RE", "IN", "GA"}) variant(v);
    // vzk_dan 1 makes each job order of this variant untaxed, which the VAT test needs for one of
    // its targets.
    variant("UN", {{"vzk_dan", 1}});
    // The odvoz_ fields say which variant may be created in which slot. nep_nedan 1 leaves orders
    // of kind "N" untaxed, which matters for PD000005 only.
    variant("PD", {{"odvoz_1", "RE"}, {"odvoz_2", "RE"}, {"odvoz_3", "IN"}, {"odvoz_4", "GA"}, {"odvoz_5", "GA"},
                   {"odvoz_6", "GA"}, {"nep_nedan", 1}});
    header("PD000001", {{"czak1", "RE000001"}, {"czak2", "RE000002"}, {"czak3", "IN000003"}, {"czak5", "GA000009"},
                        {"aprivez", "Karel Doležal"}, {"atachom", "48210"}});
    header("RE000001", {{"czakr", "PD000001"}});
    // adatfa is what makes a job order count as closed in these tests, and adatuk in the next
    // header as ended.
    header("RE000002", {{"czakr", "PD000001"}, {"adatfa", db::Date::ymd(2026, 11, 2)}});
    header("IN000003", {{"czakr", "PD000001"}, {"adatuk", db::Date::ymd(2026, 11, 3)}});
    header("UN000001");
    // No variant QQ is set up, so a row on this job order fails at the lookup of its own variant.
    header("QQ000001");
    // The derived order XY000001 has a header but no variant XY, which brings the failure to the
    // lookup for a derived job order.
    header("PD000002", {{"czak1", "XY000001"}});
    header("XY000001");
    // A closed own job order with an open derived one: a split is refused here unless the own
    // share stays the same.
    header("PD000003", {{"czak1", "RE000005"}, {"adatfa", db::Date::ymd(2026, 11, 5)}});
    header("RE000005");
    header("PD000004", {{"adatuk", db::Date::ymd(2026, 11, 6)}});
    // Kind "N" on variant PD is untaxed. Its slots hold one taxable and one untaxed derived order,
    // for the cases of the VAT type.
    header("PD000005", {{"czak1", "RE000001"}, {"czak2", "UN000001"}, {"atypz", "N"}});
    row(1, "PD000001");
    // A share on the closed job order of slot 2. Requests that would change or drop it must be
    // refused.
    row(2, "PD000001", {{"kulc2", 0.2}, {"kulcc", 0.8}});
    row(3, "ZZ000001");
    // ZZ000001 has no header, so the row stands on a job order that does not exist.
    row(4, "RE000001");
    row(5, "QQ000001");
    row(6, "PD000002");
    row(7, "PD000003");
    row(8, "PD000004");
    row(9, "PD000001", {{"kulc3", 0.1}, {"kulcc", 0.9}});
    // A third as six decimals store it, to be compared with a request of 100 / 3 percent.
    row(10, "PD000003", {{"kulc1", 0.333333}, {"kulcc", 0.666667}});
    // Category 95 with its own rate of 500 and a time of 1, so the element's rate must have no
    // effect.
    row(11, "PD000001", {{"bkods", 95}, {"bhodc", money(500)}, {"bskut", 1.0}});
    row(12, "PD000005", {{"typdph", 4}});
    // The prices on slot 2 differ from what any new pricing would give, so a test can see that a
    // frozen share was left alone.
    row(13, "PD000001", {{"kulc2", 0.2}, {"kulcc", 0.8}, {"bhod2", money(700)}, {"bscn2", money(1400)},
                         {"socena2", money(90)}});
    // The trailing spaces show that the refusal text trims the code and the name.
    row(14, "PD000001", {{"skod", 28}, {"sjkpov", "BRZD-77  "}, {"snazev", "Destičky  "}});
    row(15, "PD000001");
  }
  // A position and an issued line of one id on a job order.
  void row(std::int64_t id, const std::string& czak, Fields fields = {}) {
    // The defaults give a time of 2 and the whole share on the own job order.
    Fields position = {{"id", id}, {"czak", czak}, {"bpol", "P" + std::to_string(id)}, {"btext1", "Výměna oleje"},
                    {"bkods", 3}, {"bskut", 2.0}, {"bhodc", money(1000)}, {"kulcc", 1.0}};
    Fields line = {{"id", id}, {"czak", czak}, {"sjkpov", "OLEJ-5W30"}, {"snazev", "Motorový olej"},
                {"sklad_id", 4}, {"scena", money(100)}, {"socena", money(200)}, {"socena1", money(150)},
                {"kulcc", 1.0}, {"skod", 22}};
    // The first letter of a field name decides where it goes: "s" only to the material line, "b"
    // only to the position, others such as kulc2 or typdph to both. They follow the defaults and
    // are set in order, so a repeated name overrides its default.
    for (const auto& f : fields) {
      const std::string name = db::lowerName(f.first);
      const bool material = name.rfind("s", 0) == 0;
      const bool labour = name.rfind("b", 0) == 0;
      if (!material) position.push_back(f);
      if (!labour) line.push_back(f);
    }
    append(host::schema::kAopozice, position);
    append(host::schema::kSkarty, line);
  }
  void append(std::string_view path, const Fields& fields) {
    // Opened under an alias of its own, unselected, and closed again, so the aliases used by the
    // split are not left open by the setup.
    auto& wa = ds().use(path, "_fixture", {.select = false});
    auto r = wa.blankBag();
    for (const auto& [n, v] : fields) r->set(n, v);
    wa.append(*r);
    ds().close("_fixture");
  }
  static db::Value money(double v) { return Value(db::Money::fromDouble(v)); }
  static db::CollectionPtr request(const std::vector<Element>& elements) {
    auto c = db::Collection::make();
    for (const auto& e : elements) {
      auto b = db::Bag::make();
      for (const auto& [n, v] : e) b->set(n, v);
      c->add(Value(b));
    }
    return c;
  }
  // Reads what is stored, whereas buffered below reads the caller's buffer. Comparing the two
  // shows whether a change has been committed.
  db::Value storedPosition(std::int64_t id, std::string_view field) {
    return storedValue(host::schema::kAopozice, "id", Value(id), field);
  }
  db::Value storedHeader(const std::string& czak, std::string_view field) {
    return storedValue(host::schema::kAozak, "czak", Value(czak), field);
  }
  // The row as the split left it in the caller's buffer.
  db::Value buffered(const char* alias, std::int64_t id, const char* field) {
    auto& wa = ds().area(alias);
    EXPECT_TRUE(wa.seek(Value(id), "ID"));
    return wa.get(field);
  }
  // Adds up both split tables and the creation's tables, so 0 means that nothing at all is left
  // waiting.
  int pendingAll() { return pending("aopozice") + pending("skarty") + pendingOfCreation(); }

  // Created with the fixture, before SetUp registers the factory that captures it.
  std::shared_ptr<EngineAnswers> answers = std::make_shared<EngineAnswers>();
};

const Value kNoValue;

// Every refusal of the check, for both classes, with each class's texts.
TEST_F(WarrantySplitTest, TheCheckRefusesInItsOrderWithEachClasssTexts) {
  // One element more than there are slots. All are valid by themselves and add up to 7 percent, so
  // only their number can be the reason for the refusal.
  auto seven = std::vector<Element>(7, Element{{"czak", "RE000001"}, {"nProc", 1}});
  struct Case {
    const char* name;
    Value id;
    // A function and not a value, because the split writes into the elements it gets. Each class
    // therefore starts from a fresh request.
    std::function<Value()> req;
    std::string position, material;  // material empty: the same text
  };
  auto els = [](std::vector<Element> e) { return [e] { return Value(request(e)); }; };
  const std::string slotEndedTail =
      " je rozdělena mezi zakázky, z nichž některá je již ukončená a na ukončených zakázkách není povoleno provádět "
      "operace";
  // The leading numbers follow the order of the checks, and a case is built so that the checks
  // before its own pass. Case 3 uses an ID without a row to show that the count is tested before
  // the lookup. In case 18 the percents add up to 60 + 50 = 110. In case 20 the variant RE could
  // be created, but the own job order is ended and its share would fall from 100 to 50 percent.
  const std::vector<Case> cases = {
      {"1 id not a number", Value("1"), els({}), "Nesprávně předaný parametr ID - očekává se numerická hodnota", ""},
      {"2 request not a collection", Value(1), [] { return Value("RE"); },
       "Nesprávně předaný parametr oKulance - očekává se objekt typu kolekce", ""},
      {"3 seven elements before the lookup", Value(999), els(seven),
       "Nekorektní paramentr oKulance - požadovaný počet odvozených zakázek je větší než šest", ""},
      {"4 no such row", Value(999), els({}), "Pozice s předaným identifikátorem neexistuje",
       "Položka s předaným identifikátorem neexistuje"},
      {"6 no header", Value(3), els({}), "Pozice je vykázána na neexistující zakázku",
       "Položka je vydána na neexistující zakázku"},
      {"7 on a derived job order", Value(4), els({}),
       "Pozice je vykázaná na odvozenou zakázku, nelze ji kulančně rozdělit",
       "Položka je vydaná na odvozenou zakázku, nelze ji kulančně rozdělit"},
      {"8 own variant missing", Value(5), els({}), "Nepodařilo se načíst nastavení varianty zakázky", ""},
      {"9 czak not text", Value(1), els({{{"czak", 5}, {"nProc", 10}}}),
       "Nesprávně naplněný parametr oKulance - vlastnost .czak musí být u všech elementů znaková", ""},
      {"9 czak missing", Value(1), els({{{"nProc", 10}}}),
       "Nesprávně naplněný parametr oKulance - vlastnost .czak musí být u všech elementů znaková", ""},
      {"10 czak of three", Value(1), els({{{"czak", " ABC "}, {"nProc", 10}}}),
       "Nesprávně naplněný parametr oKulance - číslo zakázky (.czak) je u některého elementu neplatné", ""},
      {"11 percent over 100", Value(1), els({{{"czak", "RE000001"}, {"nProc", 101}}}),
       "Nesprávně naplněný parametr oKulance - kulanční procento (.nProc) je u některého elementu neplatné", ""},
      {"11 percent not a number", Value(1), els({{{"czak", "RE000001"}, {"nProc", "10"}}}),
       "Nesprávně naplněný parametr oKulance - kulanční procento (.nProc) je u některého elementu neplatné", ""},
      {"12 number without a header", Value(1), els({{{"czak", "GA000009"}, {"nProc", 10}}}),
       "Odvozená zakázka GA000009 v pracovní databázi neexistuje", ""},
      {"13 derived variant missing", Value(6), els({{{"czak", "XY000001"}, {"nProc", 10}}}),
       "Nepodařilo se načíst nastavení varianty zakázky", ""},
      {"14 closed by number, share changes", Value(1), els({{{"czak", "RE000002"}, {"nProc", 50}}}),
       "Odvozená zakázka RE000002 je již uzavřená nebo ukončená", ""},
      {"15 not a derived job order", Value(1), els({{{"czak", "QQ000001"}, {"nProc", 10}}}),
       "Zakázka QQ000001 není odvozenou zakázkou", ""},
      {"16 variant in a closed slot", Value(1), els({{{"czak", "RE"}, {"nProc", 10}, {"iTypOdvoz", 2}}}),
       "Na odvozené zakázce s variantou RE již nelze provádět změny v operacích.", ""},
      {"16 variant of an ended job order", Value(1), els({{{"czak", "IN"}, {"nProc", 10}}}),
       "Na odvozené zakázce s variantou IN již nelze provádět změny v operacích.", ""},
      {"16 the given slot holds a number without a header", Value(1),
       els({{{"czak", "GA"}, {"nProc", 10}, {"iTypOdvoz", 5}}}),
       "Na odvozené zakázce s variantou GA již nelze provádět změny v operacích.", ""},
      {"17 variant offered by no slot", Value(1), els({{{"czak", "SD"}, {"nProc", 10}}}),
       "Není povolena tvorba odvozené zakázky s variantou SD", ""},
      {"17 the given slot offers another variant", Value(1), els({{{"czak", "GA"}, {"nProc", 10}, {"iTypOdvoz", 1}}}),
       "Není povolena tvorba odvozené zakázky s variantou GA", ""},
      {"18 over 100", Value(1), els({{{"czak", "RE000001"}, {"nProc", 60}}, {{"czak", "GA"}, {"nProc", 50}}}),
       "Součet procent kulančního rozdělení je větší než 100", ""},
      {"19 own job order closed", Value(7), els({{{"czak", "RE000005"}, {"nProc", 50}}}),
       "Zakázka s uvedenou pozicí je již uzavřená", "Zakázka s uvedenou položkou je již uzavřená"},
      {"20 own job order ended", Value(8), els({{{"czak", "RE"}, {"nProc", 50}}}),
       "Zakázka s uvedenou pozicí je již ukončená a na ukončených zakázkách není povoleno provádět operace",
       "Zakázka s uvedenou položkou je již ukončená a na ukončených zakázkách není povoleno provádět operace"},
      {"21 a closed slot's share would drop", Value(2), els({{{"czak", "RE000001"}, {"nProc", 20}}}),
       "Pozice P2 Výměna oleje je rozdělena mezi zakázky, z nichž některá je již uzavřená",
       "Položka OLEJ-5W30 Motorový olej je rozdělena mezi zakázky, z nichž některá je již uzavřená\r\n"
       "Tato položka nebude převedena"},
      {"21 by number without its slot", Value(2), els({{{"czak", "RE000002"}, {"nProc", 20}}}),
       "Pozice P2 Výměna oleje je rozdělena mezi zakázky, z nichž některá je již uzavřená",
       "Položka OLEJ-5W30 Motorový olej je rozdělena mezi zakázky, z nichž některá je již uzavřená\r\n"
       "Tato položka nebude převedena"},
      {"22 an ended slot's share would drop", Value(9), els({}), "Pozice P9 Výměna oleje" + slotEndedTail,
       "Položka OLEJ-5W30 Motorový olej" + slotEndedTail + "\r\nTato položka nebude převedena"},
  };
  for (bool material : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(material ? "material: " : "position: ") + c.name);
      std::shared_ptr<WarrantySplit> split;
      if (material) split = std::make_shared<kulancni_rozdeleni_materialu>();
      else split = std::make_shared<kulancni_rozdeleni_pozice>();
      ASSERT_TRUE(split->lInitialized) << split->cErrorMessage;
      // A refusal gives -2, in contrast to the -1 of a failed creation or an exception.
      EXPECT_EQ(split->_write(c.id, c.req()), -2);
      // An empty material text stands for a message that both classes share.
      EXPECT_EQ(split->cErrorMessage, material && !c.material.empty() ? c.material : c.position);
      EXPECT_EQ(split->iUncommittedItems, 0);
      // Creation runs only after the whole check, so a refusal leaves no new header behind.
      EXPECT_EQ(pending("aozak"), 0);
    }
  }
  EXPECT_TRUE(errors().empty());
  // Pricing comes last, so a refused request never gets as far as the engine.
  EXPECT_EQ(answers->calls, 0);
}

// Row 14 carries code 28. The same request is refused with bit 16 set in z_flags2 and passes with
// 0, which shows that the setting and not the code alone decides.
TEST_F(WarrantySplitTest, ALineIssuedIntoMinusIsRefusedOnlyWhileTheWorkshopForbidsIt) {
  // The setting is changed through a separate alias, so that the split reads it from the table as
  // it would any stored setting.
  auto& settings = ds().use(host::schema::kWorkshopSettings, "_s", {.select = false});
  for (int flags : {16, 0}) {
    SCOPED_TRACE(flags);
    settings.goTop();
    settings.replace("z_flags2", Value(flags));
    kulancni_rozdeleni_materialu split;
    // A given unit price keeps the engine out of this test.
    const int rc = split._write(Value(14), Value(request({{{"czak", "RE000001"}, {"nProc", 50}, {"yCenaMJ", 10.0}}})));
    if (flags) {
      EXPECT_EQ(rc, -2);
      EXPECT_EQ(split.cErrorMessage,
                "Položka BRZD-77  (Destičky)\r\nbyla vydána do mínusu a takové položky je zakázáno převádět.");
    } else {
      EXPECT_EQ(rc, 1) << split.cErrorMessage;
    }
    // Drops the split row, so nothing is pending when the next value of the setting is tried.
    split.revert();
  }
  ds().close("_s");
}

// Elements that pass: how each resolves, what it creates and what the
// position's row then holds.
TEST_F(WarrantySplitTest, ElementsResolveToSlotsAndPositionsArePriced) {
  struct Case {
    const char* name;
    std::int64_t id;
    std::vector<Element> elements;
    discount::LabourPtr labour;
    // Expected contents of the request after the call: the full number in czak and the slot as
    // text in cOdvoz.
    std::vector<std::string> czak, slot;  // per element after the call
    std::map<std::string, double> fields; // of the buffered row
    // Left null when the case makes no claim about the rate in the element.
    Value ySazba = {};                    // of the first element after the call
  };
  // Kind 1 with a rate of 1100 and kind 2 with 10 percent, the two labour answers that priceShare
  // reacts to.
  auto special = discount::labourRow(3, 1, db::Money::fromDouble(1100));
  auto percent = discount::labourRow(3, 2, {}, 10);
  // The standard row has a time of 2, so a rate of 900 gives 1800, and 10 percent off gives 1620.
  // Row 11 has category 95: its own 500 × 1 is used, and 10 percent off gives 450. Two elements on
  // slot 1 leave the later 0.3, with 0.7 for the own order. On row 13 the closed order keeps 700
  // and 1400 although both a rate and a special rate are offered. On row 10 the own order is
  // closed, and a third still passes because it rounds to the stored share.
  const std::vector<Case> cases = {
      {"by number with a rate", 1, {{{"czak", " RE000001 "}, {"nProc", 50}, {"ySazba", 900.0}}}, nullptr,
       {"RE000001"}, {"1"}, {{"kulc1", 0.5}, {"kulcc", 0.5}, {"bhod1", 900}, {"bscn1", 1800}, {"bkcn1", 1800}}},
      {"by variant, first open slot", 1, {{{"czak", "RE"}, {"nProc", 30}, {"ySazba", money(800)}}}, nullptr,
       {"RE000001"}, {"1"}, {{"kulc1", 0.3}, {"kulcc", 0.7}, {"bhod1", 800}}},
      {"by variant, a new job order in the first free slot", 1, {{{"czak", "GA"}, {"nProc", 40}}}, nullptr,
       {"GA000001"}, {"4"}, {{"kulc4", 0.4}, {"kulcc", 0.6}, {"bhod4", 0}}},
      {"by variant into the given slot", 1, {{{"czak", "GA"}, {"nProc", 40}, {"iTypOdvoz", 6}}}, nullptr,
       {"GA000001"}, {"6"}, {{"kulc6", 0.4}, {"kulc4", 0}, {"kulcc", 0.6}}},
      {"0 % still creates and prices", 1, {{{"czak", "GA"}, {"nProc", 0}, {"ySazba", 600.0}}}, nullptr, {"GA000001"},
       {"4"}, {{"kulc4", 0}, {"kulcc", 1}, {"bhod4", 600}, {"bscn4", 1200}}},
      {"two elements in one slot: the later percent", 1,
       {{{"czak", "RE000001"}, {"nProc", 20}}, {{"czak", "RE"}, {"nProc", 30}}}, nullptr, {"RE000001", "RE000001"},
       {"1", "1"}, {{"kulc1", 0.3}, {"kulcc", 0.7}}},
      {"category 90 and above at the own rate", 11, {{{"czak", "RE000001"}, {"nProc", 50}, {"ySazba", 900.0}}},
       percent, {"RE000001"}, {"1"}, {{"bhod1", 500}, {"bscn1", 500}, {"bslev1", 10}, {"bkcn1", 450}}},
      {"a special rate over the element's", 1, {{{"czak", "RE000001"}, {"nProc", 50}, {"ySazba", 900.0}}}, special,
       {"RE000001"}, {"1"}, {{"bhod1", 1100}, {"bscn1", 2200}, {"bkcn1", 2200}}, Value(db::Money::fromDouble(1100))},
      {"a percent", 1, {{{"czak", "RE000001"}, {"nProc", 50}, {"ySazba", 900.0}}}, percent, {"RE000001"}, {"1"},
       {{"bslev1", 10}, {"bkcn1", 1620}}},
      {"the closed job order of its slot keeps its share and prices", 13,
       {{{"czak", "RE000002"}, {"nProc", 20}, {"iTypOdvoz", 2}, {"ySazba", 900.0}}}, special, {"RE000002"}, {"2"},
       {{"kulc2", 0.2}, {"kulcc", 0.8}, {"bhod2", 700}, {"bscn2", 1400}}},
      {"a third counts as unchanged on a closed own job order", 10,
       {{{"czak", "RE000005"}, {"nProc", 100.0 / 3}}}, nullptr, {"RE000005"}, {"1"}, {{"kulc1", 0.333333}}},
      {"an empty request undoes the split", 1, {}, nullptr, {}, {}, {{"kulcc", 1}, {"kulc1", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes effect at once, since each engine reads the shared answers when it is asked.
    answers->labour = c.labour;
    kulancni_rozdeleni_pozice split;
    auto req = request(c.elements);
    ASSERT_EQ(split._write(Value(c.id), Value(req)), 1) << split.cErrorMessage;
    EXPECT_EQ(split.iUncommittedItems, 1);
    for (std::size_t i = 0; i < c.czak.size(); ++i) {
      // The caller's own collection is read back here, as the split reports the results in its
      // elements.
      auto e = req->item(i + 1).as<db::Bag>();
      EXPECT_EQ(e->get("czak").text(), c.czak[i]);
      EXPECT_EQ(e->get("cOdvoz").text(), c.slot[i]);
    }
    if (!c.ySazba.isNull()) {
      EXPECT_EQ(req->item(1).as<db::Bag>()->get("ySazba"), c.ySazba);
    }
    for (const auto& [field, value] : c.fields)
      EXPECT_NEAR(buffered("aopozice", c.id, field.c_str()).number(), value, 1e-6) << field;
    // Discards the new job order too, so that the next case can again expect the number GA000001.
    split.revert();
    EXPECT_EQ(pendingAll(), 0);
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(WarrantySplitTest, IssuedLinesArePricedFromTheGivenPriceOrTheEngine) {
  struct Case {
    const char* name;
    Value yCenaMJ;
    // A negative value means that the engine has no issue price, while 0 is an answer that leads
    // to the line's own price.
    double price;
    discount::MaterialPtr material;
    double socena, skcena, sslev;
    // How often the issue price is asked for; it is 0 when the request brings its own price.
    int engines;
  };
  using discount::materialDiscount;
  // The slot already has 10 percent discount, so 250 becomes 225 and 150 becomes 135. Kind 3
  // replaces the discount with 20, giving 200. Kind 5 takes 100 × 1.2 = 120, then 108. Kind 6 with
  // issue price 300 takes 100 + 200 × 0.5 = 200, then 180. Without an issue price the normal price
  // is 200, so it takes 100 + 100 × 0.5 = 150, then 135.
  const std::vector<Case> cases = {
      {"the given price with the present discount", Value(300.0), 250, nullptr, 300, 270, 10, 0},
      {"the issue price", Value(0.0), 250, nullptr, 250, 225, 10, 1},
      {"an issue price of 0: the line's own price", {}, 0, nullptr, 200, 180, 10, 1},
      {"no issue price: the share's present price", {}, -1, nullptr, 150, 135, 10, 1},
      {"kind 3 sets the discount", {}, 250, materialDiscount(3, 20), 250, 200, 20, 1},
      {"kind 5 a margin on the cost price", {}, 250, materialDiscount(5, 20), 120, 108, 10, 1},
      {"kind 6 a share of the margin", {}, 300, materialDiscount(6, 50), 200, 180, 10, 1},
      {"kind 6 without an issue price: the line's own price is normal", {}, -1, materialDiscount(6, 50), 150, 135,
       10, 1},
  };
  // Stores the 10 percent discount before the first split, so that it is already part of the row
  // each case reads.
  auto& lines = ds().use(host::schema::kSkarty, "_l", {.select = false});
  lines.locate([&] { return lines.get("id") == Value(1); });
  lines.replace("sslev1", Value(10.0));
  ds().close("_l");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    *answers = {};
    answers->price = c.price;
    answers->material = c.material;
    kulancni_rozdeleni_materialu split;
    Element e = {{"czak", "RE000001"}, {"nProc", 50}};
    // A null leaves the property out altogether, which differs from giving a price of 0.
    if (!c.yCenaMJ.isNull()) e.push_back({"yCenaMJ", c.yCenaMJ});
    auto req = request({e});
    ASSERT_EQ(split._write(Value(1), Value(req)), 1) << split.cErrorMessage;
    EXPECT_NEAR(buffered("skarty", 1, "socena1").number(), c.socena, 1e-4);
    EXPECT_NEAR(buffered("skarty", 1, "skcena1").number(), c.skcena, 1e-4);
    EXPECT_NEAR(buffered("skarty", 1, "sslev1").number(), c.sslev, 1e-6);
    EXPECT_NEAR(buffered("skarty", 1, "kulc1").number(), 0.5, 1e-9);
    // One question for each share that is priced through the engine, and none for a given price.
    EXPECT_EQ(answers->priceVariants.size(), static_cast<std::size_t>(c.engines));
    if (c.engines) {
      EXPECT_EQ(answers->priceVariants.front(), "RE");
    }
    // Unlike ySazba of a position, the element's price is not overwritten with the one found.
    EXPECT_EQ(req->item(1).as<db::Bag>()->getOr("yCenaMJ", Value()), c.yCenaMJ.isNull() ? Value() : c.yCenaMJ);
    split.revert();
  }
}

// Without a discount engine a position's share keeps the element's rate,
// and an issued line's share cannot be priced: the call fails.
TEST_F(WarrantySplitTest, WithoutAnEngineAPositionIsSplitAndALineFails) {
  // The factory now returns null, which newEngine passes on without raising an error.
  answers->unavailable = true;
  kulancni_rozdeleni_pozice position;
  ASSERT_EQ(position._write(Value(1), Value(request({{{"czak", "RE000001"}, {"nProc", 50}, {"ySazba", 900.0}}}))), 1)
      << position.cErrorMessage;
  // The rate comes from the element alone.
  EXPECT_NEAR(buffered("aopozice", 1, "bhod1").number(), 900, 1e-9);
  EXPECT_TRUE(errors().empty());
  kulancni_rozdeleni_materialu line;
  // The missing engine raises an exception in the pricing step, so the result is -1 and not the -2
  // of a refusal.
  EXPECT_EQ(line._write(Value(1), Value(request({{{"czak", "RE000001"}, {"nProc", 50}}}))), -1);
  // The exception's own text follows a general prefix, so the two are looked for separately.
  EXPECT_EQ(line.cErrorMessage.rfind("Došlo ke konfliktu:", 0), 0u) << line.cErrorMessage;
  EXPECT_NE(line.cErrorMessage.find("Nepodařilo se vytvořit objekt zak_slevy"), std::string::npos);
  // The counter rises only after the row has reached the buffer, which did not happen here.
  EXPECT_EQ(line.iUncommittedItems, 0);
}

// Type 4 on an untaxed job order (settled internally, its variant leaves
// those untaxed) becomes 1 only when everything goes to taxable job orders.
TEST_F(WarrantySplitTest, TheVatTypeOfAnUntaxedJobOrderTurnsOnlyWhenAllGoesToTaxableOnes) {
  struct Case {
    const char* name;
    std::vector<Element> elements;
    int typdph;
  };
  // Row 12 has VAT type 4 and its job order is untaxed. In the second case GA does not exist
  // during the check, so its taxability is judged only after the creation. In the third, half
  // stays on the untaxed order; in the last, variant UN is untaxed. Either one is enough to keep
  // type 4.
  const std::vector<Case> cases = {
      {"all to a taxable one", {{{"czak", "RE000001"}, {"nProc", 100}}}, 1},
      {"to a taxable one and a new one", {{{"czak", "RE"}, {"nProc", 60}}, {{"czak", "GA"}, {"nProc", 40}}}, 1},
      {"a part stays", {{{"czak", "RE000001"}, {"nProc", 50}}}, 4},
      {"one of them untaxed", {{{"czak", "RE000001"}, {"nProc", 50}}, {{"czak", "UN000001"}, {"nProc", 50}}}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kulancni_rozdeleni_pozice split;
    ASSERT_EQ(split._write(Value(12), Value(request(c.elements))), 1) << split.cErrorMessage;
    EXPECT_EQ(buffered("aopozice", 12, "typdph").integer(), c.typdph);
    // The public flag must agree with what was written to the row.
    EXPECT_EQ(split.lZmenaTypuDPH, c.typdph == 1);
    split.revert();
  }
}

// One object handles two rows of the same parent before a single _save, so the second check has to
// see the slot that the first call filled in the buffer.
TEST_F(WarrantySplitTest, TwoPositionsAndTheirNewJobOrdersAreCommittedTogether) {
  kulancni_rozdeleni_pozice split;
  auto first = request({{{"czak", "GA"}, {"nProc", 40}, {"ySazba", 900.0}}});
  ASSERT_EQ(split._write(Value(1), Value(first)), 1) << split.cErrorMessage;
  // The first element asks for slot 6 and gets a new job order. The second gives no slot and so
  // meets the GA order now standing in slot 4.
  auto second = request({{{"czak", "GA"}, {"nProc", 30}, {"iTypOdvoz", 6}}, {{"czak", "GA"}, {"nProc", 10}}});
  ASSERT_EQ(split._write(Value(15), Value(second)), 1) << split.cErrorMessage;
  const std::string a = first->item(1).as<db::Bag>()->get("czak").text();
  const std::string b = second->item(1).as<db::Bag>()->get("czak").text();
  EXPECT_NE(a, b);
  // The job order created for the first position is found again by variant.
  EXPECT_EQ(second->item(2).as<db::Bag>()->get("czak").text(), a);
  EXPECT_EQ(split.iUncommittedItems, 2);
  // The new header is only buffered so far; a lookup in the stored table must not find it.
  EXPECT_TRUE(storedHeader(a, "czak").isNull());
  ASSERT_EQ(split._save(Value(true)), 1) << split.cErrorMessage;
  EXPECT_EQ(split.iUncommittedItems, 0);
  EXPECT_EQ(pendingAll(), 0);
  // The parent's slots are stored together with the new headers, and czakr points back from the
  // new header to the parent.
  EXPECT_EQ(storedHeader("PD000001", "czak4").text(), a);
  EXPECT_EQ(storedHeader("PD000001", "czak6").text(), b);
  EXPECT_EQ(storedHeader(a, "czakr").text(), "PD000001");
  EXPECT_EQ(storedHeader(a, "aprivez").text().rfind("Karel Doležal", 0), 0u);
  // The given slot travels through the creation request into the new header.
  EXPECT_EQ(storedHeader(b, "atypr").text(), "6");
  EXPECT_NEAR(storedPosition(1, "kulc4").number(), 0.4, 1e-9);
  EXPECT_NEAR(storedPosition(1, "bhod4").number(), 900, 1e-9);
  // The shares follow the slots and not the order of the elements: 10 percent on slot 4 and 30
  // percent on slot 6.
  EXPECT_NEAR(storedPosition(15, "kulc4").number(), 0.1, 1e-9);
  EXPECT_NEAR(storedPosition(15, "kulc6").number(), 0.3, 1e-9);
  // Released after the commit: nothing committed is touched.
}

TEST_F(WarrantySplitTest, AFailedCreationReportsTheLastFailureAndRevertLeavesNothing) {
  kulancni_rozdeleni_pozice split;
  // Both ask for a new GA job order in the first free slot: creation refuses the second.
  auto req = request({{{"czak", "GA"}, {"nProc", 10}}, {{"czak", "GA"}, {"nProc", 20}}});
  // The first creation succeeds and stays pending while the second is refused, so the whole call
  // fails.
  EXPECT_EQ(split._write(Value(1), Value(req)), -1);
  EXPECT_EQ(split.cErrorMessage,
            "Neúspěšná tvorba odvozené zakázky - Rodičovská zakázka již má odvozenou zakázku požadované varianty");
  // A failed _write cannot be committed: the call discards everything, the first new job order
  // included, and explains itself with a text of its own.
  EXPECT_EQ(split._save(Value(true)), -2);
  EXPECT_EQ(split.cErrorMessage,
            "Předchozí zápis do bufferů neproběhl úspěšně, související změny v datech nelze akceptovat");
  EXPECT_EQ(pendingAll(), 0);
  EXPECT_TRUE(storedHeader("PD000001", "czak4").empty());

  // The same object can be used again after the failure, and the slot is free once more.
  ASSERT_EQ(split._write(Value(1), Value(request({{{"czak", "GA"}, {"nProc", 10}}}))), 1) << split.cErrorMessage;
  EXPECT_GT(pendingAll(), 0);
  // First the direct way to discard, then the same through _save(false) below. Both must leave the
  // buffers empty.
  split.revert();
  EXPECT_EQ(pendingAll(), 0);
  EXPECT_EQ(split.iUncommittedItems, 0);
  ASSERT_EQ(split._write(Value(1), Value(request({{{"czak", "GA"}, {"nProc", 10}}}))), 1) << split.cErrorMessage;
  EXPECT_EQ(split._save(Value(false)), -2);
  EXPECT_EQ(split.cErrorMessage, "Nadřazená procedura předala pokyn ke zrušení změn");
  EXPECT_EQ(pendingAll(), 0);
  // Looked up by variant, so a header would be found under whatever number it had been given.
  EXPECT_EQ(storedCount(host::schema::kAozak, "avar", Value("GA")), 0);
  EXPECT_NEAR(storedPosition(1, "kulcc").number(), 1, 1e-9);
}

// Another user stores the number of the new job order meanwhile: the
// positions, the new header and the parent's slot are all rolled back and
// discarded.
TEST_F(WarrantySplitTest, AFailingCommitRollsBackPositionsJobOrdersAndSlots) {
  kulancni_rozdeleni_pozice split;
  auto req = request({{{"czak", "GA"}, {"nProc", 40}}});
  ASSERT_EQ(split._write(Value(1), Value(req)), 1) << split.cErrorMessage;
  // The second row needs no new job order. It shows that a row without any fault of its own is
  // rolled back with the rest.
  ASSERT_EQ(split._write(Value(15), Value(request({{{"czak", "RE000001"}, {"nProc", 40}}}))), 1);
  {
    // A second session stores a header under the number that the split has taken but not yet
    // committed. It gets variant GX, so the count of GA headers further down is not disturbed by
    // it.
    int id = h.engine->createSession();
    auto& other = h.engine->session(id).use(host::schema::kAozak, "t");
    auto theirs = other.blankBag();
    theirs->set("czak", req->item(1).as<db::Bag>()->get("czak")).set("avar", "GX");
    other.append(*theirs);
    h.engine->releaseSession(id);
  }
  // The creation object refuses to store, which is a refusal and therefore -2.
  EXPECT_EQ(split._save(Value(true)), -2);
  EXPECT_EQ(split.cErrorMessage.rfind("Po přidělění čísla zakázky", 0), 0u) << split.cErrorMessage;
  // The split opened the transaction itself, so it must also have closed it again.
  EXPECT_EQ(ds().txnLevel(), 0);
  EXPECT_EQ(pendingAll(), 0);
  EXPECT_EQ(split.iUncommittedItems, 0);
  // Both rows were sent to the table before the job orders failed, so these values prove the
  // rollback and not just an update that never ran.
  EXPECT_NEAR(storedPosition(1, "kulcc").number(), 1, 1e-9);
  EXPECT_NEAR(storedPosition(15, "kulc1").number(), 0, 1e-9);
  EXPECT_EQ(storedCount(host::schema::kAozak, "avar", Value("GA")), 0);
  EXPECT_TRUE(storedHeader("PD000001", "czak4").empty());
}

// The numbering object cannot store the new numbers and says nothing: the
// commit still fails and leaves nothing stored.
TEST_F(WarrantySplitTest, NumbersThatCannotBeStoredFailTheCommit) {
  auto numbers = scriptNumbering();
  // Only the storing fails. The number is still handed out, so _write succeeds and the fault shows
  // no earlier than the commit.
  numbers->store = [] { return false; };
  kulancni_rozdeleni_pozice split;
  ASSERT_EQ(split._write(Value(1), Value(request({{{"czak", "GA"}, {"nProc", 40}}}))), 1) << split.cErrorMessage;
  EXPECT_EQ(split._save(Value(true)), -2);
  // The numbering gave no text, yet the caller still gets a message.
  EXPECT_EQ(split.cErrorMessage.rfind("Po přidělění čísla zakázky", 0), 0u) << split.cErrorMessage;
  EXPECT_EQ(pendingAll(), 0);
  EXPECT_NEAR(storedPosition(1, "kulcc").number(), 1, 1e-9);
  EXPECT_EQ(storedCount(host::schema::kAozak, "avar", Value("GA")), 0);
  EXPECT_TRUE(storedHeader("PD000001", "czak4").empty());
}

// Inside the caller's transaction the split commits there and leaves the
// rollback to the caller.
TEST_F(WarrantySplitTest, InsideTheCallersTransactionTheCallerDecides) {
  kulancni_rozdeleni_materialu split;
  // The given unit price avoids the engine, whose answers play no part here.
  ASSERT_EQ(split._write(Value(1), Value(request({{{"czak", "GA"}, {"nProc", 40}, {"yCenaMJ", 90.0}}}))), 1)
      << split.cErrorMessage;
  // Started before _save, so the split finds a transaction running and opens none of its own.
  ds().begin();
  ASSERT_EQ(split._save(Value(true)), 1) << split.cErrorMessage;
  // The level is unchanged, so the split did not end the caller's transaction.
  EXPECT_EQ(ds().txnLevel(), 1);
  // Undoes the rows and the new header although _save has reported success; that result holds only
  // as far as the caller's transaction does.
  ds().rollback();
  EXPECT_NEAR(storedValue(host::schema::kSkarty, "id", Value(1), "kulcc").number(), 1, 1e-9);
  EXPECT_EQ(storedCount(host::schema::kAozak, "avar", Value("GA")), 0);
}

// Another workstation holds the row: refused whatever the buffering of the
// caller's table.
TEST_F(WarrantySplitTest, ARowLockedByAnotherWorkstationIsRefusedInEveryBufferingMode) {
  const int other = h.engine->createSession();
  auto& theirs = h.engine->session(other).use(host::schema::kSkarty, "t");
  // With pessimistic row buffering the lock is taken when a field is edited and held until the
  // change is written or reverted.
  theirs.setBuffering(db::buffering::kRowPessimistic);
  // The first row is the one with ID 1, which the split asks for below.
  theirs.goTop();
  // Writing the field onto itself takes the lock without changing any data.
  theirs.replace("nah_vyd", theirs["nah_vyd"]);
  for (int mode : {db::buffering::kTableOptimistic, db::buffering::kNone, db::buffering::kRowPessimistic}) {
    SCOPED_TRACE(mode);
    // The caller opens the table first in the mode under test, so the split has to work with a
    // table it did not set up.
    ds().use(host::schema::kSkarty).setBuffering(mode);
    {
      // The inner block destroys the split before its table is closed, as its destructor still
      // looks at that table.
      kulancni_rozdeleni_materialu split;
      EXPECT_EQ(split._write(Value(1), Value(request({}))), -2);
      EXPECT_EQ(split.cErrorMessage, "Záznam je obsazen - s položkou pravděpodobně pracuje jiný uživatel");
    }
    ds().close("skarty");
  }
  // Gives the lock back before the session ends.
  theirs.tableRevert(db::Rows::All);
  h.engine->releaseSession(other);
}

// Another process holds the position's row: the probe refuses it.
TEST_F(WarrantySplitTest, APositionLockedByAnotherProcessIsRefused) {
  // The lock is held by a real second process, where the test above uses a second session of the
  // same engine.
  host::testing::RowHeldInChild held(root, host::schema::kAopozice, "bdef");
  // Without this the split could run before the child has its lock, and the refusal would not be
  // certain.
  ASSERT_TRUE(held.ready());
  {
    kulancni_rozdeleni_pozice split;
    EXPECT_EQ(split._write(Value(1), Value(request({}))), -2);
    EXPECT_EQ(split.cErrorMessage, "Záznam je obsazen - s pozicí pravděpodobně pracuje jiný uživatel");
    // The lock covers one row only: the same object can split row 2 right after the refusal. The
    // request repeats the stored 20 percent of the closed slot 2, so the check passes and the
    // share keeps its prices.
    EXPECT_EQ(split._write(Value(2), Value(request({{{"czak", "RE000002"}, {"nProc", 20}, {"iTypOdvoz", 2}}}))),
              1)
        << split.cErrorMessage;
  }
  // A result of 0 confirms that the child ended without a failure of its own.
  EXPECT_EQ(held.release(), 0);
}

}  // namespace
