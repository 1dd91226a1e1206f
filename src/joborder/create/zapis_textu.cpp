/*
 * Stores and reads back the two kinds of job-order text, as rows of aotext or, where the brand-5
 * rule applies to kind 0, in ZakText005. A call puts its arguments into the members, testy checks
 * them and loads the variant, the vehicle and the JOB setting, and then zapis or cteni works from
 * that state, so neither can run before testy. Rows of aotext wait in the table buffer until
 * _save, and the iResult of the last call decides whether they can be committed.
 */
#include "joborder/create/zapis_textu.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "host/db/text.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/timeattendance.h"
#include "host/schema/vehicles.h"
#include "host/session/class_registry.h"
#include "host/session/host.h"
#include "joborder/create/choices.h"
#include "joborder/create/job_order_text.h"

namespace joborder {

namespace schema = host::schema;
using db::Value;

namespace {

constexpr const char* kLines = "aotext";
// Bit 8 (value 256) of z_flags1; testy turns it into lJedemeNaJoby.
constexpr std::int64_t kJobsInUse = 1 << 8;

std::int64_t number(const Value& v) { return v.isNumeric() ? v.integer() : 0; }

// The rows of a job order in a table with the tag CZAK, in stored order.
template <typename Body>
void eachOf(db::WorkArea& wa, const Value& czak, Body&& body) {
  // The record numbers are collected before the body runs, because the body may delete rows and
  // that must not disturb the walk along the index.
  std::vector<std::int64_t> rows;
  if (wa.seek(czak, "CZAK"))
    for (; !wa.eof() && wa.keyMatches(czak); wa.skip()) rows.push_back(wa.recno());
  // The index only brings the rows of one czak together; the record number decides the order in
  // which cteni joins the lines.
  std::sort(rows.begin(), rows.end());
  for (auto r : rows) {
    wa.go(r);
    if (!wa.deleted()) body();
  }
}

}  // namespace

// Lazily means that construct makes the id allocator here while the tables wait for the first
// entry call. It is called from this body, not from the base constructor, where virtual calls
// would not yet reach this class.
zapis_textu::zapis_textu()
    : JobOrderService(kTextClass, {.init = Initialisation::Lazily, .idAllocator = true, .writtenWord = "pozice",
                                   .saveTextReplaces = false}) {
  construct();
}

zapis_textu::~zapis_textu() = default;

// Only aotext is marked as written, so _save and revert leave ZakText005 alone; a brand-5 text
// cannot be taken back through them.
std::vector<ServiceTable> zapis_textu::tables() const {
  return {{.path = schema::kAozak, .tag = "CZAK"},
          {.path = schema::kAotext, .tag = "CZAK", .buffering = db::buffering::kTableOptimistic, .written = true},
          {.path = schema::kWorkshopCodeLists},
          {.path = schema::kVzk, .tag = "DZTZ"},
          {.path = schema::kWorkshopSettings},
          {.path = schema::kVehicleTable, .tag = "V_ID"},
          {.path = schema::kZakText005, .optional = true},
          {.path = schema::kNast005, .optional = true}};
}

// An argument of another type leaves its member as it was, so the value of an earlier call or one
// set by the host stays in force. A fractional kind such as 1.5 truncates to 1, differs from it
// and becomes -1, which testy refuses.
void zapis_textu::arguments(const Value& tcCzak, const Value& tcText, const Value& tiTypTextu) {
  if (tcCzak.isText()) cCzak = tcCzak.text();
  if (tcText.isText() || tcText.isObject()) cText = tcText;
  if (tiTypTextu.isNumeric()) iTypTextu = static_cast<int>(tiTypTextu.number()) == tiTypTextu.number()
                                              ? static_cast<int>(tiTypTextu.number())
                                              : -1;
}

int zapis_textu::_write(const Value& tcCzak, const Value& tcText, const Value& tiTypTextu, const Value& tiAjobs_id) {
  arguments(tcCzak, tcText, tiTypTextu);
  return settled(entry([&] { return testy(Tests::Write) && zapis(tiAjobs_id); }));
}

int zapis_textu::_check(const Value& tcCzak, const Value& tcText, const Value& tiTypTextu) {
  arguments(tcCzak, tcText, tiTypTextu);
  return settled(entry([&] { return testy(Tests::Write); }));
}

int zapis_textu::_get(const Value& tcCzak, const Value& tiTypTextu, const Value& tiAjobs_id) {
  arguments(tcCzak, Value(), tiTypTextu);
  // Cleared before the tests, so a refused read does not leave the text of an earlier call behind.
  cText = Value(std::string());
  return settled(entry([&] { return testy(Tests::Read) && cteni(tiAjobs_id); }));
}

// The argument is ignored because entry has already set iResult; the flag left by odmitnout2 turns
// that code into 2 and is used up here.
int zapis_textu::settled(int) {
  if (refusedWith2_) iResult = 2;
  refusedWith2_ = false;
  return iResult;
}

// The condition is what must hold, as with require. The flag is set first, so that settled can
// tell this refusal from the others.
void zapis_textu::odmitnout2(bool condition, const std::string& text) {
  if (condition) return;
  refusedWith2_ = true;
  refuseWith(text, 2);
}

bool zapis_textu::testy(Tests which) {
  refusedWith2_ = false;
  return step([&] {
    auto& ds = session();
    if (which == Tests::Write) {
      // Kept apart from cText for zapis, which takes it over and empties the member.
      if (cText.isObject()) text_zakazky_005 = cText.as<db::Bag>();
      require(cText.isText() || cText.isObject(), "Nesprávně předaný parametr cText - očekává se znaková hodnota");
    }
    require(iTypTextu == 0 || iTypTextu == 1,
            "Nesprávně předaný parametr iTypTextu - očekává se numerická hodnota (0 nebo 1)");
    require(db::charCount(cCzak) == 8, "Nesprávně předaný parametr - neplatné číslo zakázky (czak)");
    auto& headers = ds.area("aozak");
    require(headers.seek(Value(cCzak), "CZAK"), "Zakázka s předaným číslem neexistuje");
    auto& settings = ds.area("zakazky");
    settings.goTop();
    // Without a settings row this is 0, so ended job orders are then not refused.
    const std::int64_t ukonzak = settings.eof() ? 0 : number(settings.get("z_ukonzak"));
    // Reading skips these two tests, so the text of a closed or ended job order can still be read.
    if (which == Tests::Write) {
      odmitnout2(headers.get("adatfa").empty(), "Zakázka je již uzavřená");
      odmitnout2(headers.get("adatuk").empty() || ukonzak <= 0,
                 "Zakázka je již ukončená a na ukončených zakázkách není povoleno provádět operace");
    }
    auto& variants = ds.area("vzk");
    // The first two characters of the number name the variant: SP000123 is looked up as SP.
    odmitnout2(variants.seek(Value(std::string(db::charPrefix(cCzak, 2))), "DZTZ"),
               "Nebylo nalezeno nastavení příslušné varianty zakázky");
    oVzk = variants.scatter();
    auto& vehicles = ds.area("vozid_ev");
    // A job order whose vehicle is not found is not refused; brand5 then works with vehicle brand
    // 0.
    oVozidlo = vehicles.seek(headers.get("v_id"), "V_ID") ? vehicles.scatter() : nullptr;
    lJedemeNaJoby = !settings.eof() && (number(settings.get("z_flags1")) & kJobsInUse) != 0;
  });
}

// Kind 1 is settled before the rule is asked, so repair descriptions stay in aotext for every
// brand. oVzk is used without a test, which relies on testy having succeeded.
bool zapis_textu::brand5() const {
  const Value vehicleBrand = oVozidlo ? oVozidlo->getOr("v_znac_id", Value(0)) : Value(0);
  return iTypTextu == 0 && brand5Rule(session(), oVzk->getOr("znacka_id", Value()), vehicleBrand);
}

bool zapis_textu::zapis(const Value& tiAjobs_id) {
  // The object serves this call only, whatever becomes of it.
  auto object = std::exchange(text_zakazky_005, nullptr);
  return step([&] {
    auto& ds = session();
    if (brand5()) {
      auto& records = ds.area("ZakText005");
      if (object) {
        storeBrand5Record(records, *brand5FromObject(records, cCzak, *object));
        return;
      }
      const Value czak(cCzak);
      if (records.locate([&] { return records.get("czak") == czak; })) {
        // An existing record has just obj1 replaced; its other fields stay and are still joined in
        // by cteni.
        records.replace("obj1", cText);
      } else {
        auto record = records.blankBag();
        record->set("czak", cCzak).set("obj1", cText);
        records.append(*record);
      }
      return;
    }
    // testy also lets an object through, but outside the brand-5 record there is nowhere to put
    // its fields, so it ends here as an error.
    if (!cText.isText()) throw db::Error(db::err::kTypeMismatch, "Text zakázky není znakový řetězec");
    const Value job(number(tiAjobs_id));
    auto& lines = ds.area(kLines);
    // Without lAppend the new text replaces the old one of the same kind and the same JOB; lines
    // of other JOBs stay. A JOB argument that is not a number counts as 0.
    if (!lAppend)
      eachOf(lines, Value(cCzak), [&] {
        if (lines.get("typ_textu") == Value(iTypTextu) && lines.get("ajobs_id") == job) lines.deleteRecord();
      });
    for (const auto& line : splitTextLines(cText.text())) {
      // Should no id come within 15 seconds, the deletions and the rows added so far are still in
      // the buffer; the failed iResult makes a later _save discard them outside a transaction.
      const std::int64_t id = newId(std::chrono::seconds(15));
      require(id > 0, "Konflikt při zápisu textu zakázky nebo popisu opravy: nepodařilo se přidělit ID operace");
      auto row = lines.blankBag();
      row->set("typ_textu", iTypTextu).set("czak", cCzak).set("t_poloz", line).set("id", id).set("ajobs_id", job);
      lines.append(*row);
    }
  });
}

bool zapis_textu::cteni(const Value& tiAjobs_id) {
  return step([&] {
    auto& ds = session();
    std::string text;
    if (brand5()) {
      auto& records = ds.area("ZakText005");
      const Value czak(cCzak);
      // A job order without a record is no error: the text stays empty.
      if (records.locate([&] { return records.get("czak") == czak; }))
        for (int n = 1; n <= kBrand5Fields; ++n) {
          const Value v = records.get("obj" + std::to_string(n));
          if (v.isText() && !v.empty()) text += v.text() + "\r\n";
        }
      cText = Value(text);
      return;
    }
    // A JOB of -1, or none given, reads the lines of all JOBs, while 0 reads those stored with
    // ajobs_id 0. With JOBs not in use the argument has no effect.
    const bool oneJob = lJedemeNaJoby && tiAjobs_id.isNumeric() && tiAjobs_id.number() >= 0;
    auto& lines = ds.area(kLines);
    eachOf(lines, Value(cCzak), [&] {
      if (!(lines.get("typ_textu") == Value(iTypTextu))) return;
      if (oneJob && lines.get("ajobs_id").number() != tiAjobs_id.number()) return;
      text += db::trimRight(lines.get("t_poloz").text()) + "\r\n";
    });
    cText = Value(text);
  });
}

// A refused call after a good one makes the base _save discard the lines of both, since just the
// last iResult is looked at. When aotext is not open in this session there is nothing to commit
// and the answer is 1.
int zapis_textu::_save(const Value& tlUlozit) {
  const bool save = tlUlozit.type() == db::Type::Logical && tlUlozit.logical();
  if (!(save && (iResult == 0 || iResult == 1))) return JobOrderService::_save(tlUlozit);
  auto* lines = session().find(kLines);
  iResult = 1;
  if (!lines || lines->tableUpdate(db::Rows::All)) return iResult;
  // Inside a transaction the rows stay in the buffer, and rolling back and reverting is left to
  // the caller.
  if (session().txnLevel() == 0) revert();
  iResult = -2;
  cErrorMessage = texts::kTableUpdateFailed + db::upperName(lines->alias());
  return iResult;
}

void registerTextClasses(host::ClassRegistry& registry) {
  registry.add(kTextClass, kJobOrderLibrary, [] { return std::make_shared<zapis_textu>(); });
}

}  // namespace joborder
