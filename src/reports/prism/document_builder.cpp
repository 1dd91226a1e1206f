#include "reports/prism/document_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "frame/report_job.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/platform/winpath.h"
#include "host/platform/codepage.h"
#include "host/session/customer.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/prism/cursors.h"

namespace reports::prism {

namespace fn = host::db::fn;
using db::Bag;
using db::BagPtr;
using db::Value;
using db::WorkArea;
using host::framework::XmlElementPtr;

namespace {

// Ids of the element table that rules of the builder name.
namespace id {
constexpr std::int64_t kRoot = 1;
constexpr std::int64_t kSite = 8;
constexpr std::int64_t kInvoice = 15;
constexpr std::int64_t kCustomer = 19;
constexpr std::int64_t kCustomerAddressLine = 25;
constexpr std::int64_t kVehicle = 31;
constexpr std::int64_t kOdometer = 36;
constexpr std::int64_t kVehicleUser = 42;
constexpr std::int64_t kUserAddressLine = 49;
constexpr std::int64_t kVehicleOwner = 58;
constexpr std::int64_t kOwnerAddressLine = 65;
constexpr std::int64_t kPartsInvoiceLine = 75;
constexpr std::int64_t kPurchase = 85;
constexpr std::int64_t kServiceInvoiceLine = 89;
constexpr std::int64_t kOtherInvoiceLine = 99;
constexpr std::int64_t kInvoiceSummary = 108;
constexpr std::int64_t kBodyPaint = 111;
constexpr std::int64_t kBody = 112;
constexpr std::int64_t kPaint = 113;
constexpr std::int64_t kRepairOrders = 117;
constexpr std::int64_t kRepairOrder = 118;
constexpr std::int64_t kLabourRecord = 123;
constexpr std::int64_t kPartsStk = 131;
constexpr std::int64_t kPtStk = 135;
constexpr std::int64_t kStockLast = 141;
}  // namespace id

constexpr const char* kConflictHeading = "Došlo ke konfliktu:";
constexpr const char* kDeclaration = R"(version="1.0" encoding="UTF-8" standalone="yes")";
constexpr const char* kRootName = "DMSextract";

// Invoice types and labour lines.
constexpr std::int64_t kBodyShopGroup = 1000050;  // askupiny.kat_kod of a body-shop job order
constexpr std::int64_t kInspectionGroup = 1000072;  // operation group of a service inspection
constexpr std::int64_t kLastServiceCategory = 89;   // categories up to 89 are service labour

// Customer types: a group of the brand whose code starts with the lead
// character 0xFF of the host's code page and one of these names.
constexpr const char* kCustomerTypes[] = {"IMT", "Karosárna", "Franšízový dealer", "Autorizovaný opravce",
                                          "Specialista", "Ostatní"};
constexpr const char* kUnclassified = "Nezařazení";
constexpr const char* kRetail = "Maloobchod";
constexpr std::int64_t kNaturalPerson = 10;  // z_pf
constexpr std::int64_t kPhone = 10, kMobile = 30, kEmail = 40;  // zs_typ

const std::string& groupLead() {
  static const std::string lead = host::cp::cp1250ToUtf8("\xFF");
  return lead;
}

std::string franchiseName(std::int64_t brand) { return brand == 20 ? "CORVEL" : "BRYN HALDE"; }

std::string trim(const Value& v) { return v.isText() ? fn::allTrim(v.text()) : std::string(); }
std::string trimR(const Value& v) { return v.isText() ? fn::rTrim(v.text()) : std::string(); }
std::int64_t integerOf(const Value& v) { return v.isNumeric() ? v.integer() : 0; }
double numberOf(const Value& v) { return v.isNumeric() ? v.number() : 0.0; }
bool isZero(const Value& v) { return !v.isNumeric() || v.number() == 0.0; }

Value absolute(const Value& v) {
  if (v.type() == db::Type::Money) return v.money() < db::Money() ? Value(-v.money()) : v;
  if (v.type() == db::Type::Integer) return Value(v.integer() < 0 ? -v.integer() : v.integer());
  return Value(std::fabs(numberOf(v)));
}

// Whether a field's value equals a key: texts without trailing blanks,
// numbers by value.
bool sameKey(const Value& field, const Value& key) {
  if (field.isText() && key.isText()) return fn::rTrim(field.text()) == fn::rTrim(key.text());
  if (field.isNumeric() && key.isNumeric()) return field.number() == key.number();
  return field == key;
}

// Puts a work area's order and record pointer back as they were.
class KeepPlace {
 public:
  explicit KeepPlace(WorkArea& wa) : wa_(wa), order_(wa.order()), eof_(wa.eof()), recno_(wa.recno()) {}
  ~KeepPlace() {
    try {
      if (wa_.order() != order_) wa_.setOrder(order_);
      if (eof_ || recno_ > wa_.recCount()) {
        wa_.goBottom();
        if (!wa_.eof()) wa_.skip(1);
      } else {
        wa_.go(recno_);
      }
    } catch (...) {
      // The place is a courtesy to the caller; the rows read are what counts.
    }
  }
  KeepPlace(const KeepPlace&) = delete;
  KeepPlace& operator=(const KeepPlace&) = delete;

 private:
  WorkArea& wa_;
  std::string order_;
  bool eof_;
  std::int64_t recno_;
};

// Runs body on each row of a work area whose column equals key, in the
// area's order, until body answers false. A tag named as the column is used
// to find them (the order in force is put back afterwards); without one the
// area is scanned. The record pointer stands on each row while body runs.
template <typename Body>
void forRows(WorkArea& wa, std::string_view column, const Value& key, Body&& body) {
  if (wa.hasTag(column)) {
    std::string saved = wa.order();
    if (!host::platform::equalsIgnoreCase(saved, column)) wa.setOrder(column);
    Value seekKey = key.isText() ? Value(fn::rTrim(key.text())) : key;
    try {
      if (wa.seek(seekKey)) {
        for (; !wa.eof() && wa.keyMatches(seekKey); wa.skip(1))
          if (sameKey(wa.get(column), key) && !body()) break;
      }
    } catch (...) {
      if (wa.order() != saved) wa.setOrder(saved);
      throw;
    }
    if (wa.order() != saved) wa.setOrder(saved);
    return;
  }
  for (wa.goTop(); !wa.eof(); wa.skip(1))
    if (sameKey(wa.get(column), key) && !body()) break;
}

// Whether a row of column = key satisfies pred; the pointer stays where it was.
template <typename Pred>
bool anyRow(WorkArea& wa, std::string_view column, const Value& key, Pred&& pred) {
  KeepPlace keep(wa);
  bool found = false;
  forRows(wa, column, key, [&] {
    found = pred();
    return !found;
  });
  return found;
}

bool anyRow(WorkArea& wa, std::string_view column, const Value& key) {
  return anyRow(wa, column, key, [] { return true; });
}

// The row of column = key as a bag of its fields; null when there is none.
BagPtr rowOf(WorkArea& wa, std::string_view column, const Value& key) {
  KeepPlace keep(wa);
  BagPtr row;
  forRows(wa, column, key, [&] {
    row = wa.scatter();
    return false;
  });
  return row;
}

// Fewest decimals 0..4 at which a number is exact, else 5.
int decimalsOf(const Value& v) {
  if (v.type() == db::Type::Integer) return 0;
  if (v.type() == db::Type::Money) {
    std::int64_t u = v.money().units();
    int d = 0;
    for (std::int64_t step = 10000; d < 4 && u % step != 0; step /= 10) ++d;
    return d;
  }
  double x = v.number();
  double scale = 1;
  for (int d = 0; d <= 4; ++d, scale *= 10) {
    double s = x * scale;
    if (std::fabs(s - std::round(s)) <= 1e-9 * std::max(1.0, std::fabs(s))) return d;
  }
  return 5;
}

// A table or cursor of the current data session by its alias (error 13 when it is not open).
WorkArea& area(std::string_view alias) { return host::host().session().area(alias); }

}  // namespace

// ---- value helpers -----------------------------------------------------------

std::string value2string(const Value& v) {
  switch (v.type()) {
    case db::Type::Text:
    case db::Type::Memo: {
      std::string out;
      for (char c : fn::allTrim(v.text()))
        if (static_cast<unsigned char>(c) >= 32) out += c;
      return out;
    }
    case db::Type::Number:
    case db::Type::Integer:
    case db::Type::Money: {
      int d = decimalsOf(v);
      std::string s = v.type() == db::Type::Integer ? fn::str(v.integer(), 15, 0) : fn::str(v.number(), 15, d);
      s = fn::allTrim(s);
      for (char& c : s)
        if (c == ',') c = '.';
      return s;
    }
    case db::Type::Logical: return v.logical() ? "true" : "false";
    case db::Type::Date: return v.date().iso();
    case db::Type::DateTime: {
      std::string s = v.dateTime().iso();
      if (s.size() > 10) s[10] = 'T';
      return s;
    }
    default: return {};
  }
}

std::string uprav_telefon(std::string_view phone) {
  std::string out;
  for (char c : phone)
    if (c != ' ') out += c;
  return out;
}

std::string fileNameSafe(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 32 || c == 127) continue;
    switch (c) {
      case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*': continue;
      default: out += static_cast<char>(c);
    }
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  std::size_t lead = 0;
  while (lead < out.size() && out[lead] == ' ') ++lead;
  return out.substr(lead);
}

std::string withoutEmptySections(std::string_view xml, bool* removed) {
  static constexpr std::string_view kEmpty[] = {"<Transactions/>", "<RepairOrders/>"};
  std::string out;
  out.reserve(xml.size());
  bool any = false;
  std::size_t done = 0;  // xml before it is in out
  for (std::size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at + 1)) {
    for (std::string_view empty : kEmpty) {
      if (xml.compare(at, empty.size(), empty) != 0) continue;
      out.append(xml.substr(done, at - done));
      done = at + empty.size();
      at = done - 1;
      any = true;
      break;
    }
  }
  out.append(xml.substr(done));
  if (removed) *removed = any;
  return out;
}

// ---- the document under construction -----------------------------------------

namespace {

// The element table as the walk reads it: rows by id and the children of
// each row in ascending id.
struct ElementTree {
  std::map<std::int64_t, ElementRow> rows;
  std::map<std::int64_t, std::vector<std::int64_t>> children;

  // Reads the element table (alias ipe) of the current data session.
  void load() {
    auto& ipe = area(kElementTableAlias);
    KeepPlace keep(ipe);
    ipe.scan([&] {
      ElementRow r;
      r.id = integerOf(ipe["e_id"]);
      r.parent = integerOf(ipe["parent"]);
      r.name = trim(ipe["e_name"]);
      r.type = fn::upper(trim(ipe["e_type"]));
      r.format = fn::upper(trim(ipe["format"]));
      r.mandatory = fn::upper(trim(ipe["mandatory"]));
      rows.emplace(r.id, r);
    });
    for (const auto& [rid, r] : rows) children[r.parent].push_back(rid);  // the map is in ascending id
  }
};

// The document of the builder; without its empty sections when asked.
class ExtractDocument : public host::framework::tvorba_xml {
 public:
  using tvorba_xml::tvorba_xml;
  bool emptySectionsOut = false;
  std::string xml() const override {
    std::string text = tvorba_xml::xml();
    return emptySectionsOut ? withoutEmptySections(text) : text;
  }
};

}  // namespace

struct DmsExtractBuilder::RunData {
  std::optional<ElementTree> elements;  // read for the first document
  std::map<std::int64_t, std::shared_ptr<host::CustomerCard>> cards;  // by customer, as loaded
};

struct DmsExtractBuilder::Walk {
  std::shared_ptr<ExtractDocument> xml;
  const ElementTree* elements = nullptr;  // the run's, or own
  ElementTree own;
  std::map<std::int64_t, BagPtr> vehicles;  // rows of vozid_ev by v_id (null: none), as read for the document

  const ElementRow* find(std::int64_t rowId) const {
    auto it = elements->rows.find(rowId);
    return it == elements->rows.end() ? nullptr : &it->second;
  }
  const std::vector<std::int64_t>& childrenOf(std::int64_t rowId) const {
    static const std::vector<std::int64_t> none;
    auto it = elements->children.find(rowId);
    return it == elements->children.end() ? none : it->second;
  }
};

namespace {

// The rows of one element id outside a document (the element table the
// program carries).
const ElementRow* carriedRow(std::int64_t rowId) {
  for (const auto& r : elementTableRows())
    if (r.id == rowId) return &r;
  return nullptr;
}

}  // namespace

// The builder's internal steps; each throws on failure (a refusal for a
// rule that fails, which stores no message), and the entries trap.
class DmsExtractSteps {
 public:
  DmsExtractSteps(DmsExtractBuilder& b, frame::ReportJob& job, DmsExtractState& st, DmsExtractBuilder::Walk* walk)
      : b_(b), job_(job), st_(st), walk_(walk) {}

  // ---- the walk ----
  void row(const XmlElementPtr& parent, std::int64_t rowId);
  void repeated(const XmlElementPtr& parent, const ElementRow& r);
  void children(const XmlElementPtr& el, std::int64_t rowId, const std::vector<std::int64_t>& leftOut = {});
  std::string value(const ElementRow& r, const Value& misc = {});
  void nameFile();

  // ---- values ----
  std::string invoiceType(std::string_view aliasAozak);
  std::string orderText(const std::string& czak);
  std::string mainOperation(std::string_view aliasAopozice);

  // ---- records ----
  void fill(std::string_view name, const Value& misc);
  void fillCustomer(WorkArea& aozak);
  void fillVehicle(WorkArea& aozak);
  void fillVehicleUser(WorkArea& aozak);
  void fillVehicleOwner(WorkArea& aozak);
  void fillInvoiceSummary(WorkArea& aozak);
  void fillLabourRecord(WorkArea& aopozice, WorkArea& aozak);
  void personProperties(Bag& rec, host::CustomerCard& card);

 private:
  host::CustomerCard& card(std::int64_t customerId, std::shared_ptr<host::CustomerCard>& keep);
  std::int64_t mainContactOf(std::int64_t customerId);
  bool consented(std::int64_t contactId);
  Value property(const BagPtr& rec, const std::string& name);
  std::string currentCzak() { return trimR(area(cursors::kAozak)["czak"]); }
  bool holds(const BagPtr& rec, const std::string& key, const Value& v) {
    return rec && rec->has(key) && sameKey(rec->get(key), v);
  }
  static Value addressOf(host::CustomerCard& c) {
    auto lines = db::Collection::make();
    lines->add(c.get("za_ulice1"));
    lines->add(c.get("za_misto"));
    return Value(lines);
  }
  static bool hasAddress(host::CustomerCard& c) {
    return !trim(c.get("za_ulice1")).empty() || !trim(c.get("za_misto")).empty();
  }
  // The vehicle's row, read once per document (the vehicle, its user and
  // its owner each need it).
  BagPtr vehicleRow(WorkArea& aozak);

  DmsExtractBuilder& b_;
  frame::ReportJob& job_;
  DmsExtractState& st_;
  DmsExtractBuilder::Walk* walk_;
};

BagPtr DmsExtractSteps::vehicleRow(WorkArea& aozak) {
  std::int64_t vid = integerOf(aozak["v_id"]);
  if (vid == 0) return nullptr;
  auto read = [&] { return rowOf(area("vozid_ev"), "v_id", Value(vid)); };
  if (!walk_) return read();
  if (auto at = walk_->vehicles.find(vid); at != walk_->vehicles.end()) return at->second;
  return walk_->vehicles.emplace(vid, read()).first->second;
}

// ---- walk of one row ------------------------------------------------------------

void DmsExtractSteps::row(const XmlElementPtr& parent, std::int64_t rowId) {
  const ElementRow* r = walk_->find(rowId);
  if (!r) host::refuse();
  auto& xml = *walk_->xml;
  XmlElementPtr el;
  if (r->format == "STRUCTURE") {
    if (rowId == id::kOdometer && fn::val(trim(area(cursors::kAozak)["atachom"])) <= 0) return;
    if (rowId == id::kPurchase) return;
    if (rowId == id::kRepairOrders && st_.iRepairOrdersCount <= 0) return;
    el = xml.vytvor_element(Value(parent), r->name, Value());
  } else if (r->format == "MULTIPLE") {
    repeated(parent, *r);
    return;
  } else if (r->type == "ATTRIBUTE") {
    std::string v = value(*r);
    if (!v.empty() || r->mandatory == "M") xml.pridej_atribut(Value(parent), r->name, Value(v));
    return;
  } else if (r->type == "ELEMENT") {
    std::string v = value(*r);
    if (v.empty() && r->mandatory != "M") return;
    el = xml.vytvor_element(Value(parent), r->name, Value(v));
  } else {
    return;
  }

  // Skip rules of the element just made.
  std::vector<std::int64_t> leftOut;
  auto marker = [&](const char* name) { xml.vytvor_element(Value(el), name, Value()); };
  switch (rowId) {
    case id::kSite:
      if (st_.lDavka)
        for (std::int64_t i = id::kPartsStk; i <= id::kStockLast; ++i) leftOut.push_back(i);
      break;
    case id::kCustomer:
      fill("OCUSTOMER", Value(cursors::kAozak));
      for (const char* m : {"IdentityNotKnown", "IdentityWithheld"}) {
        if (!b_.oCustomer->has(m)) continue;
        marker(m);
        leftOut = {23, 24, 26, 27, 28};
        break;
      }
      break;
    case id::kVehicle:
      fill("OVEHICLE", Value(cursors::kAozak));
      if (b_.oVehicle->has("IdentityNotKnown")) {
        marker("IdentityNotKnown");
        for (std::int64_t i = 32; i <= 73; ++i) leftOut.push_back(i);
      }
      break;
    case id::kVehicleUser:
      fill("OVEHICLEUSER", Value(cursors::kAozak));
      for (const char* m : {"IdentityWithheld", "IdentityNotKnown"}) {
        if (!b_.oVehicleUser->has(m)) continue;
        marker(m);
        return;
      }
      break;
    case id::kVehicleOwner:
      fill("OVEHICLEOWNER", Value(cursors::kAozak));
      if (b_.oVehicleOwner->has("SeeVehicleUser")) {
        marker("SeeVehicleUser");
        return;
      }
      break;
    case id::kInvoiceSummary:
      fill("OINVOICESUMMARY", Value(cursors::kAozak));
      if (isZero(property(b_.oInvoiceSummary, "SubtotalLabourBodyPaint"))) leftOut = {id::kBodyPaint};
      else leftOut = {id::kBody, id::kPaint};
      break;
    default: break;
  }
  children(el, rowId, leftOut);
}

void DmsExtractSteps::children(const XmlElementPtr& el, std::int64_t rowId, const std::vector<std::int64_t>& leftOut) {
  for (std::int64_t child : walk_->childrenOf(rowId)) {
    if (std::find(leftOut.begin(), leftOut.end(), child) != leftOut.end()) continue;
    row(el, child);
  }
}

// ---- repeated elements ------------------------------------------------------------

void DmsExtractSteps::repeated(const XmlElementPtr& parent, const ElementRow& r) {
  auto& xml = *walk_->xml;
  auto one = [&] {
    auto el = xml.vytvor_element(Value(parent), r.name, Value());
    children(el, r.id);
    return true;
  };
  auto forOrders = [&](auto&& each) {
    auto& aozak = area(cursors::kAozak);
    for (aozak.goTop(); !aozak.eof(); aozak.skip(1)) each(aozak);
  };
  auto serviceLine = [](WorkArea& pos) {
    return integerOf(pos["bkods"]) <= kLastServiceCategory && !isZero(pos["cena"]);
  };
  switch (r.id) {
    case id::kInvoice:
      forOrders([&](WorkArea& aozak) {
        Value czak = aozak["czak"];
        auto& pos = area(cursors::kAopozice);
        if (anyRow(pos, "czak_skut", czak, [&] { return !isZero(pos["cena"]); })) {
          ++st_.iRepairOrdersCount;
        } else {
          double parts = 0;
          auto& skarty = area(cursors::kSkarty);
          KeepPlace keep(skarty);
          forRows(skarty, "czak_skut", czak, [&] {
            parts += numberOf(skarty["cena"]);
            return true;
          });
          if (std::fabs(parts) < 0.00005) return;
        }
        b_.cInvoiceType.clear();
        one();
        aozak.replace("InvoiceType", Value(b_.cInvoiceType));
        ++st_.iCountLns;
      });
      break;
    case id::kCustomerAddressLine:
    case id::kUserAddressLine:
    case id::kOwnerAddressLine: {
      const BagPtr& rec = r.id == id::kCustomerAddressLine ? b_.oCustomer
                          : r.id == id::kUserAddressLine   ? b_.oVehicleUser
                                                           : b_.oVehicleOwner;
      if (!rec) host::refuse();
      if (rec->has("czak") && !sameKey(rec->get("czak"), Value(currentCzak()))) host::refuse();
      auto lines = rec->get("Address").as<db::Collection>();
      if (!lines) host::refuse();
      for (std::size_t i = 1; i <= lines->count(); ++i) {
        std::string line = value(r, lines->item(i));
        if (!line.empty()) xml.vytvor_element(Value(parent), r.name, Value(line));
      }
      break;
    }
    case id::kPartsInvoiceLine:
    case id::kServiceInvoiceLine:
    case id::kOtherInvoiceLine:
    case id::kLabourRecord: {
      bool parts = r.id == id::kPartsInvoiceLine;
      auto& wa = area(parts ? cursors::kSkarty : cursors::kAopozice);
      forRows(wa, "czak_skut", Value(currentCzak()), [&] {
        bool take = parts || (r.id == id::kOtherInvoiceLine ? integerOf(wa["bkods"]) > kLastServiceCategory &&
                                                                  !isZero(wa["cena"])
                                                            : serviceLine(wa));
        return take ? one() : true;
      });
      break;
    }
    case id::kRepairOrder:
      forOrders([&](WorkArea& aozak) {
        auto& pos = area(cursors::kAopozice);
        if (anyRow(pos, "czak_skut", aozak["czak"], [&] { return serviceLine(pos); })) one();
      });
      break;
    case id::kPartsStk: {
      if (st_.lNeposilatStavySkladu) break;
      auto& sklady = area(cursors::kSklady);
      for (sklady.goTop(); !sklady.eof(); sklady.skip(1))
        if (anyRow(area(cursors::kSklad), "sklad_id", sklady["sklad_id"])) one();
      break;
    }
    case id::kPtStk: {
      auto& sklad = area(cursors::kSklad);
      forRows(sklad, "sklad_id", area(cursors::kSklady)["sklad_id"], one);
      break;
    }
    default: break;  // a repeated row without a source writes nothing
  }
}

// ---- values by id ------------------------------------------------------------------

Value DmsExtractSteps::property(const BagPtr& rec, const std::string& name) {
  if (!rec) host::refuse();
  return rec->get(name);  // a row that names no property of its record is an error of the table
}

std::string DmsExtractSteps::value(const ElementRow& r, const Value& misc) {
  auto& vc = *host::host().goVC;
  const std::int64_t i = r.id;
  auto order = [&](std::string_view field) { return area(cursors::kAozak)[field]; };
  auto pos = [&](std::string_view field) { return area(cursors::kAopozice)[field]; };
  auto part = [&](std::string_view field) { return area(cursors::kSkarty)[field]; };
  auto stock = [&](std::string_view field) { return area(cursors::kSklad)[field]; };
  auto record = [&](const char* name, const BagPtr& rec) {
    fill(name, Value(cursors::kAozak));
    return property(rec, r.name);
  };
  auto labourLine = [&](std::int64_t k) -> Value {  // 0 Type .. 7 MenuCode
    switch (k) {
      case 0: return numberOf(pos("cena")) < 0 ? "return" : "invoice";
      case 1: return pos("bpol");
      case 2: return pos("btext1");
      case 3: return absolute(pos("bskut"));
      case 4: return absolute(pos("naklady"));
      case 5: return absolute(pos("cena"));
      case 6: return absolute(pos("cena_pred_sl"));
      default: return "";
    }
  };

  Value v;
  if (i == 2) v = vc.cWorksID() + "_" + job_.cDealer;
  else if (i == 3 || i == 9) v = Value(st_.iSequence + 1);
  else if (i == 4) v = "Vorn s.r.o.";
  else if (i == 5) v = "Movar";
  else if (i == 6) v = st_.cDMSVersion;
  else if (i == 10) v = vc.iNarodSpec() == 2 ? "SK" : "CZ";
  else if (i == 11) v = vc.iNarodSpec() == 2 ? "EUR" : "CZK";
  else if (i == 12 || i == 133) v = franchiseName(job_.iZnacka);
  else if (i == 13) v = job_.cDealer;
  else if (i == 16) {
    std::string doc = std::to_string(integerOf(order("id_doklad")));
    if (doc.size() < 9) doc.insert(0, 9 - doc.size(), '0');
    v = std::to_string(integerOf(order("uct_objekt"))) + doc;
  } else if (i == 17 || i == 121) v = order("adatfa");
  else if (i == 18) v = invoiceType(cursors::kAozak);
  else if ((i >= 20 && i <= 24) || (i >= 26 && i <= 28)) v = record("OCUSTOMER", b_.oCustomer);
  else if (i == id::kCustomerAddressLine || i == id::kUserAddressLine || i == id::kOwnerAddressLine) v = misc;
  else if (i == 29) v = order("uzavrel");
  else if (i == 30 || i == 74 || i == 119) v = order("czak");
  else if ((i >= 32 && i <= 35) || (i >= 37 && i <= 41) || i == 142) v = record("OVEHICLE", b_.oVehicle);
  else if ((i >= 43 && i <= 48) || (i >= 50 && i <= 57)) v = record("OVEHICLEUSER", b_.oVehicleUser);
  else if ((i >= 59 && i <= 64) || (i >= 66 && i <= 73)) v = record("OVEHICLEOWNER", b_.oVehicleOwner);
  else if (i == 76) v = numberOf(part("spocet")) > 0 ? "return" : "invoice";
  else if (i == 78) v = part("sjkpov");
  else if (i == 79) {
    auto brand = integerOf(part("znac_id"));
    v = brand == 20 ? "CORVEL" : brand == 63 ? "BRYN HALDE" : "Other";
  } else if (i == 80) v = Value(integerOf(part("znac_id")) == job_.iZnacka ? 1 : 0);
  else if (i == 81) v = absolute(part("spocet"));
  else if (i == 82) v = absolute(part("naklady"));
  else if (i == 83) v = absolute(part("cena"));
  else if (i == 84) v = Value(std::fabs(numberOf(part("spocet")) * numberOf(part("sbcena"))));
  else if (i >= 90 && i <= 97) v = labourLine(i - 90);
  else if (i == 98) v = mainOperation(cursors::kAopozice);
  else if (i >= 100 && i <= 107) v = labourLine(i - 100);
  else if (i >= 109 && i <= 116) v = record("OINVOICESUMMARY", b_.oInvoiceSummary);
  else if (i == 120) v = order("adatpr");
  else if (i == 122) v = order("aprevz");
  else if (i >= 124 && i <= 129) {
    auto aliases = Bag::make();
    aliases->set("cAliasAopozice", cursors::kAopozice).set("cAliasAozak", cursors::kAozak);
    fill("OLABOURRECORD", Value(aliases));
    v = property(b_.oLabourRecord, r.name);
  } else if (i == 130) v = orderText(trimR(order("czak")));
  else if (i == 132) v = job_.tNow.date();
  else if (i == 134) v = area(cursors::kSklady)["sklad_id"];
  else if (i == 136) v = stock("sjkpov");
  else if (i == 137) v = stock("skusy");
  else if (i == 139) v = stock("sdatum");
  else if (i == 140) v = stock("tdatum");
  else if (i == 141) v = stock("scena");
  // Every other id (the root, 7, 14, 77, 85 to 88, 97, 107, 138, ...) is empty.
  return value2string(v);
}

// ---- invoice type, main operation, job-order text ------------------------------------

std::string DmsExtractSteps::invoiceType(std::string_view aliasAozak) {
  auto& aozak = area(aliasAozak);
  Value czak = aozak["czak"];
  std::string pay = trim(aozak["atypz"]);
  Value variant = Value(trim(aozak["avar"]));
  bool priced = anyRow(area(cursors::kAopozice), "czak_skut", czak);
  auto& groups = area("askupiny");
  bool body = anyRow(groups, "czak", czak, [&] { return integerOf(groups["kat_kod"]) == kBodyShopGroup; });
  auto cash = [&] { return pay == "F" || pay == "H" || pay == "K" || pay == "D"; };
  auto workshop = [&]() -> std::string {
    const char* kind = body ? "Bodyshop" : "Workshop";
    if (integerOf(aozak["tzk_tzk"]) == 2) return std::string(kind) + "Warranty";
    if (pay == "X") return std::string(kind) + "Account";
    if (cash()) return std::string(kind) + "Cash";
    if (pay == "N") return std::string(kind) + "Internal";
    return {};
  };
  std::string type;
  bool counter = anyRow(area(cursors::kPultVarianty), "var", variant);
  if (pay == "N" && !priced) type = "PartsInternal";
  else if (counter && priced) type = workshop();
  else if (counter) type = pay == "X" ? "PartsAccount" : cash() ? "PartsCash" : pay == "N" ? "PartsInternal" : "PartsOther";
  else if (anyRow(area(cursors::kVsechnyVarianty), "var", variant)) type = workshop();
  b_.cInvoiceType = type;
  return type;
}

std::string DmsExtractSteps::mainOperation(std::string_view aliasAopozice) {
  std::string czak = trimR(area(aliasAopozice)["czak_skut"]);
  if (czak == b_.cCzakHlavniPozice) return "N";
  b_.cCzakHlavniPozice = czak;
  return "Y";
}

std::string DmsExtractSteps::orderText(const std::string& czak) {
  std::string text;
  for (const char* alias : {"aotext", "_aotext"}) {
    auto& t = area(alias);
    if (!anyRow(t, "czak", Value(czak))) continue;
    KeepPlace keep(t);
    forRows(t, "czak", Value(czak), [&] {
      if (integerOf(t["typ_textu"]) == 0) text += trim(t["t_poloz"]) + "|| ";
      return true;
    });
    break;
  }
  return text;
}

// ---- records -----------------------------------------------------------------------

host::CustomerCard& DmsExtractSteps::card(std::int64_t customerId, std::shared_ptr<host::CustomerCard>& keep) {
  auto load = [&] {
    auto& h = host::host();
    auto card = h.goVC->Zakaznik_Karta(Value(customerId), 2, 1, h.dataSessionId()).as<host::CustomerCard>();
    if (!card) host::raise(1924, "Zákazník " + std::to_string(customerId) + " není objekt");
    return card;
  };
  if (!b_.run_) {
    keep = load();
    return *keep;
  }
  auto& cards = b_.run_->cards;
  auto it = cards.find(customerId);
  if (it == cards.end()) it = cards.emplace(customerId, load()).first;
  // A copy of the card as loaded: the fillers switch its contact and address.
  keep = std::make_shared<host::CustomerCard>(*it->second);
  return *keep;
}

std::int64_t DmsExtractSteps::mainContactOf(std::int64_t customerId) {
  auto row = rowOf(area(cursors::kSeznamPrism), "z_id", Value(customerId));
  return row ? integerOf(row->get("z_hkoid")) : 0;
}

bool DmsExtractSteps::consented(std::int64_t contactId) {
  if (!st_.lSouhlasy || contactId <= 0) return false;
  auto& c = area(cursors::kPrismSouhlasy);
  return anyRow(c, "zk_id", Value(contactId), [&] { return integerOf(c["ou_value"]) == 1; });
}

void DmsExtractSteps::fill(std::string_view name, const Value& misc) {
  std::string n = fn::upper(name);
  if (n == "OLABOURRECORD") {
    auto aliases = misc.as<Bag>();
    if (!aliases) host::raise(1924, "Parametr záznamu práce není objekt");
    fillLabourRecord(area(aliases->get("cAliasAopozice").text()), area(aliases->get("cAliasAozak").text()));
    return;
  }
  if (n != "OCUSTOMER" && n != "OVEHICLE" && n != "OVEHICLEUSER" && n != "OVEHICLEOWNER" && n != "OINVOICESUMMARY")
    return;
  auto& aozak = area(misc.isText() ? misc.text() : std::string(cursors::kAozak));
  if (n == "OCUSTOMER") fillCustomer(aozak);
  else if (n == "OVEHICLE") fillVehicle(aozak);
  else if (n == "OVEHICLEUSER") fillVehicleUser(aozak);
  else if (n == "OVEHICLEOWNER") fillVehicleOwner(aozak);
  else fillInvoiceSummary(aozak);
}

void DmsExtractSteps::fillCustomer(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oCustomer, "czak", czak)) return;
  std::int64_t orderer = integerOf(aozak["z_id"]);
  std::int64_t endCustomer = integerOf(aozak["f_id"]);
  std::int64_t contact = integerOf(aozak["k_id"]);
  std::int64_t customer = endCustomer != 0 ? endCustomer : orderer;
  bool isOrderer = customer == orderer;

  auto rec = Bag::make();
  b_.oCustomer = rec;
  rec->set("czak", czak).set("Account", Value(customer)).set("Type", "").set("VATNumber", "");
  auto direct = host::host().goVC->iez_primyprodej();
  if (direct > 0 && direct == customer) {
    rec->set("IdentityNotKnown", "").set("Type", kRetail);
    return;
  }
  std::shared_ptr<host::CustomerCard> keep;
  auto& c = card(customer, keep);
  c.set("zk_id", Value(isOrderer && contact > 0 ? contact : integerOf(c.get("z_hkoid"))));
  c.set("iAdresaIndex", Value(std::int64_t{1}));
  if (!hasAddress(c)) {
    rec->set("IdentityNotKnown", "");
    return;
  }
  std::string type = kUnclassified;
  auto groups = c.get("aZakSkup_Vs").as<db::Collection>();
  std::int64_t count = integerOf(c.get("iZakSkup_Vs"));
  for (std::int64_t g = 1; groups && g <= count && g <= static_cast<std::int64_t>(groups->count()); ++g) {
    auto group = groups->item(static_cast<std::size_t>(g)).as<Bag>();
    if (!group || integerOf(group->get("znac_id")) != job_.iZnacka) continue;
    std::string code = group->get("zsk_kod").isText() ? group->get("zsk_kod").text() : std::string();
    bool typed = false;
    for (const char* t : kCustomerTypes)
      if (code.rfind(groupLead() + t, 0) == 0) typed = true;
    if (!typed) continue;
    type = fn::strTran(code, groupLead(), "");
    break;
  }
  rec->set("Type", Value(type)).set("VATNumber", c.get("z_dic"));
  if (!st_.lSouhlasy) {
    rec->set("IdentityWithheld", "").set("useForMarketing", "N");
    return;
  }
  bool natural = integerOf(c.get("z_pf")) == kNaturalPerson;
  std::string name;
  if (natural) {
    name = trim(c.get("zk_prijmeni")) + " " + trim(c.get("zk_jmeno1"));
    for (const char* t : {"zk_titul1", "zk_titul2"})
      if (!trim(c.get(t)).empty()) name += ", " + trim(c.get(t));
  } else {
    name = trim(c.get("za_firma1"));
  }
  std::int64_t consentContact = isOrderer && contact > 0 ? contact : mainContactOf(customer);
  rec->set("Name", Value(name))
      .set("Address", addressOf(c))
      .set("Postcode", c.get("za_psc"))
      .set("VanRoute", "")
      .set("useForMarketing", consented(consentContact) ? "Y" : "N");
}

void DmsExtractSteps::fillVehicle(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oVehicle, "czak", czak)) return;
  auto rec = Bag::make();
  b_.oVehicle = rec;
  rec->set("czak", czak);
  auto v = vehicleRow(aozak);
  if (!v) {
    rec->set("IdentityNotKnown", "");
    return;
  }
  rec->set("Registration", v->get("v_spz"))
      .set("VIN", v->get("v_vin"))
      .set("Manufacturer", Value(fn::upper(trim(v->get("v_vyrobce")))))
      .set("Model", v->get("v_model"))
      .set("Kilometres", Value(fn::val(trim(aozak["atachom"]))))
      .set("RegDate", v->get("v_dat_prod"))
      .set("TechTestDueDate", v->get("v_stk"))
      .set("NationalEmissionDueDate", v->get("v_emise"))
      .set("LocalEmissionDueDate", "")
      .set("MobilCard", "");
}

void DmsExtractSteps::fillVehicleUser(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oVehicleUser, "czak", czak)) return;
  auto v = vehicleRow(aozak);
  if (!v) host::refuse();
  auto rec = Bag::make();
  b_.oVehicleUser = rec;
  std::int64_t user = integerOf(v->get("v_z_id"));
  if (user == 0) {
    rec->set("IdentityNotKnown", "");
    return;
  }
  std::int64_t orderer = integerOf(aozak["z_id"]);
  std::int64_t orderContact = integerOf(aozak["k_id"]);
  bool isOrderer = user == orderer;
  std::int64_t contact = integerOf(v->get("v_ko_id"));
  if (contact <= 0) {
    if (isOrderer && orderContact > 0) contact = orderContact;
    else if (st_.lSouhlasy) contact = mainContactOf(user);
    else contact = 0;
  }
  std::shared_ptr<host::CustomerCard> keep;
  auto& c = card(user, keep);
  c.set("iAdresaIndex", Value(std::int64_t{1}));
  if (!hasAddress(c)) {
    rec->set("IdentityNotKnown", "");
    return;
  }
  if (contact > 0) c.set("zk_id", Value(contact));
  rec->set("czak", czak);
  if (!isOrderer) {
    rec->set("IdentityWithheld", "");
    return;
  }
  personProperties(*rec, c);
}

void DmsExtractSteps::fillVehicleOwner(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oVehicleOwner, "czak", czak)) return;
  auto v = vehicleRow(aozak);
  if (!v) host::refuse();
  std::int64_t owner = 0;
  std::int64_t kind = integerOf(v->get("v_l_typ"));
  if ((kind == 1 || kind == 3) && integerOf(v->get("v_l_id")) != 0) {
    db::Date today = job_.tNow.date();
    db::Date from = v->get("v_l_oddatum").date(), to = v->get("v_l_dodatum").date();
    if (from.isEmpty()) from = db::Date::ymd(1000, 1, 1);
    if (to.isEmpty()) to = db::Date::ymd(2999, 12, 31);
    if (from <= today && today <= to) owner = integerOf(v->get("v_l_id"));
  }
  auto rec = Bag::make();
  b_.oVehicleOwner = rec;
  if (owner == 0) {
    rec->set("SeeVehicleUser", "");
    return;
  }
  std::shared_ptr<host::CustomerCard> keep;
  auto& c = card(owner, keep);
  c.set("iAdresaIndex", Value(std::int64_t{1}));
  if (!hasAddress(c)) {
    rec->set("SeeVehicleUser", "");
    return;
  }
  rec->set("czak", czak);
  c.set("zk_id", c.get("z_hkoid"));
  personProperties(*rec, c);
}

void DmsExtractSteps::personProperties(Bag& rec, host::CustomerCard& c) {
  bool natural = integerOf(c.get("z_pf")) == kNaturalPerson;
  std::string privatePhone, businessPhone, mobile, email;
  bool firstPhone = true;
  if (auto channels = c.get("aTelSpoj").as<db::Collection>()) {
    for (std::size_t k = 1; k <= channels->count(); ++k) {
      auto ch = channels->item(k).as<Bag>();
      if (!ch) continue;
      std::string value = trimR(ch->get("zs_spoj"));
      if (value.empty()) continue;
      switch (integerOf(ch->get("zs_typ"))) {
        case kPhone: {
          // A natural person's first telephone is the private one, a firm's the business one.
          bool toPrivate = natural ? firstPhone : !firstPhone;
          (toPrivate ? privatePhone : businessPhone) = uprav_telefon(value);
          firstPhone = false;
          break;
        }
        case kMobile: mobile = uprav_telefon(value); break;
        case kEmail: email = value; break;
        default: break;
      }
    }
  }
  std::string titles, name;
  if (natural) {
    for (const char* t : {"zk_titul1", "zk_titul2"}) {
      std::string title = trim(c.get(t));
      if (title.empty()) continue;
      titles += (titles.empty() ? "" : ", ") + title;
      name += ", " + title;
    }
    name = trim(c.get("zk_prijmeni")) + " " + trim(c.get("zk_jmeno1")) + name;
  } else {
    name = trim(c.get("za_firma1"));
  }
  rec.set("PrivatePhone", Value(privatePhone))
      .set("BusinessPhone", Value(businessPhone))
      .set("MobilePhone", Value(mobile))
      .set("Email", Value(email))
      .set("Title", Value(titles))
      .set("LastName", c.get("zk_prijmeni"))
      .set("MidInitial", "")
      .set("FirstName", c.get("zk_jmeno1"))
      .set("Name", Value(name))
      .set("Address", addressOf(c))
      .set("Postcode", c.get("za_psc"))
      .set("Language", "")
      .set("StreetType", "")
      .set("DateOfBirth", c.get("zk_datnar"));
}

void DmsExtractSteps::fillInvoiceSummary(WorkArea& aozak) {
  Value czak = Value(trimR(aozak["czak"]));
  if (holds(b_.oInvoiceSummary, "czak", czak)) return;
  auto row = rowOf(area(cursors::kSubtotals), "czak", czak);
  if (!row) host::refuse();
  b_.oInvoiceSummary = row;
}

void DmsExtractSteps::fillLabourRecord(WorkArea& pos, WorkArea& aozak) {
  Value posId = pos["id"];
  if (holds(b_.oLabourRecord, "id", posId)) return;
  auto rec = Bag::make();
  b_.oLabourRecord = rec;
  rec->set("id", posId).set("type", "R");
  bool bodyShop = fn::upper(trim(aozak["InvoiceType"])).find("BODY") != std::string::npos;
  if (!bodyShop) {
    if (integerOf(aozak["tzk_tzk"]) == 2) rec->set("type", "W");
    else if (integerOf(pos["skupina"]) == kInspectionGroup ||
             fn::upper(trim(pos["btext1"])).find("PROHLÍDKA") != std::string::npos)
      rec->set("type", "S");
  }
  Value category = pos["bkods"];
  auto in = [&](const char* alias) { return anyRow(area(alias), "p_id", category) ? 1 : 0; };
  if (bodyShop) {
    rec->set("IsMechanical", Value(0)).set("IsElectrical", Value(0)).set("IsBodyShop", Value(1));
  } else {
    int body =
        in(cursors::kKarosarskeKategorie) || in(cursors::kLakyrnickeKategorie) || in(cursors::kKarosLakKategorie);
    rec->set("IsMechanical", Value(in(cursors::kMechanickeKategorie)))
        .set("IsElectrical", Value(in(cursors::kElektrikarskeKategorie)))
        .set("IsBodyShop", Value(body));
  }
  rec->set("Code", pos["bpol"]).set("Quantity", absolute(pos["bskut"]));
}

// ---- file name and sequence ---------------------------------------------------------

void DmsExtractSteps::nameFile() {
  const auto& t = job_.tNow;
  char time[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d", t.isEmpty() ? 0 : t.hour(), t.isEmpty() ? 0 : t.minute(),
                t.isEmpty() ? 0 : t.second());
  std::string name = fileNameSafe(fn::rTrim(job_.cDealer)) + "_" + t.date().dtos() + "_" + time + "_" +
                     std::to_string(st_.iSequence + 1) + ".XML";
  walk_->xml->cXMLFile = host::platform::joinPath(host::platform::joinPath(st_.cSystemDir, "XML"), name);
  ++st_.iSequence;
  st_.zapis_sequence();
}

// ---- the builder's entries ------------------------------------------------------------

DmsExtractBuilder::DmsExtractBuilder(frame::ReportJob& job, DmsExtractState& state) : job_(job), state_(state) {}
DmsExtractBuilder::~DmsExtractBuilder() = default;

void DmsExtractBuilder::openRun() { run_ = std::make_unique<RunData>(); }
void DmsExtractBuilder::closeRun() { run_.reset(); }

namespace {

// A failure trapped by an entry: a refusal stores nothing; any other error
// goes to the error writer and its text, under the heading, becomes the
// object's message unless it has one.
void trapped(frame::ReportJob& job, std::exception_ptr e) {
  auto info = host::caught(e);
  if (host::isRefusal(info) && info.userValue.isNull()) return;
  std::string text = info.message;
  if (job.oZapisError)
    text = job.oZapisError->zapis_error(info, db::ObjectPtr(db::ObjectPtr(), &job), job.oZapisError->iEM_Write);
  if (job.cErrorMessage.empty()) job.cErrorMessage = std::string(kConflictHeading) + "\r\n\r\n" + text;
}

template <typename T, typename Body>
T guarded(frame::ReportJob& job, T failed, Body&& body) {
  try {
    return body();
  } catch (...) {
    trapped(job, std::current_exception());
    return failed;
  }
}

}  // namespace

bool DmsExtractBuilder::buildDocument(bool emptySectionsOut) {
  walk_ = std::make_unique<Walk>();
  // Each document marks the first service line of each of its job orders,
  // also when the document before ended with the same job order (two
  // branches that report the same variant write it one after the other).
  cCzakHlavniPozice.clear();
  // A job order that two branches report has its own subtotals and classes
  // in each branch's document.
  oInvoiceSummary.reset();
  oLabourRecord.reset();
  bool ok = guarded(job_, false, [&] {
    if (!run_) {
      walk_->own.load();
      walk_->elements = &walk_->own;
    } else {
      if (!run_->elements) {
        ElementTree elements;
        elements.load();
        run_->elements = std::move(elements);
      }
      walk_->elements = &*run_->elements;
    }
    if (!walk_->find(id::kRoot)) host::refuse();
    walk_->xml = std::make_shared<ExtractDocument>(Value(kRootName), Value(), Value(kDeclaration));
    DmsExtractSteps steps(*this, job_, state_, walk_.get());
    steps.children(walk_->xml->oRootElement, id::kRoot);
    steps.nameFile();
    return true;
  });
  if (walk_->xml) {
    auto xml = std::move(walk_->xml);
    state_.cXMLFileFullPath = xml->cXMLFile;
    xml->emptySectionsOut = ok && emptySectionsOut && state_.iCountLns > 0;
    ok = guarded(job_, false, [&] {
           xml->release();  // writes the document to its file
           return true;
         }) && ok;
  }
  walk_.reset();
  return ok;
}

std::optional<std::string> DmsExtractBuilder::valueOf(std::int64_t rowId) {
  return guarded(job_, std::optional<std::string>(), [&]() -> std::optional<std::string> {
    const ElementRow* r = carriedRow(rowId);
    if (!r) host::refuse();
    return DmsExtractSteps(*this, job_, state_, walk_.get()).value(*r);
  });
}

std::optional<std::string> DmsExtractBuilder::ex_dej_typ_faktury(std::string_view aliasAozak) {
  return guarded(job_, std::optional<std::string>(), [&]() -> std::optional<std::string> {
    return DmsExtractSteps(*this, job_, state_, walk_.get()).invoiceType(aliasAozak);
  });
}

std::optional<std::string> DmsExtractBuilder::ex_dej_text_zakazky(std::string_view czak) {
  return guarded(job_, std::optional<std::string>(), [&]() -> std::optional<std::string> {
    return DmsExtractSteps(*this, job_, state_, walk_.get()).orderText(std::string(czak));
  });
}

std::optional<std::string> DmsExtractBuilder::ex_operace_je_hlavni(std::string_view aliasAopozice) {
  return guarded(job_, std::optional<std::string>(), [&]() -> std::optional<std::string> {
    return DmsExtractSteps(*this, job_, state_, walk_.get()).mainOperation(aliasAopozice);
  });
}

bool DmsExtractBuilder::ex_napln_objekt(std::string_view name, const Value& misc) {
  return guarded(job_, false, [&] {
    DmsExtractSteps(*this, job_, state_, walk_.get()).fill(name, misc);
    return true;
  });
}

}  // namespace reports::prism
