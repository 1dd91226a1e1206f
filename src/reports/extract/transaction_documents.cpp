// The transaction documents of the XML edition: "INVOICE" of an invoiced job
// order and "VEHICLE" of a sold new car, one file each.
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "host/db/hostfn.h"
#include "host/framework/class_lib.h"
#include "host/platform/files.h"
#include "host/session/customer.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/info/operation_info.h"
#include "reports/extract/extract_020_xml.h"

namespace reports::extract::xml {

namespace db = host::db;
namespace fn = host::db::fn;
namespace fs = std::filesystem;
using db::Bag;
using db::BagPtr;
using host::framework::XmlElementPtr;

namespace {

db::DataSession& ds() { return host::host().session(); }

constexpr const char* kDeclaration = R"(version="1.0" encoding="UTF-8" standalone="yes")";
constexpr std::int64_t kDayMs = 86'400'000;

Money moneyOf(const Value& v) { return v.isNumeric() ? v.money() : Money(); }
double numberOf(const Value& v) { return v.isNumeric() ? v.number() : 0.0; }
std::int64_t wholeOf(const Value& v) { return v.isNumeric() ? v.integer() : 0; }
bool isTrue(const Value& v) { return v.type() == db::Type::Logical && v.logical(); }

// The value forms of the documents.
Value amount(Money m) { return Value(value2string(Value(m))); }
Value amount(double x) { return amount(Money::fromDouble(x)); }
Value percentage(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", x);
  return Value(std::string(buf));
}
std::string numbered(std::size_t i, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*zu", digits, i);
  return buf;
}

// Amounts of a sale, exact: money units (1e-4) times rates in hundredths of
// a percent give 1e-8 units; rounded only when written.
using Exact = __int128;
Exact exactMoney(const Value& v) { return static_cast<Exact>(moneyOf(v).units()) * 10000; }
Exact exactRate(const Value& v) { return static_cast<Exact>(std::llround(numberOf(v) * 100)); }
Money rounded(Exact x) {
  constexpr Exact kCent = 1'000'000;  // 1e-8 units in a cent
  Exact q = x / kCent;
  const Exact r = x % kCent;
  if ((r < 0 ? -r : r) * 2 >= kCent) q += x < 0 ? -1 : 1;
  return Money::fromUnits(static_cast<std::int64_t>(q * 100));
}

// The record list's entry of a document: the fields of the event's row.
ExtractRecord recordOf(const BagPtr& row) {
  ExtractRecord r;
  if (row)
    for (const auto& [name, value] : row->members()) AddField(r, name, value);
  return r;
}

// The builder of the common executable's framework library.
std::shared_ptr<host::framework::com_tvorba_xml> newBuilder() {
  namespace names = host::framework::names;
  auto& h = host::host();
  const std::string library = std::string(names::kKrsLibsFolder) + names::kComKrsTools;
  db::ObjectPtr made = h.classes ? h.classes->createInModule("_com_tvorba_xml", library, names::kCommonExecutable)
                                 : std::make_shared<host::framework::com_tvorba_xml>();
  auto builder = std::dynamic_pointer_cast<host::framework::com_tvorba_xml>(made);
  if (!builder) throw db::Error(1924, "OXML is not an object");
  builder->Init(Value("transaction"), Value(), Value(kDeclaration));
  return builder;
}

// A temporary name in the outgoing folder that no run lists or sends.
std::string temporaryName() {
  static std::atomic<unsigned> counter{0};
  return ".transaction_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".xml";
}

}  // namespace

// The fifteen flags of the contact permissions: dealer, manufacturer (the
// third party has the manufacturer's) by channel.
struct extract_020::Permissions {
  enum Channel { Telephone, Mobile, Email, Fax, Post, kChannels };
  bool dealer[kChannels] = {};
  bool maker[kChannels] = {};
};

bool extract_020::exportuj_vysledky_do_xml(std::string& tcErrroMessage) { return writeDocument(false, tcErrroMessage); }

bool extract_020::exportuj_vysledky_do_xml_car_sold(std::string& tcErrroMessage) {
  return writeDocument(true, tcErrroMessage);
}

bool extract_020::writeDocument(bool sale, std::string& failure) {
  failure.clear();
  bool consentFailed = false;
  std::string consentMessage;
  bool replaceMessage = false;
  std::string ownText;
  const std::string kept = std::exchange(cErrorMessage, std::string());
  const bool ok = step([&] {
    if (customerText("home_phone").empty() && customerText("work_phone").empty() &&
        customerText("mobile_phone").empty())
      return true;  // no telephone: no document
    // The consent records of the record's contact, of every party.
    auto consent = host::host().goVC->zakaznik_gdpr(ds().id());
    if (!consent) throw db::Error(1924, "ZAKAZNIK_GDPR is not an object");
    auto params = Bag::make();
    params->set("spou_id", Value(-1)).set("zk_id", Value(iZk_id));
    if (consent->_get_gdpr_agreement(*params) != 1) {
      consentFailed = replaceMessage = true;
      consentMessage = consent->cErrorMessage();
      return false;
    }
    const int at = ds().used("cGDPR_agreement") ? ds().area("cGDPR_agreement").layout().indexOf("ou_value") : -1;
    const auto kind = at < 0 ? db::FieldType::Char : ds().area("cGDPR_agreement").layout()[at].type;
    if (kind != db::FieldType::Numeric && kind != db::FieldType::Integer && kind != db::FieldType::Money) {
      consentFailed = true;
      return false;
    }
    Permissions permissions;
    auto& rows = ds().area("cGDPR_agreement");
    for (rows.goTop(); !rows.eof(); rows.skip()) {
      bool* flags = nullptr;
      if (wholeOf(rows["sp_flags"]) & 1) flags = permissions.dealer;
      else if (rows["znac_id"].isNumeric() && rows["znac_id"].number() == 20) flags = permissions.maker;
      if (!flags) continue;
      flags[Permissions::Telephone] = flags[Permissions::Mobile] = isTrue(rows["inf_tel"]);
      flags[Permissions::Email] = isTrue(rows["inf_ema"]);
      flags[Permissions::Fax] = isTrue(rows["inf_sms"]);
      flags[Permissions::Post] = isTrue(rows["inf_pos"]);
    }
    if (!sale) {
      const auto type = integerOf(oAozak, "tzk_tzk");
      if (type != 1 && type != 2) return true;  // service and warranty orders only
    }
    if (fn::allTrim(customerText("za_stat")).empty()) oZakaznik->set("za_stat", host::host().goVC->cStatVychozi());
    oXml = newBuilder();
    if (!buildDocument(sale, permissions, ownText)) return false;
    const std::string path = placeDocument(sale ? "SALES" : "AFTERSALES");
    cXMLFileName = path;
    noteBranchFile(path);
    if (sale) oResultSold.push_back(recordOf(oProdaneVozy));
    else oResult.push_back(recordOf(oAozak));
    return true;
  });
  const std::string trapped = std::exchange(cErrorMessage, kept);
  if (ok) return true;
  if (consentFailed) {
    if (replaceMessage) cErrorMessage = consentMessage;
    return false;
  }
  failure = ownText.empty() ? trapped : ownText;
  if (sale) setMessage(failure);
  return false;
}

bool extract_020::buildDocument(bool sale, const Permissions& permissions, std::string& failure) {
  auto& x = *oXml;
  auto add = [&](const XmlElementPtr& parent, const char* name, const Value& value = Value()) {
    return x.vytvor_element(Value(parent), name, value);
  };
  auto attribute = [&](const XmlElementPtr& element, const char* name, const Value& value) {
    x.pridej_atribut(Value(element), name, value);
  };
  auto text = [&](const char* member) { return Value(fn::allTrim(customerText(member))); };
  auto field = [](const BagPtr& row, const char* member) { return valueOf(row, member); };
  auto trimmed = [](const Value& v) { return Value(fn::allTrim(v.isText() ? v.text() : std::string())); };

  // Amounts of the event.
  Money total, vat, net;
  bool cancelled = false;
  if (sale) {
    const auto& car = oProdaneVozy;
    const Exact h = exactRate(field(car, "sdph_h")), s = exactRate(field(car, "sdph_s"));
    const Exact a = exactMoney(field(car, "c_zhsdph")), b = exactMoney(field(car, "c_zssdph"));
    const Exact gross = (a * (10000 + h) + b * (10000 + s)) / 10000 + exactMoney(field(car, "c_zosdph"));
    const Exact tax = (a * h + b * s) / 10000;
    total = rounded(gross);
    vat = rounded(tax);
    net = rounded(gross - tax);
    cancelled = gross < 0;
  } else {
    total = moneyOf(field(oAozak, "akoncena"));
    vat = moneyOf(field(oAozak, "adan1")) + moneyOf(field(oAozak, "adan2")) + moneyOf(field(oAozak, "adan5"));
    cancelled = total < Money();
  }
  const std::string country = urci_stat(fn::rTrim(customerText("za_stat")));
  const std::string code = oAdvisor ? fn::allTrim(oAdvisor->getOr("code", Value("")).toString()) : std::string();
  const Value invoiced = field(sale ? oProdaneVozy : oAozak, sale ? "datum_vy" : "adatfa");

  auto root = x.oRootElement;
  auto system = add(root, "sendingSystem");
  add(system, "generatingSoftware", "Movar");
  add(system, "version", "997.20.27");
  add(system, "support", cSupportPhone);
  add(system, "supportMail", cSupportMail);
  add(system, "adamVersion", "4.6");

  auto sender = add(root, "sender");
  attribute(sender, "addressFormat", "DE");
  auto firm = host::host().goVC->oFirma();
  const Value branchName = trimmed(firm ? firm->getOr("f_nazev", Value("")) : Value(""));
  add(sender, "customerType", "D");
  add(sender, "firstName", branchName);
  add(sender, "surname", branchName);
  add(sender, "nameSuffix", "");
  add(sender, "country", "SK");
  add(sender, "uniqueId", fn::allTrim(cDealer));

  auto addressee = add(root, "addressee");
  attribute(addressee, "addressFormat", "DE");
  const bool privatePerson = customerNumber("z_pf") == 10;
  add(addressee, "customerNumber", Value(iZ_id));
  add(addressee, "salutation", "Vážený zákazník");
  add(addressee, "customerType", privatePerson ? "P" : "C");
  add(addressee, "namePrefix", urci_title());
  add(addressee, "firstName", text(privatePerson ? "zk_jmeno1" : "za_firma1"));
  add(addressee, "surname", text(privatePerson ? "zk_prijmeni" : "za_firma1"));
  add(addressee, "nameSuffix", "");
  add(addressee, "street", text("za_ulice1"));
  add(addressee, "zipCode", text("za_psc"));
  add(addressee, "city", text("za_misto"));
  add(addressee, "country", country);
  for (const char* empty : {"phone", "phone2", "fax", "email"}) add(addressee, empty, "");
  // The receiver reads the tax number from taxNumber and the company number from vatIDNumber.
  add(addressee, "taxNumber", text("z_dic"));
  add(addressee, "vatIDNumber", text("z_ico"));

  auto contact = add(addressee, "contactInformation");
  auto channel = [&](const char* name, const char* type, const std::string& value) {
    attribute(add(contact, name, value), "type", type);
  };
  if (!customerText("home_phone").empty()) channel("telephone", "P", uprav_telefon_sk(customerText("home_phone")));
  if (!customerText("work_phone").empty()) channel("telephone", "B", uprav_telefon_sk(customerText("work_phone")));
  if (!customerText("mobile_phone").empty()) channel("mobile", "P", uprav_telefon_sk(customerText("mobile_phone")));
  const std::string email = fn::allTrim(customerText("email1"));
  channel("email", "P", email.empty() ? cNoEmailSK : email);
  if (!customerText("email2").empty()) channel("email", "B", fn::allTrim(customerText("email2")));
  auto privacy = add(contact, "privacy");
  using P = Permissions;
  const std::pair<const char*, P::Channel> privacyChannels[] = {
      {"telephone", P::Telephone}, {"fax", P::Fax}, {"mobile", P::Mobile}, {"email", P::Email}, {"post", P::Post}};
  for (const auto& [name, flag] : privacyChannels) {
    for (const char* type : {"P", "B"}) {
      auto el = add(privacy, name);
      attribute(el, "type", type);
      add(el, "contactByDealer", permissions.dealer[flag] ? "Y" : "N");
      add(el, "contactByManufacturer", permissions.maker[flag] ? "Y" : "N");
      add(el, "contactByThirdParty", permissions.maker[flag] ? "Y" : "N");
    }
  }

  auto document = add(add(root, "documentList"), "document");
  add(document, "documentType", sale ? "VEHICLE" : "INVOICE");
  add(document, "documentSubType", "NEW");
  attribute(add(document, "cancellation"), "cancelled", cancelled ? "Y" : "N");
  auto header = add(document, "documentHeader");
  auto data = add(header, "documentData");
  add(data, "location");
  add(data, "documentMode");
  add(data, "documentNumber", Value(1));
  add(data, "documentDate", invoiced);
  add(data, "currency", "EUR");
  add(data, "dateOfPerformance", invoiced);
  add(data, "laborValue", amount(Money::fromUnits(sale ? 0 : 100000)));
  add(data, "jobNumber", Value(integerOf(sale ? oProdaneVozy : oAozak, sale ? "cara_id" : "aozak_id")));
  add(data, "jobDate", sale ? invoiced : field(oAozak, "adatpr"));
  add(data, "contactPersonId", Value(integerOf(oAdvisor, "uzi_id")));
  add(data, "contactPerson", trimmed(valueOf(oAdvisor, "name")));
  add(data, "contactPersonPhone");
  add(data, "addresseeOrderNumber");

  auto vehicle = add(header, "vehicle");
  const Value mileage = sale ? Value(0) : Value(value2string(Value(fn::val(field(oAozak, "atachom").toString()))));
  add(vehicle, "brandName", cVyrobce);
  add(vehicle, "modelCode");
  add(vehicle, "modelName", trimmed(valueOf(oVozidlo, "v_model")));
  add(vehicle, "mileageIn", mileage);
  add(vehicle, "mileageOut", mileage);
  const std::string plate = fn::allTrim(valueOf(oVozidlo, "v_spz").toString());
  add(vehicle, "licensePlateNumber", plate.empty() ? "NOT ASSIGNED" : plate);
  add(vehicle, "vin", trimmed(valueOf(oVozidlo, "v_vin")));
  const Value registered = valueOf(oVozidlo, "v_dat_prod");
  add(vehicle, "firstRegistrationDate",
      registered.type() == db::Type::Date && !registered.date().isEmpty() ? registered : Value(""));
  const double year = fn::val(valueOf(oVozidlo, "v_modelr").isText() ? valueOf(oVozidlo, "v_modelr").text() : "");
  add(vehicle, "productionDate",
      year >= 1901 && year <= 2099 ? Value(db::Date::ymd(static_cast<int>(year), 1, 1)) : Value(""));

  auto item = add(add(document, "items"), "item");
  add(item, "workType", !sale && integerOf(oAozak, "tzk_tzk") == 2 ? "G" : "W");
  if (sale) {
    add(item, "invoiceNumber", Value(integerOf(oProdaneVozy, "evdo_id")));
  } else {
    // Past 2^53 a floating-point product loses the last digits: whole
    // numbers only (two 32-bit fields: the result stays far within 64 bits).
    add(item, "invoiceNumber",
        Value(integerOf(oAozak, "uct_objekt") * 1'000'000'000 + integerOf(oAozak, "id_doklad")));
  }
  add(item, "invoiceDate", invoiced);

  if (sale) {
    const Value discount = field(oProdaneVozy, "sleva_1");
    auto line = add(item, "line");
    attribute(line, "ongoingNumber", "0001");
    add(line, "position", "001");
    add(line, "itemType", "LAB");
    add(line, "art", "ORI");
    add(line, "priceUnit", amount(net));
    add(line, "quantity", amount(Money::fromUnits(10000)));
    add(line, "priceTotal", amount(net));
    add(line, "discountAmount", amount(-moneyOf(discount)));
    add(line, "vatPercentage", percentage(numberOf(field(oProdaneVozy, "sdph_h"))));
    add(line, "vatBaseSum", amount(net));
    add(line, "cashDiscountable", moneyOf(discount) == Money() ? "N" : "Y");
  } else if (!operationLines(item, failure)) {
    return false;
  }

  auto texts = add(item, "recordTextFields");
  auto textField = [&](const char* name, const Value& value) {
    auto el = add(texts, "field", value);
    attribute(el, "name", name);
    attribute(el, "user", "SYSTEM");
    attribute(el, "type", "STRING");
  };
  textField("OWNERSHIP CYCLE", urci_ownershipcycle());
  textField("ADDRESS COUNTY", country);
  textField("INVOICE NUMBER ALPHANUMERIC",
            trimmed(sale ? field(oProdaneVozy, "doklad") : field(oAozak, "adoklad")));
  textField("SERVICE EMPLOYEE CODE OR SALES EMPLOYEE CODE ALPHANUMERIC", code.empty() ? "Advisor" : code);
  if (!sale) textField("JOB NUMBER ALPHANUMERIC", trimmed(field(oAozak, "czak")));

  auto footer = add(document, "documentFooter");
  // The receiver takes the gross amount in totalAmountNet as well.
  add(footer, "totalAmountNet", amount(total));
  add(footer, "vatAmount", amount(vat));
  add(footer, "totalAmountGross", amount(total));
  return true;
}

bool extract_020::operationLines(const XmlElementPtr& item, std::string& failure) {
  auto& x = *oXml;
  auto add = [&](const XmlElementPtr& parent, const char* name, const Value& value) {
    return x.vytvor_element(Value(parent), name, value);
  };
  const std::string czak = fn::rTrim(valueOf(oAozak, "czak").toString());
  auto info = operationInfo();
  const int n = info->_get(Value(czak), Value(joborder::flags::kSumIssues | joborder::flags::kSumPositions));
  if (n < 0) {
    // A job order whose items cannot be read gets no document.
    failure = "Položky zakázky " + czak + " se nepodařilo načíst, dokument XML nebyl vytvořen" +
              (info->cErrorMessage.empty() ? std::string() : ": " + info->cErrorMessage);
    return false;
  }
  if (n == 0) {
    auto line = add(item, "line", Value());
    x.pridej_atribut(Value(line), "ongoingNumber", "0001");
    add(line, "position", "001");
    add(line, "itemType", "TXT");
    add(line, "itemDescription", "Vykonanie zákazky");
    add(line, "art", "0");
    for (const char* zero : {"priceUnit", "quantity", "priceTotal", "vatBaseSum"}) add(line, zero, "0.00");
    add(line, "cashDiscountable", "N");
    return true;
  }
  const double standard = numberOf(valueOf(oAozak, "asazdph1")), reduced = numberOf(valueOf(oAozak, "asazdph2"));
  for (std::size_t i = 1; i <= static_cast<std::size_t>(n) && i <= info->oOperace->count(); ++i) {
    auto el = info->oOperace->item(i).as<Bag>();
    if (!el) throw db::Error(1924, "OOPERACE item " + std::to_string(i) + " is not an object");
    const Money before = el->get("yCena_pred_slevou").money(), after = el->get("yCena_po_sleve").money();
    const auto vatType = integerOf(el->get("oVeta").as<Bag>(), "typdph");
    auto line = add(item, "line", Value());
    x.pridej_atribut(Value(line), "ongoingNumber", numbered(i, 4));
    add(line, "position", numbered(i, 3));
    add(line, "itemType", el->get("cTyp").toString() == "S" ? "PRT" : "LAB");
    add(line, "itemNumber", el->get("cKod"));
    add(line, "itemDescription", Value(fn::allTrim(el->get("cPopis_1").toString())));
    add(line, "art", "ORI");
    add(line, "priceUnit", amount(el->get("yCena_MJ").money()));
    add(line, "quantity", amount(numberOf(el->get("nMnozstvi"))));
    add(line, "priceTotal", amount(after));
    add(line, "discountAmount", amount(before - after));
    add(line, "vatPercentage", percentage(vatType == 1 ? standard : vatType == 2 ? reduced : 0.0));
    add(line, "vatBaseSum", amount(after));
    add(line, "cashDiscountable", before == after ? "N" : "Y");
  }
  return true;
}

std::string extract_020::placeDocument(const char* kind) {
  const std::string prefix = "CLP-" + brandTag() + "-" + kind + "-" + slovakDealerForFileName() + "-";
  // Written under a name of this process first, then given its own name.
  const std::string temporary = cXMLPath + temporaryName();
  oXml->cXMLFile = temporary;
  try {
    oXml->release();
  } catch (...) {
    oXml->cXMLFile.clear();  // the builder left behind writes nothing later
    throw;
  }
  oXml.reset();
  // The computer's clock to the millisecond; a name that is taken moves the
  // time on until one is free.
  const std::int64_t now = host::host().clock->nowMilliseconds();
  std::int64_t days = now / kDayMs - (now % kDayMs < 0 ? 1 : 0);
  std::int64_t ms = now - days * kDayMs;
  try {
    for (;;) {
      char time[24];
      std::snprintf(time, sizeof time, "%05lld%03lld", static_cast<long long>(ms / 1000),
                    static_cast<long long>(ms % 1000));
      const std::string path =
          cXMLPath + prefix + db::Date::fromDays(static_cast<std::int32_t>(days)).dtos() + "-" + time + ".xml";
      if (host::platform::renameNoReplace(temporary, path)) return path;
      if (++ms == kDayMs) {
        ms = 0;
        ++days;
      }
    }
  } catch (...) {
    std::error_code ec;
    fs::remove(temporary, ec);
    throw;
  }
}

}  // namespace reports::extract::xml
