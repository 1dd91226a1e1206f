#include "reports/prism/document_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "frame/report_job.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/db/value_text.h"
#include "host/platform/winpath.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/prism/cursors.h"
#include "reports/prism/document_steps.h"

namespace reports::prism {

using namespace detail;
using db::Bag;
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
constexpr std::int64_t kLastServiceCategory = 89;   // categories up to 89 are service labour

std::string franchiseName(std::int64_t brand) { return brand == 20 ? "CORVEL" : "BRYN HALDE"; }

// Fewest decimals 0..4 at which a number is exact, else 5.
int decimalsOf(const Value& v) { return db::fewestDecimals(v); }

}  // namespace

// ---- value helpers -----------------------------------------------------------

std::string value2string(const Value& v) {
  switch (v.type()) {
    case db::Type::Text:
    case db::Type::Memo:
      return db::cleanText(v.text());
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

namespace detail {

void ElementTree::load() {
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

std::string ExtractDocument::xml() const {
  std::string text = tvorba_xml::xml();
  return emptySectionsOut ? withoutEmptySections(text) : text;
}

}  // namespace detail

namespace {

// The rows of one element id outside a document (the element table the
// program carries).
const ElementRow* carriedRow(std::int64_t rowId) {
  for (const auto& r : elementTableRows())
    if (r.id == rowId) return &r;
  return nullptr;
}

}  // namespace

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
