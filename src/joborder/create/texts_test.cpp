// Job-order texts: the split into lines, the brand-5 record, the text
// writer zapis_textu and the text step of creation.
#include <gtest/gtest.h>

#include "host/db/text.h"
#include "joborder/create/steps_fixture.h"
#include "joborder/create/job_order_text.h"
#include "joborder/create/zapis_textu.h"

using namespace joborder;
using namespace joborder::testing;
using db::Value;

namespace {

// Held as a std::string so that the tests can join it to literals with +.
const std::string kSep(kPriceSeparator);

std::string numbered(int count) {
  std::string t;
  for (int i = 1; i <= count; ++i) t += "  řádek " + std::to_string(i) + (i == 2 ? kSep + "5" : "") + "\r\n";
  return t;
}

// The width is 93 characters. A text without blanks is cut hard, so 200 characters give 93 + 93 +
// 14. With blanks the line ends at a word: 60 + 1 + 40 is 101, too long, so the second word moves
// down whole. The last case holds 50 + 9 + 40 + 2 = 101 characters; its first line has room for 34
// of the 40 "y" (93 - 59). Counting bytes would cut earlier, because the accented letters take two
// bytes each in UTF-8.
TEST(TextLines, SplitAtBreaksAndWrapAtWords) {
  const std::string word60(60, 'a'), word40(40, 'b'), word93(93, 'c');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"200 without blanks", std::string(200, 'x'), {std::string(93, 'x'), std::string(93, 'x'), std::string(14, 'x')}},
      {"each break ends a line", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"empty lines stay", "a\r\n\r\nb", {"a", "", "b"}},
      {"a final break adds none", "a\r\n", {"a"}},
      {"empty text", "", {}},
      {"the blank at a wrap goes", word60 + " " + word40, {word60, word40}},
      {"a blank just after the width", word93 + " " + word40, {word93, word40}},
      {"characters, not bytes", std::string(50, 'x') + "ěščřžýáíé" + std::string(40, 'y') + "ůú",
       {std::string(50, 'x') + "ěščřžýáíé" + std::string(34, 'y'), std::string(6, 'y') + "ůú"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitTextLines(c.text), c.lines) << c.name;
  // Tabs and line breaks count as blank too, which decides whether creation writes a text at all.
  EXPECT_TRUE(blankText(" \t\r\n "));
  EXPECT_FALSE(blankText(" x "));
}

// Comma and point both serve as the decimal sign. Reading stops at the first character that no
// longer fits, so "1,2,3" gives 1.2 and "7x" gives 7; a text that does not start with a number
// gives 0 and is no error.
TEST(TextLines, PriceAfterTheSeparator) {
  const std::pair<const char*, double> cases[] = {
      {"12,50", 12.5}, {" 3.5 Kč", 3.5}, {"abc", 0.0}, {"1,2,3", 1.2}, {"", 0.0}, {"-4", -4.0}, {"7x", 7.0}};
  for (const auto& [text, price] : cases) EXPECT_DOUBLE_EQ(separatorPrice(text), price) << text;
}

// Sets up one job order of each way of keeping texts: SP000100 with text lines and BP000100 with
// the brand-5 record. The helpers read through stored tables or a new reader, so a test sees what
// was really written.
class TextTest : public StepsFixture {
 protected:
  // The brand-5 record needs two things together: a variant with znacka_id 5 and a nast_005 row
  // for the current firm. Firm 10 gets that row here; a test that switches the firm to 11 falls
  // back to text lines.
  void SetUp() override {
    CreationFixture::SetUp();
    auto firm = db::Bag::make();
    firm->set("f_id", 10);
    vc().setFirma(firm);
    vc().set("iNarodSpec", 1);
    variant("BP", {{"znacka_id", 5}, {"vzk_bez_v", 1}});
    insert(host::schema::kNast005, {{"f_id", 10}, {"p_zaktext", 0}});
    header("SP000100");
    header("BP000100", {{"v_id", 0}});
  }
  // Writes the whole flag field, 256 or 0, so other flags in it are cleared as well. The alias is
  // closed again because other helpers open tables under the same name.
  void jobs(bool on) {
    auto& wa = ds().use(host::schema::kWorkshopSettings, "_fixture", {.select = false});
    wa.goTop();
    wa.replace("z_flags1", Value(on ? 1 << 8 : 0));
    ds().close("_fixture");
  }
  // A new reader for each call keeps the kind, the text and lAppend of the writer under test out
  // of the result. The default job of -1 reads the lines of all JOBs.
  std::string text(const std::string& czak, int kind, int job = -1) {
    auto w = std::make_shared<zapis_textu>();
    EXPECT_EQ(w->_get(Value(czak), Value(kind), Value(job)), 1) << w->cErrorMessage;
    return w->cText.text();
  }
  Value record(const std::string& czak, const std::string& field) {
    return stored(host::schema::kZakText005, czak, field);
  }
  // The body is a Value and is passed on unchanged, and each caller gets a bag of its own to which
  // it can add further members.
  db::BagPtr creationWithText(const std::string& avar, const Value& body) {
    auto p = db::Bag::make();
    p->set("avar", avar).set("z_id", 1001).set("v_id", 6001).set("text_zakazky", body);
    return p;
  }
};

// Goes through the buffer of the writer: _write only fills it, _save(true) stores it, and
// _save(false) or the end of the object drops it. One object is used for nearly the whole test, so
// that settings kept between calls are tested too.
TEST_F(TextTest, WritesCommitsAndReadsTextLines) {
  auto w = std::make_shared<zapis_textu>();
  ASSERT_EQ(w->_write(Value("SP000100"), Value("Výměna oleje\r\nKontrola brzd   "), Value(1), Value(0)), 1)
      << w->cErrorMessage;
  EXPECT_EQ(storedCount(host::schema::kAotext), 0);  // waits in the buffer
  ASSERT_EQ(w->_save(Value(true)), 1);
  EXPECT_EQ(storedCount(host::schema::kAotext), 2);
  // The blanks after "brzd" are gone, and every line read back ends in a line break, the last one
  // included.
  EXPECT_EQ(text("SP000100", 1), "Výměna oleje\r\nKontrola brzd\r\n");

  // Replacing: the kind's lines of the JOB go; appending keeps them.
  ASSERT_EQ(w->_write(Value("SP000100"), Value("Nová"), Value(1), Value(0)), 1);
  // Set between two writes of one buffer: the pending line "Nová" has to survive the second write,
  // and a single _save stores both.
  w->lAppend = true;
  ASSERT_EQ(w->_write(Value("SP000100"), Value("Další")), 1);  // the earlier job order and kind
  ASSERT_EQ(w->_save(Value(true)), 1);
  EXPECT_EQ(text("SP000100", 1), "Nová\r\nDalší\r\n");
  ASSERT_EQ(w->_write(Value("SP000100"), Value("")), 1);  // appending nothing changes nothing
  w->lAppend = false;
  // Deleting is limited to the kind passed. This empties kind 0, so the two lines of kind 1 must
  // still be there after the commit.
  ASSERT_EQ(w->_write(Value("SP000100"), Value(""), Value(0)), 1);
  ASSERT_EQ(w->_save(Value(true)), 1);
  EXPECT_EQ(text("SP000100", 1), "Nová\r\nDalší\r\n");
  ASSERT_EQ(w->_write(Value("SP000100"), Value(""), Value(1)), 1);  // an empty text only deletes
  ASSERT_EQ(w->_save(Value(true)), 1);
  EXPECT_EQ(text("SP000100", 1), "");

  // A discard and the release leave nothing.
  ASSERT_EQ(w->_write(Value("SP000100"), Value("Zahozeno"), Value(0)), 1);
  // A discard asked for by the caller reports -2 and a message, just like a refusal, so here -2 is
  // the expected result.
  EXPECT_EQ(w->_save(Value(false)), -2);
  EXPECT_EQ(w->cErrorMessage, "Nadřazená procedura předala pokyn ke zrušení změn");
  ASSERT_EQ(w->_write(Value("SP000100"), Value("Nikdy")), 1);
  // This is the only owner, so the writer is destroyed with an uncommitted line still in its
  // buffer.
  w.reset();
  EXPECT_EQ(pending("aotext"), 0);
  EXPECT_EQ(text("SP000100", 0), "");
}

// Two results tell refusals apart: -2 for a parameter that is wrong or names no job order, 2 for a
// job order whose state or variant forbids writing. _check must give the same answer as _write.
TEST_F(TextTest, RefusesWhatItMayNotWrite) {
  header("SP000101", {{"adatfa", db::Date::ymd(2026, 3, 1)}});
  header("SP000102", {{"adatuk", db::Date::ymd(2026, 3, 1)}});
  header("XX000100");
  struct Case {
    const char* name;
    Value czak, body, kind;
    int result;
    std::string message;
  } cases[] = {
      {"kind 2", Value("SP000100"), Value("x"), Value(2), -2,
       "Nesprávně předaný parametr iTypTextu - očekává se numerická hodnota (0 nebo 1)"},
      {"7 characters", Value("SP00010"), Value("x"), Value(0), -2,
       "Nesprávně předaný parametr - neplatné číslo zakázky (czak)"},
      {"unknown", Value("SP999999"), Value("x"), Value(0), -2, "Zakázka s předaným číslem neexistuje"},
      {"invoiced", Value("SP000101"), Value("x"), Value(0), 2, "Zakázka je již uzavřená"},
      {"ended", Value("SP000102"), Value("x"), Value(0), 2,
       "Zakázka je již ukončená a na ukončených zakázkách není povoleno provádět operace"},
      {"no variant", Value("XX000100"), Value("x"), Value(0), 2, "Nebylo nalezeno nastavení příslušné varianty zakázky"},
  };
  for (const auto& c : cases) {
    auto w = std::make_shared<zapis_textu>();
    EXPECT_EQ(w->_write(c.czak, c.body, c.kind), c.result) << c.name;
    EXPECT_EQ(w->cErrorMessage, c.message) << c.name;
    EXPECT_EQ(w->_check(c.czak, c.body, c.kind), c.result) << c.name;
    EXPECT_EQ(pending("aotext"), 0) << c.name;
    // A commit after a refused write gives -2 even where the write gave 2, and the message of the
    // refusal stays readable.
    EXPECT_EQ(w->_save(Value(true)), -2) << c.name;
    EXPECT_EQ(w->cErrorMessage, c.message) << c.name;
  }
  auto w = std::make_shared<zapis_textu>();
  // With the text argument left out the writer takes its own cText, and that must hold text; the
  // number 5 is refused.
  w->cText = Value(5);
  EXPECT_EQ(w->_write(Value("SP000100")), -2);
  EXPECT_EQ(w->cErrorMessage, "Nesprávně předaný parametr cText - očekává se znaková hodnota");
  // Refusals are answers to the caller and do not go to the error log.
  EXPECT_TRUE(errors().empty());

  // A closed job order is read; one only in the archive is not found.
  insert(host::schema::kAotext, {{"czak", "SP000101"}, {"typ_textu", 0}, {"t_poloz", "Hotovo"}});
  // This job order has the invoice date that made _write return 2 above; reading has no such
  // limit.
  EXPECT_EQ(text("SP000101", 0), "Hotovo\r\n");
  auto& archive = ds().use(host::schema::kAozakArchive, "_fixture", {.select = false});
  auto row = archive.blankBag();
  row->set("czak", "SP000050").set("avar", "SP");
  archive.append(*row);
  ds().close("_fixture");
  auto r = std::make_shared<zapis_textu>();
  EXPECT_EQ(r->_get(Value("SP000050"), Value(0)), -2);
  EXPECT_EQ(r->cErrorMessage, "Zakázka s předaným číslem neexistuje");
}

TEST_F(TextTest, ReadsTheLinesOfOneJob) {
  // The JOBs are stored in mixed order (3, 0, 3), so a read over all of them shows that lines keep
  // their stored order and are not grouped by JOB.
  for (auto [job, line] : {std::pair{3, "Job tři"}, std::pair{0, "Bez jobu"}, std::pair{3, "Job tři znovu"}})
    insert(host::schema::kAotext, {{"czak", "SP000100"}, {"typ_textu", 1}, {"t_poloz", line}, {"ajobs_id", job}});
  jobs(true);
  EXPECT_EQ(text("SP000100", 1, 3), "Job tři\r\nJob tři znovu\r\n");
  EXPECT_EQ(text("SP000100", 1, 0), "Bez jobu\r\n");
  EXPECT_EQ(text("SP000100", 1, -1), "Job tři\r\nBez jobu\r\nJob tři znovu\r\n");
  // With the flag off the job number is ignored: asking for JOB 3 also returns the line of JOB 0.
  jobs(false);
  EXPECT_EQ(text("SP000100", 1, 3), "Job tři\r\nBez jobu\r\nJob tři znovu\r\n");
}

TEST_F(TextTest, BrandFiveJobOrderKeepsItsTextInTheRecord) {
  // The second text and its price are there to show what a plain text leaves untouched.
  insert(host::schema::kZakText005, {{"czak", "BP000100"}, {"obj1", "Staré"}, {"obj2", "Druhé"}, {"cena2", 3.0}});
  auto w = std::make_shared<zapis_textu>();
  // Plain text replaces obj1 alone, stored at once; the repair description is lines.
  ASSERT_EQ(w->_write(Value("BP000100"), Value("Nové\r\nve dvou"), Value(0)), 1) << w->cErrorMessage;
  EXPECT_EQ(record("BP000100", "obj1"), Value("Nové\r\nve dvou"));
  EXPECT_EQ(record("BP000100", "cena2"), Value(3.0));
  ASSERT_EQ(w->_write(Value("BP000100"), Value("Popis opravy"), Value(1)), 1);
  ASSERT_EQ(w->_save(Value(true)), 1);
  EXPECT_EQ(storedCount(host::schema::kAotext, "czak", Value("BP000100")), 1);
  // Reading joins the filled fields, each closed by a line break, so the two-line obj1 and obj2
  // come back as three lines.
  EXPECT_EQ(text("BP000100", 0), "Nové\r\nve dvou\r\nDruhé\r\n");
  EXPECT_EQ(text("BP000100", 1), "Popis opravy\r\n");

  // An object replaces the whole record and serves that one call: plain text
  // later writes obj1 only.
  auto object = db::Bag::make();
  // The object names another job order and holds a number in a text field. The record must still
  // be stored under BP000100, the number passed to _write.
  object->set("obj3", "Z formuláře").set("cena3", 99.5).set("czak", "XX999999").set("obj4", 12);
  ASSERT_EQ(w->_write(Value("BP000100"), Value(object), Value(0)), 1);
  EXPECT_EQ(db::trimRight(record("BP000100", "obj1").text()), "");
  EXPECT_EQ(record("BP000100", "obj3"), Value("Z formuláře"));
  // cena2 was 3 and is missing from the object, so it falls back to 0: nothing of the old record
  // is merged in.
  EXPECT_EQ(record("BP000100", "cena2"), Value(0.0));
  // If the object stayed set, the plain text written next would be stored as a whole record again.
  EXPECT_EQ(w->text_zakazky_005, nullptr);
  ASSERT_EQ(w->_write(Value("BP000100"), Value("Jen text"), Value(0)), 1);
  EXPECT_EQ(record("BP000100", "obj1"), Value("Jen text"));
  EXPECT_EQ(record("BP000100", "obj3"), Value("Z formuláře"));
  EXPECT_EQ(storedCount(host::schema::kZakText005), 1);

  // A branch without a nast_005 row keeps text lines, for writing as for reading.
  auto other = db::Bag::make();
  other->set("f_id", 11);
  vc().setFirma(other);
  ASSERT_EQ(w->_write(Value("BP000100"), Value("Řádky"), Value(0)), 1);
  ASSERT_EQ(w->_save(Value(true)), 1);
  EXPECT_EQ(text("BP000100", 0), "Řádky\r\n");
  EXPECT_EQ(record("BP000100", "obj1"), Value("Jen text"));
}

TEST_F(TextTest, CreationWritesTheTextOfTheNewJobOrder) {
  auto t = creation();
  ASSERT_EQ(t->vytvorit(Value(creationWithText("SP", Value("První\r\n" + std::string(100, 'z'))))), 1)
      << t->cErrorMessage;
  const std::string czak = t->oParametry->get("czak").text();
  // One line for "První" and two for the 100 letters, 93 + 7.
  EXPECT_EQ(pending("AOTEXT"), 3);
  ASSERT_EQ(t->ulozit(Value(true)), 1) << t->cErrorMessage;
  EXPECT_EQ(text(czak, 0), "První\r\n" + std::string(93, 'z') + "\r\n" + std::string(7, 'z') + "\r\n");

  // A blank text writes nothing, not even a brand-5 object.
  auto blank = creationWithText("BP", Value(" \t\r\n"));
  auto object = db::Bag::make();
  object->set("obj1", "Objekt");
  blank->set("text_zakazky_005", object);
  ASSERT_EQ(t->vytvorit(Value(blank)), 1);
  EXPECT_EQ(pending("AOTEXT"), 0);
  EXPECT_EQ(storedCount(host::schema::kZakText005), 0);
  t->revert();
}

// Three lines take one field each, and the price after the separator goes to the price field of
// the same number. Nine lines go in pairs, 4 x 2 + 1, and the price stays in the text. Of twenty
// lines the first seven fields take 14 and the eighth takes the remaining six.
TEST_F(TextTest, CreationSplitsABrandFiveText) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> objects;  // obj1.. as stored, the rest empty
    double cena2;
  } cases[] = {
      {"three lines with a price", "  Výměna oleje \r\nFiltr " + kSep + " 12,50\r\nMytí", {"Výměna oleje", "Filtr", "Mytí"},
       12.5},
      {"nine lines", numbered(9),
       {"řádek 1\r\nřádek 2 5\r\n", "řádek 3\r\nřádek 4\r\n", "řádek 5\r\nřádek 6\r\n", "řádek 7\r\nřádek 8\r\n",
        "řádek 9\r\n"},
       0.0},
      {"twenty lines: the rest joins the eighth", numbered(20),
       {"řádek 1\r\nřádek 2 5\r\n", "řádek 3\r\nřádek 4\r\n", "řádek 5\r\nřádek 6\r\n", "řádek 7\r\nřádek 8\r\n",
        "řádek 9\r\nřádek 10\r\n", "řádek 11\r\nřádek 12\r\n", "řádek 13\r\nřádek 14\r\n",
        "řádek 15\r\nřádek 16\r\nřádek 17\r\nřádek 18\r\nřádek 19\r\nřádek 20\r\n"},
       0.0},
  };
  for (const auto& c : cases) {
    auto t = creation();
    ASSERT_EQ(t->vytvorit(Value(creationWithText("BP", Value(c.text)))), 1) << c.name << t->cErrorMessage;
    const std::string czak = t->oParametry->get("czak").text();
    // Stored at once, before the commit; no text lines.
    EXPECT_EQ(pending("AOTEXT"), 0) << c.name;
    // Runs over all fields, so those beyond the expected list are checked to be empty.
    for (int n = 1; n <= kBrand5Fields; ++n) {
      const std::string want = n <= static_cast<int>(c.objects.size()) ? c.objects[n - 1] : "";
      EXPECT_EQ(db::trimRight(record(czak, "obj" + std::to_string(n)).text()), want) << c.name << " obj" << n;
    }
    EXPECT_DOUBLE_EQ(record(czak, "cena2").number(), c.cena2) << c.name;
    // Takes back the job order, while the brand-5 record, stored at once, stays behind.
    t->revert();
  }

  // A brand-5 object of the parameters is the record; the stored record of
  // that number (the last case's) is replaced.
  auto p = creationWithText("BP", Value("Text"));
  // Both a text and an object are passed; the object wins and "Text" ends up in no field.
  auto object = db::Bag::make();
  object->set("obj1", "Z objektu").set("cena1", 5.0);
  p->set("text_zakazky_005", object);
  auto t = creation();
  ASSERT_EQ(t->vytvorit(Value(p)), 1);
  // The discarded creations gave their number back, so the new job order meets the record left by
  // the last case.
  ASSERT_EQ(t->oParametry->get("czak"), Value("BP000001"));
  EXPECT_EQ(record("BP000001", "obj1"), Value("Z objektu"));
  EXPECT_EQ(db::trimRight(record("BP000001", "obj2").text()), "");
  EXPECT_EQ(storedCount(host::schema::kZakText005, "czak", Value("BP000001")), 1);
}

}  // namespace
