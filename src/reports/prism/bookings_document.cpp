// The document of one branch: DMSextract with the site, every consent
// record of the run and the branch's bookings, composed as text piece by
// piece, each piece appended to the branch's temporary file in UTF-8 as soon
// as it is made. Lines inside a piece end with LF; a piece ends with LF CR,
// and so does each line that the writer composes element by element.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/db/text.h"
#include "host/platform/codepage.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/prism/bookings_job.h"

namespace reports::prism {

using host::db::Type;
using host::db::Value;
using host::db::WorkArea;

namespace {

constexpr const char* kPieceEnd = "\n\r";

std::string indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

// A line composed element by element: LF CR, the indentation, the text.
std::string line(int depth, const std::string& text) { return kPieceEnd + indent(depth) + text; }

std::string element(int depth, const char* name, const std::string& value) {
  return line(depth, std::string("<") + name + ">" + value + "</" + name + ">");
}

std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // Control characters have no place in the document; TAB, LF and CR stay.
        if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r') break;
        out += c;
    }
  }
  return out;
}

std::string decimal(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string text = buf;
  // No "-0.0" for a value that rounds to zero.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

}  // namespace

// The branch's temporary file, appended to piece by piece.
struct prism_020_job::DocumentWriter {
  explicit DocumentWriter(const std::string& path) : file(path) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fail(errno);
  }
  ~DocumentWriter() {
    if (fd >= 0) ::close(fd);
  }
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  // add2xml: trailing blanks off, LF CR at the end unless the piece ends a
  // line already, in UTF-8 (of the host's characters), appended.
  void add2xml(std::string piece) {
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    if (piece.empty() || (piece.back() != '\n' && piece.back() != '\r')) piece += kPieceEnd;
    const std::string bytes = host::cp::cp1250ToUtf8(host::cp::utf8ToCp1250(piece));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(errno);
      done += static_cast<std::size_t>(n);
    }
  }
  void close() {
    const int f = fd;
    fd = -1;
    if (::close(f) != 0) fail(errno);
  }

  [[noreturn]] void fail(int error) {
    throw std::runtime_error("Soubor " + file + " nelze zapsat (" + std::strerror(error) + ")");
  }

  std::string file;
  int fd = -1;
};

std::string prism_020_job::uni2xml(const Value& value, int decimals) {
  std::string text;
  switch (value.type()) {
    case Type::Null: break;
    case Type::Text:
    case Type::Memo: text = host::db::trimBoth(value.text()); break;
    case Type::Integer: text = std::to_string(value.integer()); break;
    case Type::Number:
    case Type::Money: text = decimal(value.number(), decimals); break;
    case Type::Date: text = value.date().iso(); break;
    case Type::DateTime: text = value.dateTime().iso(); break;
    default: refuseWith("Chyba parametru v metode xml_uni_to_str, neznámý typ parametru (goLn)", -2);
  }
  return escaped(text);
}

namespace {

// A field of the current row as document text, numbers with the decimals
// of their field.
std::string fieldText(prism_020_job& job, const WorkArea& wa, std::string_view name) {
  const int i = wa.layout().require(name);
  const auto& f = wa.layout()[static_cast<std::size_t>(i)];
  return job.uni2xml(wa.get(static_cast<std::size_t>(i)), f.type == host::db::FieldType::Numeric ? f.decimals : 0);
}

bool blank(const WorkArea& wa, std::string_view name) { return wa[name].empty(); }

}  // namespace

bool prism_020_job::export2xml() {
  return step([&] {
    DocumentWriter out(aOutFile.back().tempFile);
    xml_f_header(out);
    xml_f_gdpr(out);
    xml_f_jobs(out);
    xml_f_end(out);
    out.close();
  });
}

std::string prism_020_job::ex_dej_hodnotu(int element) {
  try {
    auto& vc = *host::host().goVC;
    Value v;
    switch (element) {
      case 2: v = Value(vc.cWorksID() + "_" + cDealer); break;
      case 3: v = Value(iSequence + 1); break;
      case 4: v = Value("Vorn s.r.o."); break;
      case 5: v = Value("Movar"); break;
      case 6: v = Value(cDMSVersion); break;
      case 7: v = Value(""); break;
      case 10: v = Value(vc.iNarodSpec() == 2 ? "SK" : "CZ"); break;
      case 11: v = Value(vc.iNarodSpec() == 2 ? "EUR" : "CZK"); break;
      case 12: v = Value(iZnacka == 20 ? "CORVEL" : "BRYN HALDE"); break;
      case 13: v = Value(cDealer); break;
      default: break;
    }
    return uni2xml(v);
  } catch (...) {
    // The value stays empty; the document is written on.
    const auto error = std::current_exception();
    const std::string text =
        oZapisError ? oZapisError->zapis_error(host::caught(error), self(), oZapisError->iEM_Write) : std::string();
    setMessage(std::string(host::framework::texts::kConflictHeading) + "\r\n\r\n" + text);
    return {};
  }
}

void prism_020_job::xml_f_header(DocumentWriter& out) {
  std::string piece = "<DMSextract Source=\"" + ex_dej_hodnotu(2) + "\" Sequence=\"" + ex_dej_hodnotu(3) +
                      "\" DMSVendor=\"" + ex_dej_hodnotu(4) + "\" DMSProductName=\"" + ex_dej_hodnotu(5) +
                      "\" DMSVersion=\"" + ex_dej_hodnotu(6) + "\" DMSNotes=\"" + ex_dej_hodnotu(7) + "\">\n";
  piece += indent(1) + "<Site>\n";
  piece += indent(2) + "<Country>" + ex_dej_hodnotu(10) + "</Country>\n";
  piece += indent(2) + "<Currency>" + ex_dej_hodnotu(11) + "</Currency>\n";
  piece += indent(2) + "<Franchise>" + ex_dej_hodnotu(12) + "</Franchise>\n";
  piece += indent(2) + "<FranchiseCode>" + ex_dej_hodnotu(13) + "</FranchiseCode>";
  out.add2xml(piece);
}

void prism_020_job::xml_f_end(DocumentWriter& out) { out.add2xml(indent(1) + "</Site>\n</DMSextract>"); }

// ---- consent records ----

void prism_020_job::xml_f_gdpr(DocumentWriter& out) {
  auto& gdpr = host::host().session().area("cGdpr");
  out.add2xml(indent(2) + "<CustomerPermissions>");
  for (gdpr.goTop(); !gdpr.eof(); gdpr.skip()) {
    out.add2xml(gdprConsentPiece());
    ++iCountGdpr;
  }
  out.add2xml(indent(2) + "</CustomerPermissions>");
}

std::string prism_020_job::gdprConsentPiece() {
  auto& g = host::host().session().area("cGdpr");
  std::string piece = indent(3) + "<CustomerPermission CollectionDate=\"" + fieldText(*this, g, "p_CollD") + "\">\n";
  piece += indent(4) + "<Customer Account=\"" + fieldText(*this, g, "p_Account") + "\"> " +
           xml_f_gdpr_getperm("p_", true) + "\n" + indent(4) + "</Customer>\n";
  piece += indent(4) + "<VehicleOwner" + xml_f_gdpr_get_o_r("o_") + "> " + xml_f_gdpr_getperm("o_", false) + "\n" +
           indent(4) + "</VehicleOwner>\n";
  piece += indent(4) + "<VehicleUser" + xml_f_gdpr_get_o_r("u_") + "> " + xml_f_gdpr_getperm("u_", false) + "\n" +
           indent(4) + "</VehicleUser>\n";
  piece += indent(3) + "</CustomerPermission>";
  return piece;
}

std::string prism_020_job::xml_f_gdpr_get_o_r(const std::string& prefix) {
  auto& g = host::host().session().area("cGdpr");
  std::string attributes;
  if (!blank(g, prefix + "VIN")) attributes += " VIN=\"" + fieldText(*this, g, prefix + "VIN") + "\"";
  if (!blank(g, prefix + "SPZ")) attributes += " Registration=\"" + fieldText(*this, g, prefix + "SPZ") + "\"";
  return attributes;
}

std::string prism_020_job::xml_f_gdpr_getname(const std::string& prefix) {
  auto& g = host::host().session().area("cGdpr");
  auto f = [&](const char* name) { return fieldText(*this, g, prefix + name); };
  if (!blank(g, prefix + "title") || !blank(g, prefix + "FirstN") || !blank(g, prefix + "LastN"))
    return element(5, "Title", f("title")) + element(5, "FirstName", f("FirstN")) + element(5, "LastName", f("LastN"));
  return element(5, "CustomerName", f("CustN"));
}

std::string prism_020_job::xml_f_gdpr_getperm(const std::string& prefix, bool customer) {
  auto& g = host::host().session().area("cGdpr");
  if (!customer && !g[prefix + "lSac"].logical()) return line(5, "<SameAsCustomer/>");
  auto f = [&](const std::string& name) { return fieldText(*this, g, prefix + name); };
  auto has = [&](const std::string& name) { return !blank(g, prefix + name); };
  // A permission: "N" when not given; its source when granted.
  auto permission = [&](const char* name, const std::string& field, const std::string& sourceField) {
    std::string text = element(6, name, has(field) ? f(field) : "N");
    const bool granted = host::db::upperName(host::db::trimBoth(g[prefix + field].text())) == "Y";
    if (granted && g[prefix + sourceField].number() != 0)
      text += element(6, (std::string(name) + "Source").c_str(), f(sourceField));
    return text;
  };
  std::string text = xml_f_gdpr_getname(prefix) + line(5, "<ContactPermissions>");
  if (has("TeleP")) text += element(6, "TelephonePrivate", f("TeleP"));
  if (has("TeleB")) text += element(6, "TelephoneBusiness", f("TeleB"));
  if (has("TeleM")) text += element(6, "TelephoneMobile", f("TeleM"));
  text += permission("MarketingByTelephone", "MBTel", "MBTelS");
  text += permission("MarketingBySMS", "MBS", "MBSS");
  if (has("Email")) text += element(6, "Email", f("Email"));
  text += permission("MarketingByEmail", "MBE", "MBES");
  if (has("AdrL1") || has("AdrL2") || has("AdrL3") || has("AdrL4")) {
    text += line(6, "<Address>");
    for (const char* n : {"1", "2", "3", "4"})
      text += element(7, (std::string("Addressline") + n).c_str(), f(std::string("AdrL") + n));
    text += line(6, "</Address>");
  }
  if (has("PSC")) text += element(6, "Postcode", f("PSC"));
  text += permission("MarketingByPost", "MBP", "MBPS");
  text += element(6, "UseDetailsForSurvey", has("UseDFS") ? f("UseDFS") : "N");
  text += element(6, "UseDetailsForProfiling", has("UseDFP") ? f("UseDFP") : "N");
  text += line(5, "</ContactPermissions>");
  return text;
}

// ---- bookings ----

void prism_020_job::xml_f_jobs(DocumentWriter& out) {
  auto& jobs = host::host().session().area("cObjednav");
  auto ofBranch = [&] { return jobs["f_id"].integer() == iF_id_zp; };
  bool any = false;
  for (jobs.goTop(); !jobs.eof() && !any; jobs.skip()) any = ofBranch();
  if (!any) return;
  out.add2xml(line(2, "<Jobs>"));
  for (jobs.goTop(); !jobs.eof(); jobs.skip()) {
    if (!ofBranch()) continue;
    out.add2xml(bookingPiece());
    ++iCountJobs;
  }
  out.add2xml(line(2, "</Jobs>"));
}

std::string prism_020_job::bookingPiece() {
  auto& j = host::host().session().area("cObjednav");
  auto f = [&](const char* name) { return fieldText(*this, j, name); };
  const host::db::DateTime start = j["o_zac"].isNull() ? host::db::DateTime() : j["o_zac"].dateTime();
  std::string time;
  if (!start.isEmpty()) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", start.hour(), start.minute(), start.second());
    time = buf;
  }
  std::string piece = indent(3) + "<Job Id=\"" + f("o_id") + "\" Date=\"" + uni2xml(Value(start.date())) +
                      "\" Time=\"" + time + "\" Action=\"" + f("actions") + "\" >\n";

  std::string customer;
  if (blank(j, "o_jm_zak") && blank(j, "Titul") && blank(j, "FirstName") && blank(j, "LastName"))
    customer = line(5, "<IdentityNotKnown/>");
  else if (!blank(j, "o_jm_zak"))
    customer = element(5, "CustomerName", f("o_jm_zak"));
  else
    customer = element(5, "Title", f("Titul")) + element(5, "FirstName", f("FirstName")) +
               element(5, "LastName", f("LastName"));
  piece += indent(4) + "<Customer> " + customer + "\n" + indent(4) + "</Customer>\n";

  std::string vehicle = element(5, "VIN", f("vin")) + element(5, "Registration", f("spz")) +
                        element(5, "Manufacturer", f("Manufactur")) + element(5, "Model", f("model"));
  if (j["Kilometres"].number() != 0)
    vehicle += line(5, "<Odometer>") + element(6, "Kilometres", f("Kilometres")) + line(5, "</Odometer>");
  piece += indent(4) + "<Vehicle> " + vehicle + "\n" + indent(4) + "</Vehicle> ";

  if (!blank(j, "czak")) {
    piece += line(4, "<RepairOrder Id=\"" + f("czak") + "\">");
    if (!blank(j, "KOD")) piece += element(5, "Code", f("KOD"));
    if (j["o_delka"].number() != 0) piece += element(5, "Quantity", uni2xml(j["o_delka"], 1));
    piece += element(5, "Description", f("o_popis"));
    piece += element(5, "JobType", "S");
    piece += line(4, "</RepairOrder>");
  }
  piece += "\n" + indent(3) + "</Job>";
  return piece;
}

}  // namespace reports::prism
