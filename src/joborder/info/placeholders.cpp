#include "joborder/info/placeholders.h"

#include "host/db/db.h"
#include "host/db/hostfn.h"
#include "host/session/app_object.h"
#include "host/session/formats.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace joborder {

namespace fw = host::framework;
namespace db = host::db;
namespace fn = host::db::fn;
using db::Value;

namespace {

// The host's error of a variable that does not exist (a global object the
// host did not create).
constexpr int kVariableNotFound = 12;

// A member of the job-order object; Error 1734 when it is missing.
const Value& member(const db::Bag& obj, std::string_view name) { return obj.get(name); }

// Puts the brand list's record pointer back after the search in it.
class PointerKeeper {
 public:
  explicit PointerKeeper(db::WorkArea& wa) : wa_(wa), eof_(wa.eof()), recno_(wa.eof() ? 0 : wa.recno()) {}
  ~PointerKeeper() {
    try {
      if (eof_) {
        wa_.goBottom();
        if (!wa_.eof()) wa_.skip();
      } else {
        wa_.go(recno_);
      }
    } catch (...) {
      // The record went away meanwhile: the pointer stays where the search left it.
    }
  }
  PointerKeeper(const PointerKeeper&) = delete;
  PointerKeeper& operator=(const PointerKeeper&) = delete;

 private:
  db::WorkArea& wa_;
  bool eof_;
  std::int64_t recno_;
};

}  // namespace

zastupne_texty::zastupne_texty() : BusinessObject("zastupne_texty", false) { inicializace_objektu(); }

bool zastupne_texty::inicializace_objektu() {
  lInitialized = false;
  // No class-name table and no message manager: goLn is only tested.
  bool ok = initStep(
      [&] {
        if (!host::host().goLn) refuseWith(fw::texts::kNoGoLn);
        hostChecks({.goLn = false, .goVcMissing = fw::texts::kNoGoVc, .goErMissing = fw::texts::kNoGoEr});
      },
      fw::Text());
  if (ok) {
    lInitialized = true;
    iResult = 0;
  }
  return ok;
}

int zastupne_texty::_get(Value& tcText, const Value& toCusZakazka) {
  if (!lInitialized) return iResult = iResult == -2 ? -2 : -1;
  std::string text;
  if (!step([&] {
        if (!tcText.isText()) throw db::Error(db::err::kTypeMismatch, "Data type mismatch");
        text = tcText.text();
      })) {
    return iResult = -1;
  }
  int r = _get(text, toCusZakazka);
  if (r == 1) tcText = tcText.type() == db::Type::Memo ? Value::memo(std::move(text)) : Value(std::move(text));
  return r;
}

int zastupne_texty::_get(std::string& tcText, const Value& toCusZakazka) {
  if (!lInitialized) return iResult = iResult == -2 ? -2 : -1;
  iResult = 0;
  std::string result;
  bool ok = step([&] { result = replaceAll(tcText, hodnoty(toCusZakazka)); });
  if (ok) tcText = std::move(result);
  return iResult = ok ? 1 : -1;
}

std::string zastupne_texty::replaceAll(std::string_view text, const std::array<std::string, 14>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto hash = text.find('#', i);
    if (hash == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, hash - i));
    // The longest name that begins here (no name begins another, but the
    // rule keeps it so if one is ever added).
    std::size_t best = kPlaceholders.size();
    for (std::size_t p = 0; p < kPlaceholders.size(); ++p) {
      const auto& name = kPlaceholders[p];
      if (text.substr(hash, name.size()) == name &&
          (best == kPlaceholders.size() || name.size() > kPlaceholders[best].size()))
        best = p;
    }
    if (best == kPlaceholders.size()) {
      out.push_back('#');
      i = hash + 1;
    } else {
      out.append(values[best]);
      i = hash + kPlaceholders[best].size();
    }
  }
  return out;
}

std::array<std::string, 14> zastupne_texty::hodnoty(const Value& toCusZakazka) {
  auto& h = host::host();
  auto& ds = h.session();
  auto& z = ds.area("aozak");  // Error 13 when the caller has no header table open

  // The job-order object: every one of its four members must be there.
  std::shared_ptr<db::Bag> zakazka;
  if (toCusZakazka.isObject()) {
    zakazka = toCusZakazka.as<db::Bag>();
    if (!zakazka)
      throw db::Error(db::err::kPropertyNotFound, "Property V_ZNACKA_ID is not found");
    for (const char* m : {"v_znacka_id", "v_vyrobce", "z_prijmeni", "z_jmeno1"}) (void)member(*zakazka, m);
  }
  auto trimmed = [&](std::string_view field) { return fn::rTrim(z.get(field).text()); };
  if (!h.goVC) throw db::Error(kVariableNotFound, "Variable 'GOVC' is not found");

  std::array<std::string, 14> v;
  // 1. The number, as stored.
  v[0] = z.get("czak").text();
  // 2. The preliminary price, a text; the currency symbol when it reads as a number other than 0.
  v[1] = trimmed("aprecen");
  if (fn::val(v[1]) != 0) v[1] += h.goVC->cCurrency_symbol();
  // 3. The calculated price while the job order is not invoiced, else the final one.
  auto price = z.get("adatfa").date().isEmpty() ? z.get("akalkul") : z.get("akoncena");
  v[2] = fn::allTrim(host::currencyText(price.money().round(2), h.goVC->formats()));
  // 4, 5. The payment types in words.
  v[3] = typ_uhrady_slovy(z.get("atypzp").text());
  if (v[3].empty()) v[3] = kNoPaymentType;
  v[4] = typ_uhrady_slovy(z.get("atypz").text());
  if (v[4].empty()) v[4] = kNoPaymentType;
  // 6 .. 11. Document, due date, technician and vehicle.
  v[5] = trimmed("adoklad");
  v[6] = host::dtoc(z.get("adatspl").date(), h.goVC->formats());
  v[7] = trimmed("aprevz");
  v[8] = trimmed("atypv");
  v[9] = trimmed("aspz");
  v[10] = trimmed("akaros");
  // 12 .. 14. From the job-order object.
  v[11] = znacka_vozu(zakazka.get());
  if (zakazka) {
    v[12] = fn::rTrim(member(*zakazka, "z_prijmeni").text());
    v[13] = fn::rTrim(member(*zakazka, "z_jmeno1").text());
  }
  return v;
}

std::string zastupne_texty::typ_uhrady_slovy(const std::string& letter) {
  std::string words;
  step([&] {
    const std::string l = fn::rTrim(letter);
    if (l == "H") words = fw::messageText("10620803");
    else if (l == "F") words = fw::messageText("10620804");
    else if (l == "D") words = fw::messageText("10620805");
    else if (l == "K") words = fw::messageText("10620806");
    else if (l == "N") words = fw::messageText("10620807");
    else {
      // The insurer's letter of the workshop settings reads as an invoice.
      auto& h = host::host();
      if (!h.goApp) throw db::Error(kVariableNotFound, "Variable 'GOAPP' is not found");
      auto settings = h.goApp->oObecneNastaveni();
      if (settings && settings->get("z_pojistov").number() > 0) {
        const std::string insurer = fn::rTrim(settings->get("z_pojpisme").text());
        if (!l.empty() && l == insurer) words = fw::messageText("10620804");
      }
    }
  });
  return words;
}

std::string zastupne_texty::znacka_vozu(const db::Bag* zakazka) {
  if (!zakazka) return {};
  const Value& id = member(*zakazka, "v_znacka_id");
  if (!id.isNumeric() || id.empty()) return fn::allTrim(member(*zakazka, "v_vyrobce").text());
  if (id.number() == 999999) return {};
  auto& ds = host::host().session();
  auto* brands = ds.find("znacky");
  if (!brands) return {};
  // The caller's current work area stays current; the pointer goes back.
  PointerKeeper keep(*brands);
  if (brands->locate([&] { return brands->get("znac_id") == id; }))
    return fn::allTrim(brands->get("znac_nazev").text());
  return {};
}

}  // namespace joborder
