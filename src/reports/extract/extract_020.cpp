#include "reports/extract/extract_020.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <typeinfo>

#include "frame/module.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/db/value_text.h"
#include "host/framework/class_lib.h"
#include "host/platform/file_name.h"
#include "host/schema/joborders.h"
#include "host/platform/codepage.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/info/operation_info.h"

namespace reports::extract {

namespace db = host::db;
namespace fn = host::db::fn;
namespace fs = std::filesystem;
using db::Bag;

namespace {

ExtractEdition baseEdition() {
  ExtractEdition e;
  e.library = frame::classes::kExtractLib;
  return e;
}

db::DataSession& ds() { return host::host().session(); }

Money moneyOf(const Value& v) { return v.isNumeric() ? v.money() : Money(); }
double numberOf(const Value& v) { return v.isNumeric() ? v.number() : 0.0; }
bool slovak() { return host::host().goVC->iNarodSpec() == 2; }

// The label of a labour category that carries a whole amount, not hours.
bool wholeAmountCategory(std::int64_t category) { return category == 95 || category == 96; }

}  // namespace

extract_020::extract_020() : extract_020(baseEdition()) {}

extract_020::extract_020(ExtractEdition edition)
    : ExtractCore(std::move(edition)), readers_(std::make_unique<Readers>()) {}

extract_020::~extract_020() = default;

std::shared_ptr<joborder::zak_operace_info> extract_020::operationInfo() {
  auto& h = host::host();
  db::ObjectPtr made;
  if (h.classes) {
    const std::string libraryFile = std::string(host::framework::names::kKrsLibsFolder) + joborder::kInfoLibrary;
    auto origin = host::classOrigin(*h.classes, libraryFile, host::framework::names::kCommonExecutable,
                                    h.goVC->lDevMode());
    made = host::createFrom(*h.classes, joborder::kInfoClass, origin);
  } else {
    made = std::make_shared<joborder::zak_operace_info>();
  }
  auto info = std::dynamic_pointer_cast<joborder::zak_operace_info>(made);
  if (!info) throw db::Error(1924, "Objekt zak_operace_info se nepodařilo vytvořit");
  return info;
}

// ---- values -------------------------------------------------------------------------

std::string extract_020::amountText(Money amount) const {
  return amountText(amount, host::host().goVC->cCurrency_kod());
}

std::string extract_020::amountText(Money amount, std::string_view currency) const {
  std::string text;
  appendAmount(text, amount, currency);
  return text;
}

namespace {

// Below a thousand billion an amount's text has exactly its digits.
constexpr std::int64_t kExactUnits = 10'000'000'000'000'000;

}  // namespace

void extract_020::appendAmount(std::string& out, Money amount, std::string_view currency) {
  const std::int64_t units = amount.round(2).units();
  out += currency;
  if (units <= -kExactUnits || units >= kExactUnits) {
    out += host::numberText(amount.round(2).toDouble(), 2, host::currentFormats());
    return;
  }
  // Written from the digits, after the currency code.
  const std::uint64_t magnitude = static_cast<std::uint64_t>(units < 0 ? -units : units);
  const std::uint64_t cents = magnitude / 100 % 100;
  char digits[32];
  char* at = digits;
  if (units < 0) *at++ = '-';
  at = std::to_chars(at, digits + sizeof digits, magnitude / 10000).ptr;
  *at++ = host::currentFormats().point;
  *at++ = static_cast<char>('0' + cents / 10);
  *at++ = static_cast<char>('0' + cents % 10);
  out.append(digits, at);
}

void extract_020::addAmount(ExtractRecord& record, FieldName name, Money amount, std::string_view currency) {
  // The amount text as a text field carries it: written as it stands when
  // it is made from the digits and neither begins with a blank nor holds a
  // character that a text field drops.
  const std::int64_t units = amount.round(2).units();
  const bool asItStands = units > -kExactUnits && units < kExactUnits &&
                          static_cast<unsigned char>(host::currentFormats().point) >= 32 &&
                          (currency.empty() || currency.front() != ' ') &&
                          std::none_of(currency.begin(), currency.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 32; });
  if (asItStands) {
    record.add(name, [&](std::string& out) { appendAmount(out, amount, currency); });
    return;
  }
  std::string text;
  appendAmount(text, amount, currency);
  AddField(record, name, text);
}

const std::string& extract_020::dealerCode() {
  const bool padded = host::host().goVC->iNarodSpec() == 1;
  if (dealerCode_.from != cDealer || dealerCode_.padded != padded) {
    std::string dealer = fn::allTrim(cDealer);
    const auto width = db::charCount(dealer);
    dealerCode_ = {cDealer, padded, padded && width < 5 ? std::string(5 - width, '0') + dealer : std::move(dealer)};
  }
  return dealerCode_.code;
}

std::string extract_020::dealerForFileName() const {
  const std::string dealer = host::platform::fileNameSafe(fn::allTrim(cDealer));
  if (dealer.empty()) return dealer;
  const auto n = db::charCount(dealer);
  return n < 5 ? std::string(5 - n, '0') + dealer : dealer;
}

namespace {

const Value kNull;

// Members of bags read by their positions: the names of a bag are looked up
// once for its block of names (the last few blocks are kept), and a bag
// that shares a kept block is read by the positions found there.
class MemberReader {
 public:
  MemberReader(std::initializer_list<std::string_view> names) : names_(names) {}
  // Member i of a bag; null when the bag has none.
  const Value* find(const Bag& bag, std::size_t i) {
    const std::size_t at = positions(bag)[i];
    return at == kNone ? nullptr : &bag.value(at);
  }
  // Member i of a bag; a null value when the bag has none.
  const Value& value(const Bag& bag, std::size_t i) {
    const Value* v = find(bag, i);
    return v ? *v : kNull;
  }
  // Member i of a bag; the error of Bag::get when the bag has none.
  const Value& get(const Bag& bag, std::size_t i) {
    const Value* v = find(bag, i);
    return v ? *v : bag.get(names_[i]);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1), kBlocks = 4;
  struct Block {
    Bag names;  // shares the block: nothing changes it while it is kept
    std::vector<std::size_t> at;
  };
  const std::vector<std::size_t>& positions(const Bag& bag) {
    for (const auto& b : blocks_)
      if (bag.sharesNames(b.names)) return b.at;
    Block b{Bag(bag, std::vector<Value>(bag.size())), {}};
    for (auto name : names_) {
      const Value* v = bag.find(name);
      b.at.push_back(v ? static_cast<std::size_t>(v - &bag.value(0)) : kNone);
    }
    if (blocks_.size() == kBlocks) blocks_.erase(blocks_.begin());
    blocks_.push_back(std::move(b));
    return blocks_.back().at;
  }
  std::vector<std::string_view> names_;
  std::vector<Block> blocks_;
};

// A member of a card as customerText gives it ("" when missing), without a
// copy of a text.
class CardText {
 public:
  CardText() = default;
  explicit CardText(const Value* v) {
    if (!v) return;
    if (v->isText()) {
      view_ = v->text();
    } else {
      own_ = v->toString();
      view_ = own_;
    }
  }
  CardText(const CardText&) = delete;
  CardText& operator=(const CardText&) = delete;
  operator std::string_view() const { return view_; }
  bool empty() const { return view_.empty(); }

 private:
  std::string own_;
  std::string_view view_;
};

}  // namespace

// The readers of members by their positions: of the rows behind the
// operation info's elements and of the objects of the record context.
struct extract_020::Readers {
  MemberReader row{"bkods", "bskutm", "uzi_id_add"};
  struct Order {
    enum : std::size_t { czak, adatfa, adatpr, akoncena, atachom, tzk_tzk };
  };
  MemberReader order{"czak", "adatfa", "adatpr", "akoncena", "atachom", "tzk_tzk"};
  struct Sold {
    enum : std::size_t { evdo_id, datum_vy, m_modrada, m_modrok, ciskar, doklad };
  };
  MemberReader sold{"evdo_id", "datum_vy", "m_modrada", "m_modrok", "ciskar", "doklad"};
  struct Vehicle {
    enum : std::size_t { v_dat_prod, v_model, v_modelr, v_vin, v_spz };
  };
  MemberReader vehicle{"v_dat_prod", "v_model", "v_modelr", "v_vin", "v_spz"};
  struct Card {
    enum : std::size_t {
      z_pf, za_stat, z_t_souhl, za_firma1, zk_jmeno1, zk_prijmeni, za_ulice1, za_ulice2, za_misto, za_psc,
      home_phone, work_phone, mobile_phone, email1, email2
    };
  };
  // Read from a card whose pending contact and address are applied (sync).
  struct CardReader {
    MemberReader members{"z_pf",       "za_stat",    "z_t_souhl",    "za_firma1", "zk_jmeno1",
                         "zk_prijmeni", "za_ulice1", "za_ulice2",    "za_misto",  "za_psc",
                         "home_phone",  "work_phone", "mobile_phone", "email1",    "email2"};
    CardText text(const Bag& card, std::size_t m) { return CardText(members.find(card, m)); }
    std::int64_t whole(const Bag& card, std::size_t m) {
      const Value* v = members.find(card, m);
      return v ? db::wholeNumber(*v) : 0;
    }
  } card;
};

// ---- event records --------------------------------------------------------------------

bool extract_020::passesGates() {
  auto& card = readers_->card;
  using C = Readers::Card;
  oZakaznik->sync();
  if (card.text(*oZakaznik, C::home_phone).empty() && card.text(*oZakaznik, C::work_phone).empty() &&
      card.text(*oZakaznik, C::mobile_phone).empty())
    return false;
  const auto form = card.whole(*oZakaznik, C::z_pf);
  if (fn::allTrim(card.text(*oZakaznik, C::z_t_souhl)) != "3" && (form == 10 || form == 30)) return false;
  if (fn::allTrim(card.text(*oZakaznik, C::za_stat)).empty())
    cardToChange().set("za_stat", host::host().goVC->cStatVychozi());
  return true;
}

void extract_020::eventRecord(ExtractRecord& r, Kind kind) {
  // Room for the fields and for values as long as those of the event before.
  r.reserve(60, eventBytes_ + eventBytes_ / 8);
  const bool service = kind == Kind::Service;
  const bool newCar = kind == Kind::NewCar;
  const BagPtr used = kind == Kind::UsedCar ? ds().area("ArchAuta").scatter() : nullptr;
  // The members of the record context, read by their positions where the
  // objects share their names (null when missing).
  auto& rd = *readers_;
  using O = Readers::Order;
  using S = Readers::Sold;
  using V = Readers::Vehicle;
  using C = Readers::Card;
  const Bag* order = oAozak.get();
  const Bag* sale = oProdaneVozy.get();
  auto orderAt = [&](std::size_t m) -> const Value& { return order ? rd.order.value(*order, m) : kNull; };
  auto saleAt = [&](std::size_t m) -> const Value& { return sale ? rd.sold.value(*sale, m) : kNull; };
  auto usedAt = [&](const char* m) -> const Value& {
    const Value* v = used ? used->find(m) : nullptr;
    return v ? *v : kNull;
  };
  // A field of the event's own row: the job order, the sold car or the used car.
  auto at = [&](std::size_t orderMember, std::size_t soldMember, const char* usedCar) -> const Value& {
    return service ? orderAt(orderMember) : newCar ? saleAt(soldMember) : usedAt(usedCar);
  };
  auto vehicle = [&](std::size_t m) -> const Value& { return oVozidlo ? rd.vehicle.value(*oVozidlo, m) : kNull; };
  // A member of the card as customerText gives it.
  if (oZakaznik) oZakaznik->sync();
  auto card = [&](std::size_t m) { return oZakaznik ? rd.card.text(*oZakaznik, m) : CardText(); };
  auto add = [&](const auto& name, const auto& v) { AddField(r, FieldName::fixed(name), v); };
  const auto form = oZakaznik ? rd.card.whole(*oZakaznik, C::z_pf) : 0;
  const std::string country = fn::rTrim(card(C::za_stat));
  const std::string consent = fn::allTrim(card(C::z_t_souhl));
  const std::string suppression = consent == "2" || consent == "3" ? "No" : "Yes";
  const std::string& currency = host::host().goVC->cCurrency_kod();

  if (kind == Kind::UsedCar) add("Manufacturer", usedAt("A_Vyrobce"));
  else add("Manufacturer", cVyrobce);
  add("CountryCode", slovak() ? "SK" : "CZ");
  add("EventType", service ? urci_eventtype() : Value(newCar ? 5 : 6));
  if (service) {
    // The type with two digits at least.
    const std::int64_t type = db::wholeNumber(orderAt(O::tzk_tzk));
    char text[24];
    char* end = text;
    if (type >= 0 && type <= 9) *end++ = '0';
    end = std::to_chars(end, text + sizeof text, type).ptr;
    add("OrderType", std::string_view(text, static_cast<std::size_t>(end - text)));
  } else {
    add("OrderType", "");
  }
  add("OrderDescription", service ? Value(urci_orderdescription()) : Value(newCar ? "New car sale" : "Used car sale"));
  add("OrderNumber", at(O::czak, S::evdo_id, "H_Zaka"));
  add("InvoiceType", "");
  add("VehiclePurchaseDate", "");
  add("VehicleRegistrationDate", vehicle(V::v_dat_prod));
  add("VehicleDeliveryDate", "");
  add("EventDate", at(O::adatfa, S::datum_vy, "A_DatPri"));
  add("OrderDate", at(O::adatpr, S::datum_vy, "A_DatPri"));
  add("DealerCode", dealerCode());
  add("DealerLocation", cLocation);
  add("CustomerUniqueID", Value(iZ_id));
  add("CompanyName", form > 10 ? card(C::za_firma1) : CardText());
  add("Title", urci_title());
  add("FirstName", card(C::zk_jmeno1));
  add("SurnameField1", card(C::zk_prijmeni));
  add("SurnameField2", "");
  add("Salutation", "");
  add("Address1", card(C::za_ulice1));
  add("Address2", card(C::za_ulice2));
  add("Address3", "");
  add("Address4", "");
  add("Address5", card(C::za_misto));
  add("Address6", country == "CZE" ? "Czech Republic" : country == "SVK" ? "Slovakia (Slovak Republic)" : "");
  add("Address7", card(C::za_psc));
  add("Address8", card(C::za_stat));
  add("HomeTelephoneNumber", uprav_telefon(card(C::home_phone)));
  add("BusinessTelephoneNumber", uprav_telefon(card(C::work_phone)));
  add("MobileTelephoneNumber", uprav_telefon(card(C::mobile_phone)));
  add("ModelName", service ? vehicle(V::v_model) : newCar ? saleAt(S::m_modrada) : usedAt("A_TypCh"));
  add("ModelYear", service ? vehicle(V::v_modelr) : newCar ? saleAt(S::m_modrok) : usedAt("A_RokV"));
  add("VIN", service ? vehicle(V::v_vin) : newCar ? saleAt(S::ciskar) : usedAt("A_CisKar"));
  add("RegistrationNumber", vehicle(V::v_spz));
  add("EmailAddress1", card(C::email1));
  add("EmailAddress2", card(C::email2));
  add("PreferredLanguage", "");
  // Consent "2" or "3" lifts the suppression, for sales as for services.
  add("CompletteSuppression", suppression);
  add("SuppressionEmail", service ? suppression : "");
  add("SuppressionPhone", service ? suppression : "");
  add("SuppressionMail", service ? suppression : "");
  if (service) {
    add("InvoiceNumber", invoiceNumber());
    addAmount(r, FieldName::fixed("InvoiceValue"), moneyOf(orderAt(O::akoncena)), currency);
  } else if (newCar) {
    add("InvoiceNumber", saleAt(S::doklad));
    addAmount(r, FieldName::fixed("InvoiceValue"), saleGross(), currency);
  } else {
    add("InvoiceNumber", usedAt("A_Fakt"));
    const Value& withVat = usedAt("A_CenaPrD");
    addAmount(r, FieldName::fixed("InvoiceValue"), moneyOf(withVat.empty() ? usedAt("A_CenaPr") : withVat), currency);
  }
  const std::string code = oAdvisor ? oAdvisor->getOr("code", Value("")).toString() : std::string();
  add("ServiceEmployeeCode", newCar && code.empty() ? "Advisor" : code);
  add("EmployeeName", oAdvisor ? oAdvisor->getOr("name", Value("")) : Value(""));
  add("OwnershipCycle", urci_ownershipcycle());
  add("Gender", urci_gender());
  add("CustomerType", form == 10 ? "Private" : "Company");
  add("OwningCompany", form != 10 && form != 30 ? card(C::za_firma1) : CardText());
  add("DriverName", oDriver ? oDriver->getOr("name", Value("")) : Value(""));
  add("DriverAdress", oDriver ? oDriver->getOr("address", Value("")) : Value(""));
  add("DateOfBirth", "");
  add("PreferredMethodsOfContact", "");
  add("PermissionsForContact", "");
  add("DateOfConsent", "");
  if (service) add("VehicleMilleageKm", Value(fn::val(orderAt(O::atachom).toString())));
  else add("VehicleMilleageKm", "");
  add("VehicleDateOfNextService", "");
  add("VehicleDateOfNextRoadWorthinessTest", "");
  eventBytes_ = r.text().size();
  // The records of the events after it take their names from its.
  if (!eventLayout_) eventLayout_ = keptLayout(r);
}

bool extract_020::vytvor_vetu_pro_export() {
  if (slovak()) return vytvor_vetu_pro_export_sk();
  return step([&] {
    if (!passesGates()) return true;
    ExtractRecord record(eventLayout_);
    eventRecord(record, Kind::Service);
    if (!zpracuj_operace()) return false;
    oResult.push_back(std::move(record));
    return true;
  });
}

bool extract_020::vytvor_vetu_pro_export_car_sold() {
  if (slovak()) return vytvor_vetu_pro_export_car_sold_sk();
  return step([&] {
    if (!passesGates()) return true;
    ExtractRecord record(eventLayout_);
    eventRecord(record, Kind::NewCar);
    oResult.push_back(std::move(record));
    return true;
  });
}

bool extract_020::vytvor_vetu_pro_export_used_car() {
  return step([&] {
    if (!passesGates()) return true;
    ExtractRecord record(eventLayout_);
    eventRecord(record, Kind::UsedCar);
    oResult.push_back(std::move(record));
    return true;
  });
}

bool extract_020::buildersKeepContext() const { return typeid(*this) == typeid(extract_020); }

// ---- invoice lines ------------------------------------------------------------------------

bool extract_020::withInfoTables(const std::function<bool()>& body) {
  std::shared_ptr<host::framework::DataObject> tables;
  if (!step([&] {
        tables = joborder::openInfoTables();
        runInfo_ = operationInfo();
      }))
    return false;
  const bool ok = body();
  runInfo_.reset();
  tables->release();
  return ok;
}

bool extract_020::zpracuj_zakazky() {
  if (slovak()) return ExtractCore::zpracuj_zakazky();
  return withInfoTables([&] {
    // The items of the branch's job orders are read table by table at once.
    if (!step([&] {
          auto& orders = ds().area("cAozak");
          const auto i = static_cast<std::size_t>(orders.layout().require("czak"));
          std::vector<std::string> czaks;
          for (const auto& row : orders.rows()) czaks.push_back(row[i].text());
          runInfo_->readAhead(czaks, joborder::zak_operace_info::kReadAheadPart, {&orders, headersMark()});
        }))
      return false;
    return ExtractCore::zpracuj_zakazky();
  });
}

namespace {

// A value of an invoice line: one of the operation info (or made for the
// line) or a text, read while the line is made.
struct Amount {
  Money money;
};
struct LineValue {
  LineValue(const Value& v) : value(&v) {}
  LineValue(std::string_view t) : text(t) {}
  LineValue(const char* t) : text(t) {}
  LineValue(const std::string& t) : text(t) {}
  LineValue(Amount a) : amount(a.money), isAmount(true) {}
  void addTo(ExtractRecord& r, FieldName name, std::string_view currency) const {
    if (value) AddField(r, name, *value);
    else if (isAmount) extract_020::addAmount(r, name, amount, currency);
    else AddField(r, name, text);
  }
  // What its text takes at most, roughly.
  std::size_t bytes() const { return value ? (value->isText() ? value->text().size() : 12) : isAmount ? 24 : text.size(); }
  const Value* value = nullptr;
  std::string_view text;
  Money amount;
  bool isAmount = false;
};

// The values of an invoice line, in the order of its fields: invoice, date,
// number, type, description, code, maker, quantity, booked, sold, unit cost,
// gross, net, technician id and technician name (the list price is empty).
using LineValues = std::array<LineValue, 15>;

ExtractRecord lineRecord(const LineValues& values, std::string_view currency) {
  static const FieldName names[] = {
      FieldName::fixed("InvoiceNumber"), FieldName::fixed("EventDate"),       FieldName::fixed("LineNumber"),
      FieldName::fixed("LineType"),      FieldName::fixed("LineDescription"), FieldName::fixed("LabourPartCode"),
      FieldName::fixed("PartManufacturer"), FieldName::fixed("QuantitySold"), FieldName::fixed("HoursBooked"),
      FieldName::fixed("HoursSold"),     FieldName::fixed("UnitCost"),        FieldName::fixed("GrossPrice"),
      FieldName::fixed("NetPrice"),      FieldName::fixed("TechnicianID"),    FieldName::fixed("TechnicianName")};
  static_assert(std::size(names) == std::tuple_size_v<LineValues>);
  constexpr std::size_t kListPriceAfter = 12;  // the net price
  static const FieldLayout* const layout = [&] {
    FieldLayout all(std::begin(names), std::end(names));
    all.insert(all.begin() + kListPriceAfter + 1, FieldName::fixed("ListPrice"));
    return keptLayout(std::move(all));
  }();
  ExtractRecord r(layout);
  std::size_t bytes = 0;
  for (const auto& v : values) bytes += v.bytes() + currency.size();
  r.reserve(values.size() + 1, bytes);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i].addTo(r, names[i], currency);
    if (i == kListPriceAfter) AddField(r, FieldName::fixed("ListPrice"), "");
  }
  return r;
}

}  // namespace

bool extract_020::zpracuj_operace() {
  return step([&] {
    // One object serves the job orders of a step that keeps the tables open.
    auto info = runInfo_ ? runInfo_ : operationInfo();
    if (info->_get(Value(tcCzak), Value(joborder::flags::kSumIssues)) < 0) {
      setMessage("Položky zakázky " + fn::rTrim(tcCzak) + " se nepodařilo načíst" +
                 (info->cErrorMessage.empty() ? std::string() : ": " + info->cErrorMessage));
      return false;
    }
    // The elements share their names, and the rows of a table theirs.
    using namespace joborder::element;
    auto elementAt = [](const Bag& el, joborder::element::Member at) -> const Value& {
      return joborder::elementMember(el, at);
    };
    auto& row = readers_->row;
    enum { bkods, bskutm, uzi_id_add };
    // A member of an element's row (null without the row or the member).
    auto rowMember = [&](const Bag& el, std::size_t member) -> const Value* {
      const Value& v = elementAt(el, oVeta);
      const Bag* r = v.isObject() ? dynamic_cast<const Bag*>(v.object().get()) : nullptr;
      return r ? row.find(*r, member) : nullptr;
    };
    auto rowInteger = [&](const Bag& el, std::size_t member) {
      const Value* v = rowMember(el, member);
      return v ? db::wholeNumber(*v) : 0;
    };
    const auto& elements = *info->oOperace;
    // Clocked hours and prices of the labour, to spread the hours over the lines.
    double hours = 0;
    Money total;
    for (std::size_t i = 1; i <= elements.count(); ++i) {
      auto el = elements.item(i).as<Bag>();
      if (!el || elementAt(*el, cTyp).text() != "P" || wholeAmountCategory(rowInteger(*el, bkods))) continue;
      const Value* clocked = rowMember(*el, bskutm);
      hours += clocked ? numberOf(*clocked) : 0.0;
      total = total + elementAt(*el, yCena_pred_slevou).money();
    }
    const std::string invoice = invoiceNumber();
    const Value invoiced = valueOf(oAozak, "adatfa");
    const std::string currency = host::host().goVC->cCurrency_kod();
    auto amount = [](Money m) { return Amount{m}; };
    int line = 0;
    for (std::size_t i = 1; i <= elements.count(); ++i) {
      auto el = elements.item(i).as<Bag>();
      if (!el) continue;
      const std::string& type = elementAt(*el, cTyp).text();
      const bool labour = type == "P";
      if (labour && host::schema::isHiddenPosition(elementAt(*el, cKod))) continue;
      ++line;
      const Money gross = elementAt(*el, yCena_pred_slevou).money();
      Value booked(""), sold("");
      if (labour) {
        const double share = total == Money() ? 0.0 : gross.toDouble() / total.toDouble() * hours;
        if (share != 0) booked = Value(share);
        const auto cat = rowInteger(*el, bkods);
        if (cat < 90) sold = elementAt(*el, nMnozstvi);
        else if (yPrumernaSazba > Money() && !wholeAmountCategory(cat))
          sold = Value(gross.toDouble() / yPrumernaSazba.toDouble());
        else sold = Value(0);
      }
      const std::int64_t technician = rowInteger(*el, uzi_id_add);
      oResultLine.push_back(lineRecord({{invoice, invoiced, Value(line),
                                        labour ? "Labour" : type == "S" ? "Part" : "Other", elementAt(*el, cPopis_1),
                                        elementAt(*el, cKod), type == "S" ? urci_partmanufacturer(*el) : std::string(),
                                        elementAt(*el, nMnozstvi), booked, sold,
                                        amount(elementAt(*el, yCena_MJ).money()), amount(gross),
                                        amount(elementAt(*el, yCena_po_sleve).money()), Value(technician),
                                        userName(technician)}},
                                        currency));
    }
    // The small consumables, the job order's last line.
    const std::string djm = joborder::recapKey(joborder::recap::kSmallConsumables);
    auto recap = info->oRekapitulace->hasKey(djm) ? info->oRekapitulace->item(djm).as<Bag>() : nullptr;
    if (recap && recap->get("yCena_pred_slevou").money() != Money())
      oResultLine.push_back(lineRecord({{invoice, invoiced, Value(++line), "Other", "Support material", "DJM", "",
                                        Value(1), "", "", "", amount(recap->get("yCena_pred_slevou").money()),
                                        amount(recap->get("yCena_po_sleve").money()), Value(99999), ""}},
                                        currency));
    return true;
  });
}

// ---- files --------------------------------------------------------------------------------------

std::string extract_020::fileName(const char* prefix) const {
  return std::string(prefix) + dealerForFileName() + "_" + runStamp() + fileSuffix_ + ".csv";
}

bool extract_020::chooseFileNames() {
  return step([&] {
    if (dealerForFileName().empty())
      refuseWith("Číslo dealera pobočky " + std::to_string(iF_id) + " (p_cislod v " + cNast_alias +
                 ") je prázdné nebo neobsahuje žádný znak přípustný v názvu souboru; extrakt za pobočku nebyl "
                 "vytvořen");
    // A file of an earlier branch of this run with the same dealer number stays.
    fileSuffix_.clear();
    for (int n = 2;; ++n) {
      std::error_code ec;
      if (!fs::exists(cXMLPath + fileName("InvoiceHeader_"), ec) && !fs::exists(cXMLPath + fileName("InvoiceLine_"), ec))
        break;
      fileSuffix_ = "_" + std::to_string(n);
    }
  });
}

namespace {

// ASCII without ";": a value written as it stands. Eight bytes at a time
// (four for a short value; the last word may overlap the one before): none
// has its top bit set, none is a ";".
template <typename Word>
bool plainWord(Word w) {
  constexpr Word kOnes = static_cast<Word>(0x0101010101010101ULL), kTops = static_cast<Word>(0x8080808080808080ULL);
  const Word x = w ^ static_cast<Word>(kOnes * ';');
  return ((w & kTops) | ((x - kOnes) & ~x & kTops)) == 0;
}

template <typename Word>
Word wordAt(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

template <typename Word>
void putWord(char* out, Word w) {
  std::memcpy(out, &w, sizeof w);
}

// Copies a value of n bytes to `out` and answers true when it is to be
// written as it stands; false when it is not (what was copied is then to
// be written over).
bool copyPlain(char* out, const char* p, std::size_t n) {
  if (n >= 8) {
    std::size_t at = 0;
    for (; at + 8 <= n; at += 8) {
      const auto w = wordAt<std::uint64_t>(p + at);
      if (!plainWord(w)) return false;
      putWord(out + at, w);
    }
    if (at == n) return true;
    const auto last = wordAt<std::uint64_t>(p + n - 8);
    if (!plainWord(last)) return false;
    putWord(out + n - 8, last);
    return true;
  }
  if (n >= 4) {
    const auto first = wordAt<std::uint32_t>(p), last = wordAt<std::uint32_t>(p + n - 4);
    if (!plainWord(first) || !plainWord(last)) return false;
    putWord(out, first);
    putWord(out + n - 4, last);
    return true;
  }
  unsigned char odd = 0;
  for (std::size_t i = 0; i < n; ++i) {
    odd |= static_cast<unsigned char>((static_cast<unsigned char>(p[i]) & 0x80) | (p[i] == ';'));
    out[i] = p[i];
  }
  return odd == 0;
}

}  // namespace

bool extract_020::writeFile(const std::string& name, const RecordList& records) {
  return step([&] {
    const std::string path = cXMLPath + name;
    writeTextFile(path, [&](const auto& put) {
      // The Windows-1250 bytes, value by value, a piece of the file at a
      // time. A value takes at most as many bytes as its UTF-8 text: a piece
      // takes records while they fit into it that way.
      constexpr std::size_t kPiece = 256 * 1024;
      std::string piece(kPiece, '\0');
      char* out = piece.data();
      std::string encoded;
      for (std::size_t i = 0; i < records.size(); ++i) {
        const ExtractRecord& record = records[i];
        const std::size_t most = record.text().size() + record.size() + 2;
        std::size_t used = static_cast<std::size_t>(out - piece.data());
        if (used + most > piece.size()) {
          put(std::string_view(piece.data(), used));
          used = 0;
          if (most > piece.size()) piece.resize(most);
          out = piece.data();
        }
        // The record after the next one is asked for early, while this one is written.
        if (i + 2 < records.size()) __builtin_prefetch(records[i + 2].text().data());
        if (i) {
          *out++ = '\r';
          *out++ = '\n';
        }
        const char* text = record.text().data();
        for (std::size_t k = 0, from = 0; k < record.size(); ++k) {
          const std::size_t to = record.valueEnd(k);
          const std::string_view v(text + from, to - from);
          from = to;
          if (copyPlain(out, v.data(), v.size())) {
            out += v.size();
          } else {
            encoded.clear();
            host::cp::appendCp1250(encoded, v);
            // A ";" inside a value would shift the columns of its line.
            std::replace(encoded.begin(), encoded.end(), ';', ',');
            if (encoded.size() > v.size()) {  // never with the host's encoder; then room is made
              const std::size_t at = static_cast<std::size_t>(out - piece.data());
              piece.resize(piece.size() + encoded.size() - v.size());
              out = piece.data() + at;
            }
            std::memcpy(out, encoded.data(), encoded.size());
            out += encoded.size();
          }
          *out++ = ';';
        }
      }
      put(std::string_view(piece.data(), static_cast<std::size_t>(out - piece.data())));
    });
    noteBranchFile(path);
  });
}

bool extract_020::result2csv() {
  if (!chooseFileNames()) return false;
  const std::string name = fileName("InvoiceHeader_");
  if (!writeFile(name, oResult)) return false;
  cXMLFileName = name;
  return true;
}

bool extract_020::result2csv_line() {
  const std::string name = fileName("InvoiceLine_");
  if (!writeFile(name, oResultLine)) return false;
  cXMLFileName = name;
  return true;
}

bool extract_020::exportuj_vysledky_do_csv() {
  if (slovak()) return result2csv_sk();
  return result2csv() && result2csv_line();
}

std::string extract_020::branchSuccessText() const {
  const std::string n = std::to_string(oResult.size());
  if (slovak())
    return "OK - export proběhl, obsahuje " + n + " zakázek a " + std::to_string(oResultSold.size()) +
           " prodejů.\r\n" + cXMLFileName;
  return "OK - CSV bylo vytvořeno, obsahuje " + n + " zakázek.\r\n" + cXMLFileName;
}

}  // namespace reports::extract
