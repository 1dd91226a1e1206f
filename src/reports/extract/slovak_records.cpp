// The Slovak records of the extract that the editions share (ExtractCore):
// the telephone and country helpers, the 50-field service and sale records
// with their mandatory-field check, and their pipe-separated files; and the
// base edition's Slovak steps (extract_020).
#include <filesystem>
#include <stdexcept>

#include "host/db/text.h"
#include "host/db/value.h"
#include "host/db/value_text.h"
#include "host/platform/codepage.h"
#include "host/platform/file_name.h"
#include "host/platform/text_file.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "reports/extract/extract_020.h"

namespace reports::extract {

namespace db = host::db;
namespace fn = host::db::fn;
using db::Bag;

namespace {

db::DataSession& ds() { return host::host().session(); }

Money moneyOf(const Value& v) { return v.isNumeric() ? v.money() : Money(); }
double numberOf(const Value& v) { return v.isNumeric() ? v.number() : 0.0; }

// The largest waiting file that a branch appends to.
constexpr std::size_t kWaitingFileLimit = std::size_t{1} << 30;

// A field name as incExtractSK keys it: without blanks, upper case, padded
// or cut to the width of its column.
std::string mandatoryKey(std::string_view name, std::size_t width) {
  std::string key;
  for (char c : db::upperName(name))
    if (c != ' ') key += c;
  return db::padRight(key, width);
}

bool isTelephoneKey(const std::string& key) {
  const std::string k = db::trimRight(key);
  return k == "HOMETELEPHONENUMBER" || k == "BUSINESSTELEPHONENUMBER" || k == "MOBILETELEPHONENUMBER";
}

// One line of a pipe-separated file: the names or the values of a record.
// A "|" inside a value would shift the columns of its line for the
// receiver, which reads no quoting: it is written as "/".
std::string pipeLine(const ExtractRecord& record, bool names) {
  std::string line;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (i) line += '|';
    for (char c : names ? record[i].name.view() : std::string_view(record[i].value)) line += c == '|' ? '/' : c;
  }
  return line;
}

}  // namespace

// ---- helpers the editions share ------------------------------------------------------

std::string uprav_telefon_sk(std::string_view phone) {
  std::string digits;
  for (char c : phone)
    if (c >= '0' && c <= '9') digits += c;
  const auto first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? std::string() : digits.substr(first);
  if (digits.compare(0, 3, "420") == 0 || digits.compare(0, 3, "421") == 0) digits.erase(0, 3);
  else if (digits.size() > 9) digits.resize(9);
  return digits.size() == 9 ? digits : std::string();
}

std::string ExtractCore::urci_stat(std::string_view country) {
  std::string out;
  step([&] {
    auto& countries = ds().area("csstat_f");
    const std::string key = db::padRight(country, static_cast<std::size_t>(countries.fieldWidth("stat_kod")));
    if (countries.seek(Value(key), "stat_kod")) out = fn::allTrim(countries["stat_iso"].toString());
  });
  return out;
}

bool ExtractCore::slovakInstallation() { return host::host().goVC->iNarodSpec() == 2; }

std::string ExtractCore::settingForFileName(const std::string& value, const char* key) {
  const std::string part = host::platform::fileNameSafe(fn::allTrim(value));
  if (part.empty())
    refuseWith("Identifikátor dealera " + std::string(key) + " pro názvy souborů " +
               (settings_.problem.empty() ? "v souboru nastavení " + settings_.file.string() +
                                                " chybí nebo neobsahuje žádný znak přípustný v názvu souboru"
                                          : "nelze načíst: " + settings_.problem) +
               "; extrakt za pobočku nebyl vytvořen");
  return part;
}

std::string ExtractCore::invoiceNumber() const {
  return std::to_string(integerOf(oAozak, "uct_objekt")) + valueOf(oAozak, "adoklad").toString();
}

Money ExtractCore::saleGross() const {
  auto car = [&](const char* f) { return valueOf(oProdaneVozy, f); };
  return moneyOf(car("c_zhsdph")) * (1.0 + numberOf(car("sdph_h")) / 100.0) +
         moneyOf(car("c_zssdph")) * (1.0 + numberOf(car("sdph_s")) / 100.0) + moneyOf(car("c_zosdph"));
}

// ---- the mandatory-field check ---------------------------------------------------------

const std::vector<std::pair<std::string, std::string>>& ExtractCore::mandatoryFields() {
  if (!mandatoryFields_) {
    auto& table = ds().area(kMandatoryFieldsAlias);
    mandatoryWidth_ = static_cast<std::size_t>(table.fieldWidth("field"));
    std::vector<std::pair<std::string, std::string>> rows;
    for (table.goTop(); !table.eof(); table.skip())
      rows.emplace_back(mandatoryKey(table["field"].toString(), mandatoryWidth_),
                        fn::allTrim(table["mandatory"].toString()));
    mandatoryFields_ = std::move(rows);
  }
  return *mandatoryFields_;
}

void ExtractCore::appendRejectLine(std::string_view agenda, const std::string& field) {
  const std::string line = host::ttoc(tNow) + "     " + db::padRight(agenda, 12) + "z_id: " +
                           db::padRight(std::to_string(customerNumber("z_id")) + ",", 15) + "VIN: " +
                           db::padRight(valueOf(oVozidlo, "v_vin").toString() + ",", 20) +
                           "nevyplněn údaj: " + field + rejectLineEnd() + "\r\n";
  const std::string file = jobFile("FailedRecords_0NN.TXT").string();
  try {
    appendTextFile(file, host::cp::utf8ToCp1250(line));
  } catch (const std::exception& e) {
    throw std::runtime_error("Záznam " + std::string(agenda) + " zákazníka " + std::to_string(customerNumber("z_id")) +
                             " bez údaje " + field + " se nepodařilo zapsat do souboru odmítnutých záznamů: " +
                             e.what() + "; pobočka se zpracuje znovu při příštím běhu");
  }
}

ExtractCore::Mandatory ExtractCore::mandatoryCheck(const ExtractRecord& record, std::string_view agenda) {
  Mandatory outcome = Mandatory::Failed;
  step([&] {
    const auto& rows = mandatoryFields();
    bool telephone = false;
    for (const auto& field : record) {
      const std::string key = mandatoryKey(field.name, mandatoryWidth_);
      std::string mark;
      for (const auto& [rowKey, rowMark] : rows)
        if (rowKey == key) {
          mark = rowMark;
          break;
        }
      const bool empty = db::trimBoth(field.value).empty();
      if (mark == "M" && empty) {
        appendRejectLine(agenda, field.name.str());
        outcome = Mandatory::Rejected;
        return;
      }
      if (!empty && isTelephoneKey(key)) telephone = true;
    }
    if (!telephone) {
      appendRejectLine(agenda, "JAKÝKOLI TELEFON");
      outcome = Mandatory::Rejected;
      return;
    }
    outcome = Mandatory::Accepted;
  });
  return outcome;
}

// ---- the records ------------------------------------------------------------------------

bool ExtractCore::slovakRecord(bool service) {
  const SlovakRecordRules rules = slovakRecordRules();
  return step([&] {
    if (customerText("home_phone").empty() && customerText("work_phone").empty() &&
        customerText("mobile_phone").empty())
      return true;

    // The customer's consent, asked for every record of a telephone customer.
    auto consent = host::host().goVC->zakaznik_gdpr(ds().id());
    if (!consent) throw db::Error(1924, "Objekt souhlasů zákazníka (zakaznik_gdpr) nelze vytvořit");
    std::int64_t contact = customerNumber("zk_id");
    if (contact == 0) contact = customerNumber("z_hkoid");
    auto ask = Bag::make();
    if (!rules.consentBrand.isNull()) ask->set("znac_id", rules.consentBrand);
    ask->set("zk_id", Value(contact));
    if (consent->_get_gdpr_agreement(*ask) != 1) {
      setMessage(consent->cErrorMessage());
      return false;
    }
    const std::string noConsent = "Souhlasy kontaktu " + std::to_string(contact) + " zákazníka " +
                                  std::to_string(iZ_id) + " nelze přečíst: ";
    if (!ds().used("cGDPR_agreement")) {
      setMessage(noConsent + "dotaz nezanechal kurzor cGDPR_agreement");
      return false;
    }
    auto& agreement = ds().area("cGDPR_agreement");
    double processing = 0;
    bool byEmail = false, byPhone = false, byPost = false;
    if (!agreement.eof()) {
      const Value v = agreement["ou_value"];
      if (!v.isNumeric()) {
        setMessage(noConsent + "ou_value není číslo");
        return false;
      }
      processing = v.number();
      byEmail = agreement["inf_ema"].logical();
      byPhone = agreement["inf_tel"].logical();
      byPost = agreement["inf_pos"].logical();
    }

    if (service) {
      const auto type = integerOf(oAozak, "tzk_tzk");
      if (type != 1 && type != 2) return true;
    }
    if (fn::allTrim(customerText("za_stat")).empty()) cardToChange().set("za_stat", host::host().goVC->cStatVychozi());

    ExtractRecord r;
    auto add = [&](const auto& name, const Value& v) { AddField(r, FieldName::fixed(name), v); };
    auto at = [&](const char* order, const char* sold) {
      return service ? valueOf(oAozak, order) : valueOf(oProdaneVozy, sold);
    };
    auto vehicle = [&](const char* f) { return valueOf(oVozidlo, f); };
    auto orText = [](std::string text, const char* fallback) {
      return fn::allTrim(text).empty() ? std::string(fallback) : text;
    };
    const auto form = customerNumber("z_pf");
    const bool company = form != 10 && form != 30;
    const std::string country = urci_stat(customerText("za_stat"));
    const std::string code = oAdvisor ? oAdvisor->getOr("code", Value("")).toString() : std::string();
    const std::string name = oAdvisor ? oAdvisor->getOr("name", Value("")).toString() : std::string();
    const Money amount = service ? moneyOf(valueOf(oAozak, "akoncena")) : saleGross();
    std::string invoiceValue = host::host().goVC->cCurrency_kod() + value2string(Value(amount));
    for (char& c : invoiceValue)
      if (c == ',') c = '.';

    add("MANUFACTURER", cVyrobce);
    add("COUNTRY CODE", slovakInstallation() ? "SK" : "CZ");
    add("EVENT TYPE", service ? urci_eventtype() : Value("1"));
    add("VEHICLE PURCHASE DATE", "");
    add("VEHICLE REGISTRATION DATE", vehicle("v_dat_prod"));
    add("VEHICLE DELIVERY DATE", "");
    add("SALES / SERVICE EVENT DATE", at("adatfa", "datum_vy"));
    add("DEALER CODE", cDealer);
    add("CUSTOMER UNIQUE ID", Value(iZ_id));
    add("COMPANY NAME", form > 10 ? customerText("za_firma1") : rules.privateCompanyName);
    add("TITLE", urci_title());
    add("FIRSTNAME", customerText("zk_jmeno1"));
    add("SURNAME FIELD 1", customerText("zk_prijmeni"));
    add("SURNAME FIELD 2", "");
    add("SALUTATION", "Vážený zákazník");
    add("ADDRESS 1", customerText("za_ulice1"));
    add("ADDRESS 2", customerText("za_ulice2"));
    add("ADDRESS 3", "");
    add("ADDRESS 4", "");
    add("ADDRESS 5", customerText("za_misto"));
    add("ADDRESS 6", country);
    add("ADDRESS 7", customerText("za_psc"));
    add("ADDRESS 8", country);
    add("HOME TELEPHONE NUMBER", uprav_telefon_sk(customerText("home_phone")));
    add("BUSINESS TELEPHONE NUMBER", uprav_telefon_sk(customerText("work_phone")));
    add("MOBILE TELEPHONE NUMBER", uprav_telefon_sk(customerText("mobile_phone")));
    add("MODEL NAME", service ? vehicle("v_model") : at("", "m_modrada"));
    add("MODEL YEAR", service ? vehicle("v_modelr") : at("", "m_modrok"));
    add("VIN", service ? vehicle("v_vin") : at("", "ciskar"));
    add("REGISTRATION NUMBER", orText(vehicle("v_spz").toString(), "NOT ASSIGNED"));
    add("EMAIL ADDRESS 1", fn::allTrim(customerText("email1")).empty() ? cNoEmailSK : customerText("email1"));
    add("EMAIL ADDRESS 2", customerText("email2"));
    add("PREFERRED LANGUAGE", "");
    auto suppressed = [&](bool allowed) -> std::string {
      if (!rules.suppression.empty()) return rules.suppression;
      return allowed ? "No" : "Yes";
    };
    add("COMPLETE SUPPRESSION", suppressed(processing == 1));
    add("SUPPRESSION - EMAIL", suppressed(byEmail));
    add("SUPPRESSION - PHONE", suppressed(byPhone));
    add("SUPPRESSION - MAIL", suppressed(byPost));
    add("INVOICE NUMBER", service ? Value(invoiceNumber()) : at("", "doklad"));
    add("INVOICE VALUE", invoiceValue);
    add("SERVICE EMPLOYEE CODE OR SALES EMPLOYEE CODE", orText(code, "Advisor"));
    add("EMPLOYEE NAME", orText(name, "Advisor"));
    add("OWNERSHIP CYCLE", urci_ownershipcycle());
    add("GENDER", urci_gender());
    add("PRIVATE OWNER", form == 10 ? "Private Owner" : "");
    add("OWNING COMPANY", company ? customerText("za_firma1") : "");
    add("USERCHOOSER OR DRIVER", company && oDriver ? oDriver->getOr("name", Value("")) : Value(""));
    add("EMPLOYER COMPANY", "");
    add("MONTH AND YEAR OF BIRTH", "");
    add("PREFERRED METHODS OF CONTACT", "");
    add("PERMISSIONS FOR CONTACT", "");

    switch (mandatoryCheck(r, service ? "AFTERSALES" : "SALES")) {
      case Mandatory::Accepted: (service ? oResult : oResultSold).push_back(std::move(r)); return true;
      case Mandatory::Rejected: return true;
      case Mandatory::Failed: break;
    }
    // The record was neither written nor rejected: the branch is tried again.
    return false;
  });
}

// ---- the files ----------------------------------------------------------------------------

void ExtractCore::writePipeFile(const std::string& name, const RecordList& records) {
  if (records.empty()) return;
  const std::string path = cXMLPath + name;
  // A file of the same name still waiting (of an earlier branch or run)
  // keeps its records: the new ones follow them, under its header line.
  const std::optional<std::string> before = host::platform::readTextFileIfPresent(path, kWaitingFileLimit);
  std::string text = before && !before->empty() ? *before : pipeLine(records.front(), true);
  // A new file of a name that an earlier file had: what was noted of that
  // one's delivery is not this one's.
  if (!before) {
    std::error_code ec;
    std::filesystem::remove(storedNote(cXMLPath, name), ec);
  }
  for (const auto& record : records) text += "\r\n" + pipeLine(record, false);
  writeTextFile(path, text);
  noteBranchFile(path, before);
}

// ---- the base edition's Slovak steps ----------------------------------------------------

bool extract_020::vytvor_vetu_pro_export_sk() { return slovakRecord(true); }

bool extract_020::vytvor_vetu_pro_export_car_sold_sk() { return slovakRecord(false); }

bool extract_020::result2csv_sk() {
  return step([&] {
    const std::string dealer = slovakDealerForFileName();
    const std::string service = "CLP-" + brandTag() + "-AFTERSALES-" + dealer + ".csv";
    const std::string sales = "CLP-" + brandTag() + "-SALES-" + dealer + ".csv";
    writePipeFile(service, oResult);
    cXMLFileName = service;
    writePipeFile(sales, oResultSold);
    cXMLFileName = sales;
  });
}

bool extract_020::branchEvents() {
  // The file names need the dealer's identifier: without it the branch
  // builds nothing (and writes no reject line) and waits for the setting.
  if (slovakInstallation() && !step([&] { slovakDealerForFileName(); })) return false;
  return ExtractCore::branchEvents();
}

}  // namespace reports::extract
