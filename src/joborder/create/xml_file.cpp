// Job-order creation: the XML file of a new job order in the installation
// with the account "Q7". The document is built while the job order is
// created and written under a temporary name in the XML folder of the
// system root; it becomes Z_<czak>.xml only when ulozit has committed the
// job order, and a discarded job order leaves no file.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <utility>

#include "host/db/text.h"
#include "host/session/customer.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"
#include "joborder/create/steps.h"

namespace joborder {

namespace fs = std::filesystem;
using db::Value;

namespace {

// Characters that a file name may not hold on any of the systems a data
// root is shared with.
bool validFileName(std::string_view name) {
  // The two dot names consist of allowed characters but mean folders, so they need a test of their
  // own.
  if (name.empty() || name == "." || name == "..") return false;
  // Read as unsigned, because the bytes of accented letters in UTF-8 would be negative in a signed
  // char and count as control characters.
  for (unsigned char c : name)
    if (c < 0x20 || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

// Anything that is not text, null included, becomes an empty string, which unlessEmpty then leaves
// out of the file.
std::string textOf(const Value& v) { return v.isText() ? db::trimBoth(v.text()) : std::string(); }

// A member the writer needs: missing, it fails the writer.
Value need(const db::BagPtr& bag, std::string_view name) {
  if (!bag) throw db::Error(db::err::kPropertyNotFound, "Objekt nemá vlastnost " + std::string(name));
  // The card has to be asked through its own type, since it answers with the contact or address
  // chosen on it.
  if (auto card = std::dynamic_pointer_cast<host::CustomerCard>(bag)) {
    if (const Value* v = card->find(name)) return *v;
  } else if (const Value* v = bag->find(name)) {
    return *v;
  }
  // The exception ends in _xml_zakazka_q7, so one missing member costs the whole file and is
  // logged, but the job order goes on.
  throw db::Error(db::err::kPropertyNotFound, "Objekt nemá vlastnost " + std::string(name));
}

// Adds attributes to one element in the order of the calls. It holds only a handle to the node, so
// the document must outlive it.
class Attributes {
 public:
  explicit Attributes(pugi::xml_node node) : node_(node) {}
  // Appends without looking for an attribute of that name, so each name may be passed only once
  // per element.
  void always(const char* name, const std::string& value) { node_.append_attribute(name).set_value(value.c_str()); }
  void unlessEmpty(const char* name, const std::string& value) {
    if (!value.empty()) always(name, value);
  }

 private:
  pugi::xml_node node_;
};

std::string amount(const Value& v) { return host::StrXmlDes(v, 2); }

// Null and text count as zero, so the attribute is left out for them too.
bool nonZero(const Value& v) { return v.isNumeric() && v.number() != 0; }

// The contact choice: the first address; the header's contact, else the
// vehicle's, else the main contact; then the channels of the contact.
void chooseContact(const db::BagPtr& customer, const db::BagPtr& header, const db::BagPtr& vehicle) {
  auto card = std::dynamic_pointer_cast<host::CustomerCard>(customer);
  // An id of 0 or less means no contact. A plain bag cannot report whether it took the contact, so
  // the id is set and read back.
  auto tryContact = [&](std::int64_t id) {
    if (id <= 0) return false;
    if (card) return card->selectContact(id);
    customer->set("zk_id", id);
    return integerMember(customer, "zk_id") == id;
  };
  if (card) card->selectAddress(1);
  else customer->set("iAdresaIndex", 1);
  // The order is the rule of precedence, and the vehicle's contact is tried only when the header's
  // fails. With k_id 0 and v_ko_id 55 on a vehicle with an id, contact 55 is tried.
  const bool chosen = tryContact(integerMember(header, "k_id")) ||
                      (integerMember(vehicle, "v_id") > 0 && tryContact(integerMember(vehicle, "v_ko_id")));
  if (!chosen) setMember(customer, "zk_id", need(customer, "z_hkoid"));
  const std::pair<int, const char*> kinds[] = {
      {10, "z_telefon"}, {20, "z_fax"}, {30, "z_mobil"}, {40, "z_email"}, {50, "z_www"}};
  // Blanks the fields first, so that a contact without a fax does not show the number of the one
  // chosen before. textOf trims the blanks away and the attribute is left out.
  for (const auto& [kind, name] : kinds) setMember(customer, name, Value(std::string(30, ' ')));
  auto channels = need(customer, "aTelSpoj").as<db::Collection>();
  if (!channels) return;
  // The collection counts from 1, so the last index is the count itself.
  for (std::size_t i = 1; i <= channels->count(); ++i) {
    auto channel = channels->item(i).as<db::Bag>();
    if (!channel) continue;
    const std::int64_t kind = integerMember(channel, "zs_typ");
    // A later channel of the same kind overwrites an earlier one: of two with kind 30 the second
    // becomes z_mobil. Kinds outside the table are ignored.
    for (const auto& [k, name] : kinds)
      if (k == kind) setMember(customer, name, member(channel, "zs_spoj"));
  }
}

}  // namespace

// Cuts the decimals towards zero: 12.9 gives "12", and anything that is not a number gives "0".
// The test for zero turns the negative zero left by -0.5 into a plain one, which would otherwise
// print as "-0".
std::string zak_tvorba::strxmlint(const Value& number) {
  const double n = number.isNumeric() ? std::trunc(number.number()) : 0.0;
  char b[32];
  std::snprintf(b, sizeof b, "%.0f", n == 0 ? 0.0 : n);
  return b;
}

// Gives year, month and day as 2026-03-01 and drops the time of a date with time. An empty date
// gives an empty string: unlessEmpty omits it, while always writes an empty attribute.
std::string zak_tvorba::dtoxml(const Value& date) {
  if (date.empty()) return {};
  const db::Date d = date.type() == db::Type::DateTime ? date.dateTime().date() : date.date();
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year(), d.month(), d.day());
  return b;
}

// Reports success whatever the writer returns, so a failed XML file never stops the creation.
// rfind from position 0 compares only the start, so an account "Q7A" passes as well; iGenXmlQ7
// must also be above zero.
bool zak_tvorba::_gen_xml_q7() {
  auto& vc = *host::host().goVC;
  const Value account = vc.getOr("cKodUcta", Value());
  if (account.isText() && account.text().rfind("Q7", 0) == 0 && iGenXmlQ7 > 0) _xml_zakazka_q7();
  return true;
}

// Builds the document in memory, writes it under a temporary name and enters the pair of names in
// xmlFiles_. From there either placeXmlFiles or discardXmlFiles finishes the work. Every exception
// is logged here and becomes false.
bool zak_tvorba::_xml_zakazka_q7() {
  if (!oAozak) return false;
  try {
    auto& vc = *host::host().goVC;
    const std::string czak = textOf(need(oAozak, "czak"));
    const std::string name = "Z_" + czak + ".xml";
    // The number is checked by itself too, because the prefix hides a bad one: an empty number
    // would give "Z_.xml", which is a valid name.
    if (!validFileName(czak) || !validFileName(name))
      throw db::Error(db::err::kFunctionArgument, "Číslo zakázky " + czak + " nemůže být názvem souboru");
    const fs::path folder = fs::path(vc.cfn_systemroot()) / "XML";
    // An existing folder is no error here.
    fs::create_directories(folder);

    pugi::xml_document doc;
    auto root = doc.append_child("Zakazka");
    auto job = root.append_child("Udaje_zakazky");
    Attributes a(job);
    const auto& H = oAozak;
    a.always("Czak", czak);
    a.unlessEmpty("Zak_souvis_r", textOf(need(H, "czakr")));
    a.always("Zak_czk_ID", strxmlint(need(oVzk, "czk_id")));
    a.always("Tzk_Tzk", strxmlint(need(oVzk, "tzk_tzk")));
    a.always("Zak_Popis", textOf(need(oVzk, "vzk_nazev")));
    a.always("Zak_Typ", strxmlint(need(oVzk, "tzk_tzk")));
    a.always("Zak_Datprij", dtoxml(need(H, "adatpr")));
    a.always("Zak_Casprij", textOf(need(H, "atimpr")));
    if (nonZero(need(H, "akarta"))) a.always("Zak_Akarta", strxmlint(H->get("akarta")));
    a.unlessEmpty("Zak_Datdok", dtoxml(need(H, "adatdok")));
    // An unfilled time can still hold its colon between blanks, so a value of only those
    // characters counts as empty.
    const std::string completion = textOf(need(H, "atimdok"));
    if (completion.find_first_not_of(" :") != std::string::npos) a.always("Zak_CasDok", completion);
    a.unlessEmpty("Zak_Tach", textOf(need(H, "atachom")));
    a.unlessEmpty("Zak_Technik", textOf(need(H, "aprevz")));
    a.unlessEmpty("Zak_pcena", textOf(need(H, "aprecen")));
    a.unlessEmpty("Zak_phm", textOf(need(H, "apohon")));
    a.always("Zak_Uzi_ID_zal", strxmlint(need(H, "uzi_id_zal")));
    a.always("Zak_danova", strxmlint(need(H, "adanova")));
    a.unlessEmpty("Zak_dobropis", textOf(need(H, "adbps")));
    a.unlessEmpty("Zak_pristavil", textOf(need(H, "aprivez")));
    if (nonZero(need(H, "anedanzal"))) a.always("Zak_nedanova_zaloha", amount(H->get("anedanzal")));
    if (nonZero(need(H, "azakdanzal"))) a.always("Zak_zakl_danove_zalohy", amount(H->get("azakdanzal")));
    if (nonZero(need(H, "azaloha"))) a.always("Zak_zaloha", amount(H->get("azaloha")));
    a.unlessEmpty("Zak_stredisko", textOf(need(H, "stredisko")));
    a.always("Zak_vratitdil", strxmlint(need(H, "avratitdil")));

    // Without a vehicle, or with id 0, the whole element is left out.
    if (oVozidlo && integerMember(oVozidlo, "v_id") != 0) {
      const auto& V = oVozidlo;
      Attributes v(root.append_child("Vozidlo"));
      v.always("V_id", strxmlint(need(V, "v_id")));
      v.unlessEmpty("V_spz", textOf(need(V, "v_spz")));
      v.unlessEmpty("V_vin", textOf(need(V, "v_vin")));
      v.always("V_znacka_id", strxmlint(need(V, "v_znac_id")));
      v.always("V_vlastni", strxmlint(need(V, "v_vlastni")));
      v.unlessEmpty("V_dat_prod", dtoxml(need(V, "v_dat_prod")));
      v.unlessEmpty("V_model", textOf(need(V, "v_model")));
      // Each part is trimmed before joining, so "AB ", "1 " and an empty code give "AB1".
      v.unlessEmpty("V_druh", textOf(need(V, "v_druh")) + textOf(need(V, "v_kod")) + textOf(need(V, "v_kod2")));
      v.unlessEmpty("V_barva", textOf(need(V, "v_barva")));
      v.unlessEmpty("V_k_barva", textOf(need(V, "v_k_barva")));
      v.unlessEmpty("V_mot", textOf(need(V, "v_mot")));
      v.unlessEmpty("V_org", textOf(need(V, "v_org")));
    }

    if (oZakaznik && integerMember(oZakaznik, "z_id") != 0) {
      // Must run before the first read below: it selects the address and contact on the customer
      // object and fills its phone, fax, mobile and mail fields. The customer keeps that selection
      // afterwards.
      chooseContact(oZakaznik, oAozak, oVozidlo);
      const auto& Z = oZakaznik;
      Attributes z(root.append_child("Objednatel"));
      z.always("Z_id", strxmlint(need(Z, "z_id")));
      z.always("Z_pf", strxmlint(need(Z, "z_pf")));
      const std::pair<const char*, const char*> texts[] = {
          {"Z_oslov", "zk_oslov"},     {"Z_titul1", "zk_titul1"},   {"Z_prijmeni", "zk_prijmeni"},
          {"Z_jmeno1", "zk_jmeno1"},   {"Z_jmeno2", "zk_jmeno2"},   {"Z_titul2", "zk_titul2"},
          {"Z_h_firma1", "za_firma1"}, {"Z_h_firma2", "za_firma2"}, {"Z_h_ulice1", "za_ulice1"},
          {"Z_h_ulice2", "za_ulice2"}, {"Z_h_psc", "za_psc"},       {"Z_h_misto", "za_misto"},
          {"Z_stat", "za_stat"},       {"Z_rc", "zk_rc"},           {"Z_cop", "zk_cop"},
          {"Z_dic", "z_dic"},          {"Z_ico", "z_ico"},          {"Z_email", "z_email"},
          {"Z_fax", "z_fax"},          {"Z_mobil", "z_mobil"},      {"Z_telefon", "z_telefon"},
      };
      for (const auto& [attribute, field] : texts) z.unlessEmpty(attribute, textOf(need(Z, field)));
      // The order number comes from the header, although it is written on the customer's element.
      z.unlessEmpty("Z_ObjCis", textOf(need(H, "objcis")));
      if (nonZero(need(Z, "z_dnuspl"))) z.always("Z_splatnost", strxmlint(Z->getOr("z_dnuspl", Value())));
      z.unlessEmpty("Z_t_Souhl", textOf(need(Z, "z_t_souhl")));
    }

    std::ostringstream out;
    // Saved without indentation or XML declaration.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    const std::string bytes = host::strt(out.str(), "xmlns=\"\" ", "");
    // A file of this number still waiting (the same job order written again) goes first.
    const std::string final = (folder / name).string();
    // The predicate also deletes the waiting file. Written again by the same process, the job
    // order gets the same temporary name, and with two entries for it placeXmlFiles would rename
    // the first and fail on the second.
    std::erase_if(xmlFiles_, [&](const XmlFile& f) {
      if (f.name != final) return false;
      std::error_code ec;
      fs::remove(f.written, ec);
      return true;
    });
    // Written beside its final name; it takes that name after the commit.
    const fs::path written = folder / ("~" + name + "." + std::to_string(::getpid()) + ".tmp");
    {
      // The process id in the name keeps two workstations apart, as in ~Z_SP000001.xml.4711.tmp.
      // The stream is closed before it is tested, because buffered bytes may reach the disk only
      // then and a full disk would otherwise go unnoticed.
      std::ofstream f(written, std::ios::binary | std::ios::trunc);
      f << bytes;
      f.close();
      if (!f) throw db::Error(db::err::kStorage, "Soubor " + written.string() + " se nepodařilo zapsat");
    }
    // Entered only once the file is completely written, so an incomplete one can never get the
    // final name.
    xmlFiles_.push_back({written.string(), final});
    return true;
  } catch (...) {
    __zapis_do_chybovniku(host::caught(std::current_exception()));
    return false;
  }
}

void zak_tvorba::placeXmlFiles() {
  // The list is emptied before the first rename, so a second call finds nothing and a failed file
  // is not tried again.
  auto files = std::exchange(xmlFiles_, {});
  for (const auto& f : files) {
    try {
      fs::rename(f.written, f.name);  // replaces the file of an earlier job order of that number
    } catch (...) {
      // The job order is already committed, so a failure is only logged and its temporary file
      // removed; the remaining files still get their turn.
      __zapis_do_chybovniku(host::caught(std::current_exception()));
      std::error_code ec;
      fs::remove(f.written, ec);
    }
  }
}

// Touches only the temporary files, so a Z_ file already in place under that number stays. A file
// that cannot be removed raises no error, and the list is empty afterwards.
void zak_tvorba::discardXmlFiles() {
  for (const auto& f : std::exchange(xmlFiles_, {})) {
    std::error_code ec;
    fs::remove(f.written, ec);
  }
}

}  // namespace joborder
