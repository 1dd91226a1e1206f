#include "host/framework/xml_builder.h"

#include "host/db/text.h"

#include <iconv.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

#include "host/db/error.h"
#include "host/platform/winpath.h"
#include "host/session/error_handler.h"
#include "host/session/host.h"

namespace host::framework {

namespace fs = std::filesystem;

struct XmlDocument {
  pugi::xml_document doc;
  std::vector<std::pair<std::string, std::string>> declaration;  // in the order given
  std::string encoding;                                          // "" or UTF-8: no conversion
};

namespace {

[[noreturn]] void badArgument(const std::string& what) { throw db::Error(db::err::kFunctionArgument, what); }

bool isUtf8Name(std::string_view enc) {
  std::string e;
  for (char c : enc)
    if (c != '-' && c != '_') e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e.empty() || e == "utf8";
}


bool allowedInXml(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The text with every byte that is not UTF-8 and every character XML 1.0
// cannot carry replaced by U+FFFD.
std::string sanitize(std::string_view s) {
  static constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t start = i;
    char32_t c;
    if (!db::decodeUtf8(s, i, c)) {
      out += kReplacement;
      ++i;
    } else if (!allowedInXml(c)) {
      out += kReplacement;
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  return out;
}

bool nameStartChar(unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; }
bool nameChar(unsigned char c) { return nameStartChar(c) || std::isdigit(c) || c == '-' || c == '.'; }

// name="value" pairs; throws error 11 on anything else.
std::vector<std::pair<std::string, std::string>> parseDeclaration(std::string_view s) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  };
  while (true) {
    skip();
    if (i >= s.size()) break;
    std::size_t n0 = i;
    while (i < s.size() && nameChar(static_cast<unsigned char>(s[i]))) ++i;
    std::string name(s.substr(n0, i - n0));
    skip();
    if (name.empty() || !isXmlName(name) || i >= s.size() || s[i] != '=')
      badArgument("The XML declaration is not name=\"value\" pairs: " + std::string(s));
    ++i;
    skip();
    if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) badArgument("The XML declaration lacks a quoted value");
    char q = s[i++];
    auto end = s.find(q, i);
    if (end == std::string_view::npos) badArgument("The XML declaration has an unterminated value");
    std::string value(s.substr(i, end - i));
    if (value.find_first_of("<&") != std::string::npos) badArgument("The XML declaration has a bad value");
    i = end + 1;
    out.emplace_back(std::move(name), std::move(value));
  }
  return out;
}

std::string textOf(const db::Value& v, const char* what) {
  if (v.isNull()) return {};
  if (!v.isText()) badArgument(std::string(what) + " must be text");
  return v.text();
}

void writeElement(const pugi::xml_node& n, int depth, std::string& out) {
  std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  out += indent;
  out += '<';
  out += n.name();
  for (auto a = n.first_attribute(); a; a = a.next_attribute()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    out += xmlEscape(a.value(), true);
    out += '"';
  }
  bool elements = false;
  std::string text;
  for (auto c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) elements = true;
    else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  }
  if (!elements && text.empty()) {
    out += "/>\n";
    return;
  }
  out += '>';
  if (!elements) {
    out += xmlEscape(text);
  } else {
    bool onTagLine = true;  // a text right after the start tag stays on its line
    for (auto c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) {
        if (onTagLine) out += '\n';
        onTagLine = false;
        writeElement(c, depth + 1, out);
      } else if (*c.value()) {
        if (onTagLine) {
          out += xmlEscape(c.value());
        } else {
          out += indent + "  " + xmlEscape(c.value()) + "\n";
        }
      }
    }
    out += indent;
  }
  out += "</";
  out += n.name();
  out += ">\n";
}

// UTF-8 to another encoding; characters it lacks become character references.
std::string convert(const std::string& utf8, const std::string& encoding) {
  iconv_t cd = iconv_open(encoding.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) badArgument("The encoding " + encoding + " cannot be written");
  std::string out;
  auto put = [&](std::string_view piece) -> bool {
    char buf[64];
    char* in = const_cast<char*>(piece.data());
    std::size_t inLeft = piece.size();
    while (inLeft > 0) {
      char* o = buf;
      std::size_t oLeft = sizeof buf;
      std::size_t rc = iconv(cd, &in, &inLeft, &o, &oLeft);
      out.append(buf, static_cast<std::size_t>(o - buf));
      if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return false;
      }
    }
    return true;
  };
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t start = i;
    char32_t c = 0;
    if (!db::decodeUtf8(utf8, i, c)) {
      c = 0xFFFD;
      ++i;
    }
    auto before = out.size();
    if (!put(std::string_view(utf8).substr(start, i - start))) {
      out.resize(before);
      if (!put("&#" + std::to_string(static_cast<std::uint32_t>(c)) + ";")) {
        iconv_close(cd);
        badArgument("The encoding " + encoding + " cannot carry character references");
      }
    }
  }
  // Flush the shift state of stateful encodings.
  char buf[16];
  char* o = buf;
  std::size_t oLeft = sizeof buf;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, static_cast<std::size_t>(o - buf));
  iconv_close(cd);
  return out;
}

}  // namespace

// -------------------------------------------------------------- helpers

bool isXmlName(std::string_view name) {
  if (name.empty() || !nameStartChar(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!nameChar(static_cast<unsigned char>(c))) return false;
  std::size_t i = 0;
  char32_t cp;
  while (i < name.size())
    if (!db::decodeUtf8(name, i, cp)) return false;
  return true;
}

std::string xmlEscape(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\r': out += "&#13;"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      default: out += c;
    }
  }
  return out;
}

std::string xmlValueText(const db::Value& v) {
  switch (v.type()) {
    case db::Type::Null: return {};
    case db::Type::Logical: return v.logical() ? "true" : "false";
    case db::Type::DateTime: {
      auto s = v.dateTime().iso();
      if (s.size() > 10) s[10] = 'T';
      return s;
    }
    case db::Type::Object: badArgument("An object cannot be the value of an XML element");
    default: return v.toString();
  }
}

// -------------------------------------------------------------- XmlElement

std::string XmlElement::name() const { return pugi::xml_node(node_).name(); }
std::string XmlElement::text() const { return pugi::xml_node(node_).child_value(); }
std::string XmlElement::attribute(std::string_view name) const {
  return pugi::xml_node(node_).attribute(std::string(name).c_str()).value();
}
std::size_t XmlElement::childCount() const {
  std::size_t n = 0;
  for (auto c = pugi::xml_node(node_).first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) ++n;
  return n;
}

// -------------------------------------------------------------- tvorba_xml

tvorba_xml::tvorba_xml() = default;

tvorba_xml::tvorba_xml(const db::Value& rootName, const db::Value& second, const db::Value& declaration) {
  Init(rootName, second, declaration);
}

void tvorba_xml::Init(const db::Value& rootName, const db::Value& /*second*/, const db::Value& declaration) {
  std::string root = textOf(rootName, "The root element's name");
  if (!isXmlName(root)) badArgument("'" + root + "' is not an XML element name");
  auto doc = std::make_shared<XmlDocument>();
  doc->declaration = parseDeclaration(textOf(declaration, "The XML declaration"));
  for (const auto& [k, v] : doc->declaration)
    if (k == "encoding") doc->encoding = v;
  if (!isUtf8Name(doc->encoding)) {
    iconv_t cd = iconv_open(doc->encoding.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) badArgument("The encoding " + doc->encoding + " cannot be written");
    iconv_close(cd);
  }
  auto node = doc->doc.append_child(root.c_str());
  doc_ = doc;
  oRootElement = std::make_shared<XmlElement>(doc_, node.internal_object());
  dirty_ = true;
}

pugi::xml_node_struct* tvorba_xml::nodeOf(const db::Value& element, const char* what) const {
  auto el = element.as<XmlElement>();
  if (!el || !doc_ || el->doc_ != doc_) badArgument(std::string(what) + " is not an element of this document");
  return el->node_;
}

XmlElementPtr tvorba_xml::vytvor_element(const db::Value& parent, std::string_view name, const db::Value& value) {
  auto* p = nodeOf(parent, "The parent");
  std::string n(name);
  if (!isXmlName(n)) badArgument("'" + n + "' is not an XML element name");
  std::string text = xmlValueText(value);
  auto child = pugi::xml_node(p).append_child(n.c_str());
  if (!value.isNull() && !text.empty()) child.append_child(pugi::node_pcdata).set_value(sanitize(text).c_str());
  dirty_ = true;
  return std::make_shared<XmlElement>(doc_, child.internal_object());
}

void tvorba_xml::pridej_atribut(const db::Value& element, std::string_view name, const db::Value& value) {
  auto* e = nodeOf(element, "The element");
  std::string n(name);
  if (!isXmlName(n)) badArgument("'" + n + "' is not an XML attribute name");
  pugi::xml_node node(e);
  auto attr = node.attribute(n.c_str());
  if (!attr) attr = node.append_attribute(n.c_str());
  attr.set_value(sanitize(xmlValueText(value)).c_str());
  dirty_ = true;
}

std::string tvorba_xml::xml() const {
  if (!doc_) return {};
  std::string out;
  if (!doc_->declaration.empty()) {
    out += "<?xml";
    for (const auto& [k, v] : doc_->declaration) out += " " + k + "=\"" + v + "\"";
    out += "?>\n";
  }
  for (auto n = doc_->doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_element) writeElement(n, 0, out);
  return isUtf8Name(doc_->encoding) ? out : convert(out, doc_->encoding);
}

bool tvorba_xml::pending() const { return doc_ && !cXMLFile.empty() && (dirty_ || cXMLFile != writtenTo_); }

bool tvorba_xml::flush() {
  cErrorMessage.clear();
  if (cXMLFile.empty() || !doc_) return true;
  auto fail = [&](const std::string& why) {
    cErrorMessage = "Soubor XML " + cXMLFile + " se nepodařilo zapsat: " + why;
    return false;
  };
  // A local absolute path (as the program builds them) is taken as it is;
  // a host path (drive letter, backslashes) is matched to the local folders,
  // letter case ignored as the host does.
  std::optional<fs::path> target;
  if (cXMLFile.front() == '/' && cXMLFile.find('\\') == std::string::npos) target = fs::path(cXMLFile);
  else target = platform::hostPathForWrite(cXMLFile);
  if (!target) return fail("cesta nemá místní podobu");
  std::string content;
  try {
    content = xml();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  fs::path tmp = *target;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return fail(std::strerror(errno));
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    f.close();
    if (!f) {
      int e = errno;
      std::error_code ec;
      fs::remove(tmp, ec);
      return fail(std::strerror(e));
    }
  }
  std::error_code ec;
  fs::rename(tmp, *target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return fail(ec.message());
  }
  writtenTo_ = cXMLFile;
  dirty_ = false;
  return true;
}

void tvorba_xml::release() {
  if (!flush()) throw db::Error(db::err::kStorage, cErrorMessage);
  released_ = true;
}

tvorba_xml::~tvorba_xml() {
  if (released_ || !pending()) return;
  if (flush()) return;
  // A lost document must not pass for a written one: the host's error
  // handler records it (without a dialog), or it goes to the error output.
  auto* h = currentHost();
  if (h && h->goEr) {
    try {
      bool saved = h->goEr->lPreskocDialog;
      h->goEr->lPreskocDialog = true;
      h->goEr->Handle(nullptr, db::err::kStorage, "tvorba_xml.destroy", 0, h->engine ? h->dataSessionId() : 0,
                      cErrorMessage);
      h->goEr->lPreskocDialog = saved;
      return;
    } catch (...) {
    }
  }
  std::fprintf(stderr, "%s\n", cErrorMessage.c_str());
}

}  // namespace host::framework
