// The XML builders of the framework: `tvorba_xml` (library _krs_tools) and
// `_com_tvorba_xml` (library _com__krs_tools). One builder per document.
//
//   auto x = std::make_shared<framework::tvorba_xml>("DMSextract", db::Value(),
//                                                    R"(version="1.0" encoding="UTF-8" standalone="yes")");
//   auto ro = x->vytvor_element(x->oRootElement, "RepairOrder", db::Value());
//   x->vytvor_element(ro, "Text", "Výměna oleje & filtru");
//   x->pridej_atribut(ro, "id", 17);
//   x->cXMLFile = "/srv/vorn/system/XML/dms.xml";
//   if (!x->flush()) fail(x->cErrorMessage);    // or x.reset(): written on release
//
// The document is written in the encoding its declaration names (UTF-8 when
// it names none; other encodings through iconv, with characters the encoding
// lacks written as character references), two blanks of indent per level,
// an element without text or children in the short form "<name/>". Texts and
// attribute values are escaped (& < > " '), CR kept as "&#13;"; characters
// that XML 1.0 cannot carry and bytes that are not UTF-8 become U+FFFD.
// Values are rendered as the host renders them: numbers without exponent,
// money with four decimals, dates as YYYY-MM-DD, date-times as
// YYYY-MM-DDTHH:MM:SS, logical values as true/false, empty dates as "".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"

namespace pugi {
struct xml_node_struct;
}

namespace host::framework {

struct XmlDocument;

// An element of a builder's document.
class XmlElement : public db::Object {
 public:
  XmlElement(std::shared_ptr<XmlDocument> doc, pugi::xml_node_struct* node) : doc_(std::move(doc)), node_(node) {}
  std::string className() const override { return "XmlElement"; }
  std::string name() const;
  std::string text() const;  // the element's own text ("" when none)
  std::string attribute(std::string_view name) const;
  std::size_t childCount() const;  // child elements

 private:
  friend class tvorba_xml;
  std::shared_ptr<XmlDocument> doc_;
  pugi::xml_node_struct* node_;
};
using XmlElementPtr = std::shared_ptr<XmlElement>;

class tvorba_xml : public db::Object {
 public:
  tvorba_xml();  // Init() makes the document
  tvorba_xml(const db::Value& rootName, const db::Value& second, const db::Value& declaration);
  ~tvorba_xml() override;  // writes the document to cXMLFile (when set)
  tvorba_xml(const tvorba_xml&) = delete;
  tvorba_xml& operator=(const tvorba_xml&) = delete;

  // The creation arguments: the root element's name, a second argument that
  // is not used (null), and the declaration's attributes as text
  // (`version="1.0" encoding="UTF-8" standalone="yes"`; null or "" for none).
  // Raises error 11 for a root name that is no XML name, a declaration that
  // is not name="value" pairs, or an encoding that cannot be written.
  void Init(const db::Value& rootName, const db::Value& second, const db::Value& declaration);

  XmlElementPtr oRootElement;
  std::string cXMLFile;       // full path of the file the document goes to
  std::string cErrorMessage;  // why the last write failed ("" after a good one)

  // Appends a child as the last one of `parent`, with the value as its text
  // (none for null), and answers it. Error 11 for a parent that is not an
  // element of this document, a name that is no XML name, or an object value.
  XmlElementPtr vytvor_element(const db::Value& parent, std::string_view name, const db::Value& value);
  // Adds (or replaces) an attribute; a null value gives an empty one.
  void pridej_atribut(const db::Value& element, std::string_view name, const db::Value& value);

  // The document as it is written, already in its encoding (a builder of a
  // document kind may edit the text it writes).
  virtual std::string xml() const;
  // Writes the document to cXMLFile now (through a temporary file in the same
  // folder, so a failed write leaves no half file). True when written, or when
  // cXMLFile is empty (nothing to write); false with cErrorMessage otherwise.
  bool flush();
  // flush(), raising db::Error 1104 when it failed; the destructor then
  // writes nothing more.
  void release();
  // Whether the destructor will still write (changes or a new file name since
  // the last write).
  bool pending() const;

  std::string className() const override { return "tvorba_xml"; }

 protected:
  std::shared_ptr<XmlDocument> doc_;

 private:
  pugi::xml_node_struct* nodeOf(const db::Value& element, const char* what) const;
  std::string writtenTo_;
  bool dirty_ = false;
  bool released_ = false;
};

class com_tvorba_xml : public tvorba_xml {
 public:
  using tvorba_xml::tvorba_xml;
  std::string className() const override { return "_com_tvorba_xml"; }
};

// A value's text in XML by the host's rules (see above); error 11 for an object.
std::string xmlValueText(const db::Value& v);
// Escapes a text for element content (attribute: also TAB and LF as references).
std::string xmlEscape(std::string_view text, bool attribute = false);
// Whether a text is an XML name.
bool isXmlName(std::string_view name);

}  // namespace host::framework
