#include "host/framework/xml_builder.h"

#include <pugixml.hpp>

#include "host/session/error_handler.h"
#include "host/testing/host_fixture.h"

namespace host::framework {
namespace {

namespace fs = std::filesystem;
using host::testing::errorOf;

constexpr const char* kDecl = R"(version="1.0" encoding="UTF-8" standalone="yes")";

class XmlBuilderTest : public host::testing::BareHostFixture {};

TEST_F(XmlBuilderTest, WritesEscapedTextsShortEmptyElementsAndIndent) {
  tvorba_xml x("DMSextract", db::Value(), kDecl);
  auto ro = x.vytvor_element(x.oRootElement, "RepairOrder", db::Value());
  x.pridej_atribut(ro, "note", R"(a "quoted" <tag> & 'apostrophe')");
  x.vytvor_element(ro, "Text", "Výměna oleje & filtru <5W-30> \"Castrol\"\r\ndruhý řádek");
  x.vytvor_element(ro, "Transactions", db::Value());
  x.vytvor_element(ro, "Empty", "");
  auto nested = x.vytvor_element(x.oRootElement, "Customer", db::Value());
  x.vytvor_element(nested, "Name", "Žluťoučký kůň");
  EXPECT_EQ(x.xml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<DMSextract>\n"
            "  <RepairOrder note=\"a &quot;quoted&quot; &lt;tag&gt; &amp; &apos;apostrophe&apos;\">\n"
            "    <Text>Výměna oleje &amp; filtru &lt;5W-30&gt; &quot;Castrol&quot;&#13;\ndruhý řádek</Text>\n"
            "    <Transactions/>\n"
            "    <Empty/>\n"
            "  </RepairOrder>\n"
            "  <Customer>\n"
            "    <Name>Žluťoučký kůň</Name>\n"
            "  </Customer>\n"
            "</DMSextract>\n");
  EXPECT_EQ(ro->childCount(), 3u);
  EXPECT_EQ(ro->attribute("note"), R"(a "quoted" <tag> & 'apostrophe')");
}

// What a parser reads back is exactly what was put in.
TEST_F(XmlBuilderTest, ParserReadsBackTheValues) {
  const std::string tricky = "A&B <c> \"d\" 'e'\r\n\ttab ]]> Příliš žluťoučký";
  tvorba_xml x("transaction", db::Value(), kDecl);
  auto el = x.vytvor_element(x.oRootElement, "v", tricky);
  x.pridej_atribut(el, "a", tricky);
  pugi::xml_document doc;
  auto text = x.xml();
  ASSERT_TRUE(doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_eol, pugi::encoding_utf8));
  EXPECT_EQ(std::string(doc.child("transaction").child("v").child_value()), tricky);
  EXPECT_EQ(std::string(doc.child("transaction").child("v").attribute("a").value()), tricky);
}

TEST_F(XmlBuilderTest, RendersValuesByTheHostsRules) {
  struct Case {
    db::Value value;
    const char* text;
  } cases[] = {
      {db::Value(1e20), "100000000000000000000"},
      {db::Value(0.1), "0.1"},
      {db::Value(-2.5), "-2.5"},
      {db::Value(42), "42"},
      {db::Value(db::Money::fromUnits(123400)), "12.3400"},
      {db::Value(db::Date::ymd(2026, 3, 7)), "2026-03-07"},
      {db::Value(db::DateTime::of(db::Date::ymd(2026, 3, 7), 8, 5, 9)), "2026-03-07T08:05:09"},
      {db::Value(true), "true"},
      {db::Value(false), "false"},
      {db::Value(db::Date()), ""},
      {db::Value("  padded  "), "  padded  "},
  };
  tvorba_xml x("r", db::Value(), db::Value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(x.vytvor_element(x.oRootElement, "v", c.value)->text(), c.text);
  }
  EXPECT_EQ(x.xml().rfind("<r>", 0), 0u);  // no declaration was given, none is written
}

TEST_F(XmlBuilderTest, RefusesWhatIsNoXml) {
  tvorba_xml x("r", db::Value(), kDecl);
  tvorba_xml other("r", db::Value(), kDecl);
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"element name with a blank", [&] { x.vytvor_element(x.oRootElement, "two words", 1); }},
      {"element name starting with a digit", [&] { x.vytvor_element(x.oRootElement, "1st", 1); }},
      {"attribute name with a quote", [&] { x.pridej_atribut(x.oRootElement, "a\"b", 1); }},
      {"parent of another document", [&] { x.vytvor_element(other.oRootElement, "a", 1); }},
      {"null parent", [&] { x.vytvor_element(db::Value(), "a", 1); }},
      {"object value", [&] { x.vytvor_element(x.oRootElement, "a", db::Value(db::Bag::make())); }},
      {"root name", [] { tvorba_xml("<r>", db::Value(), kDecl); }},
      {"declaration", [] { tvorba_xml("r", db::Value(), "version=1.0"); }},
      {"encoding", [] { tvorba_xml("r", db::Value(), R"(version="1.0" encoding="no-such-charset")"); }},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.call), db::err::kFunctionArgument) << c.what;
}

TEST_F(XmlBuilderTest, WritesTheFileWhenReleased) {
  fs::create_directories(root / "System" / "Xml");
  // The caller joins the system folder and "XML\..." with backslashes.
  std::string file = (root / "system").string() + "\\XML\\Prism_063.xml";
  {
    auto x = std::make_shared<com_tvorba_xml>("DMSextract", db::Value(), kDecl);
    x->vytvor_element(x->oRootElement, "Dealer", "Autocentrum Příbram");
    x->cXMLFile = file;
    EXPECT_TRUE(x->pending());
  }
  auto written = readFile(root / "System" / "Xml" / "Prism_063.xml");
  EXPECT_NE(written.find("<Dealer>Autocentrum Příbram</Dealer>"), std::string::npos);
  EXPECT_EQ(written.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n", 0), 0u);
  // Released without a file name: nothing is written.
  { tvorba_xml x("r", db::Value(), kDecl); }
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "System" / "Xml"), fs::directory_iterator()), 1);
}

TEST_F(XmlBuilderTest, AFailedWriteIsReported) {
  auto goEr = std::make_shared<ErrorHandler>();
  goEr->lPreskocDialog = false;
  h.goEr = goEr;
  std::string missing = (root / "no-such-folder" / "x.xml").string();
  {
    tvorba_xml x("r", db::Value(), kDecl);
    x.cXMLFile = missing;
    EXPECT_FALSE(x.flush());
    EXPECT_NE(x.cErrorMessage.find(missing), std::string::npos);
    EXPECT_EQ(errorOf([&] { x.release(); }), db::err::kStorage);
    EXPECT_TRUE(x.pending());
  }
  ASSERT_EQ(goEr->entries().size(), 1u);  // the destructor's own attempt
  EXPECT_EQ(goEr->entries()[0].number, db::err::kStorage);
  EXPECT_NE(goEr->entries()[0].message.find(missing), std::string::npos);
  EXPECT_FALSE(goEr->lPreskocDialog);  // put back
  EXPECT_FALSE(fs::exists(root / "no-such-folder"));

  // A good write after a flush writes no second time, unless something changed.
  {
    tvorba_xml x("r", db::Value(), kDecl);
    x.cXMLFile = (root / "a.xml").string();
    x.release();
    EXPECT_FALSE(x.pending());
    fs::remove(root / "a.xml");
  }
  EXPECT_FALSE(fs::exists(root / "a.xml"));
}

TEST_F(XmlBuilderTest, WritesTheDeclaredEncoding) {
  tvorba_xml x("r", db::Value(), R"(version="1.0" encoding="windows-1250")");
  x.vytvor_element(x.oRootElement, "t", "Čeřovka → ok");
  auto text = x.xml();
  // "Č" is 0xC8 and "ř" 0xF8 in windows-1250; the arrow is not there at all.
  EXPECT_NE(text.find("<t>\xC8"
                      "e\xF8"
                      "ovka &#8594; ok</t>"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace host::framework
