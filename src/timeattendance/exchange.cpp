// The exchange tables of the outside time-attendance system: creating them,
// a row per new job order and per written position, a job order closed and
// open again.
#include <filesystem>

#include "host/db/dbf/dbf.h"
#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/framework/closedf.h"
#include "host/framework/step.h"
#include "host/framework/wait.h"
#include "host/platform/winpath.h"
#include "host/schema/timeattendance.h"
#include "host/session/host.h"
#include "timeattendance/custimepro.h"
#include "timeattendance/positions.h"

namespace timeattendance {

namespace db = host::db;
namespace fw = host::framework;
namespace schema = host::schema;

namespace {

// The paths the methods open the tables by.
constexpr const char* kOrdersTable = "servis\\free\\TimePro\\tpro_zak.dbf";
constexpr const char* kPositionsTable = "servis\\free\\TimePro\\tpro_poz.dbf";
constexpr const char* kBrand10SettingsTable = "010\\free\\nastnora.dbf";

// A message of the exchange: the exclamation icon, the title of KRS291,
// closing by itself after five seconds.
void warn(const std::string& text) {
  fw::messageBox(text, fw::kMbOk | fw::kMbIconExclamation, fw::messageText("KRS291"), 5000);
}
void warnMessage(const char* id) { warn(fw::messageText(id) + "   "); }

// A job order that the exchange cannot take: its id would leave the range of
// the exchange tables' field.
void warnNotExchangeable(std::string_view czak) {
  warn("Zakázku " + db::trimRight(czak) +
       " nelze předat do docházkového systému: číslo zakázky nezačíná dvěma velkými písmeny A až Z.");
}

// Order types 1 to 9 as the outside system numbers them, digit by digit of the
// order type's decimal text (a digit not named stays as it is).
std::int64_t exchangeOrderType(std::int64_t type) {
  std::string digits = std::to_string(type);
  for (auto& c : digits) {
    switch (c) {
      case '1': c = '0'; break;
      case '2': c = '1'; break;
      case '3': case '4': case '5': case '8': c = '2'; break;
      case '9': c = '4'; break;
      default: break;
    }
  }
  return static_cast<std::int64_t>(db::fn::val(digits));
}

// A time text ("08:30:00") without its colons.
std::string timeDigits(const db::Value& v) {
  std::string s = v.isText() ? v.text() : std::string();
  std::erase(s, ':');
  return std::string(db::charPrefix(s, 4));
}

std::string stamp(db::DateTime t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.date().year(), t.date().month(), t.date().day(),
                t.hour(), t.minute(), t.second());
  return buf;
}

db::BagPtr bagOf(const db::Value& v, const char* what) {
  auto bag = v.as<db::Bag>();
  if (!bag) fw::notAnObject(what);
  return bag;
}

}  // namespace

std::optional<std::int64_t> exchangeOrderId(std::string_view czak) {
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  if (czak.size() < 2 || !letter(czak[0]) || !letter(czak[1])) return std::nullopt;
  const std::int64_t pair = 26 * (czak[0] - 'A') + (czak[1] - 'A');
  return pair * 1000000 + static_cast<std::int64_t>(db::fn::round(db::fn::val(czak.substr(2)), 0));
}

int custimepro::tvorba_tabulek() {
  auto& engine = *host::host().engine;
  auto folder = host::platform::resolveForWrite(schema::kTimeProFolder, engine.dataRoot());
  if (!folder) host::raise(db::err::kFileNotFound, std::string("No folder ") + schema::kTimeProFolder);
  std::filesystem::create_directories(*folder);
  int result = 0;
  for (const auto& t : schema::timeAttendanceTables()) {
    if (db::dbf::findTable(engine, t.path)) continue;  // left as it is found
    try {
      db::dbf::createTable(engine, t.path, t.layout);
    } catch (const std::exception&) {
      result = 1;
    }
  }
  return result;
}

db::WorkArea* custimepro::exchangeTable(std::string_view alias, const char* path) {
  auto& ds = host::host().session();
  if (auto* wa = ds.find(alias)) return wa;
  try {
    return &ds.use(path, {}, {.select = false});
  } catch (...) {
    warnMessage("KRS290");
    return nullptr;
  }
}

bool custimepro::tvorba_zakazky(const db::Value& toZakazka) {
  const db::Bag& order = *bagOf(toZakazka, "toZakazka");
  const std::int64_t type = order.get("zak_Typ").integer();
  if (type == 6 || type == 7) return false;
  fw::closedf guard;
  auto* orders = exchangeTable("tpro_zak", kOrdersTable);
  if (!orders) return false;
  auto& ds = host::host().session();
  db::WorkArea* settings = ds.find("nastnora");
  if (!settings) {
    try {
      settings = &ds.use(kBrand10SettingsTable, {}, {.select = false});
      settings->goTop();
    } catch (...) {
      settings = nullptr;
    }
  }
  ds.select("tpro_zak");

  const std::string czak = order.get("cZak").text();
  const auto id = exchangeOrderId(czak);
  if (!id) {
    warnNotExchangeable(czak);
    return false;
  }
  std::int64_t brand = order.get("zak_znacka_id").integer();
  if (brand == 999998 || brand == 999999)
    brand = order.get("v_Id").integer() > 0 ? order.get("v_znacka_id").integer() : 0;
  std::string maker;
  switch (brand) {
    case 16: maker = "C"; break;
    case 18: maker = "S"; break;
    case 17: maker = "A"; break;
    case 10:
      if (!settings) {
        warnMessage("KRS292");
        return false;
      }
      maker = std::string(db::fn::substr(czak, 2, 1)) == std::string(db::charPrefix(settings->get("z_uv").text(), 1))
                  ? "U"
                  : "V";
      break;
    default: maker = "F"; break;
  }
  const db::Date received = detail::dayOf(order.get("zak_datPrij"));
  db::Bag row;
  row.set("cislo_zak", czak)
      .set("zakazka_id", *id)
      .set("typ_zak", exchangeOrderType(type))
      .set("vyrobce", maker)
      .set("vstup_dat", received)
      .set("prist_dat", received)
      .set("prist_cas", timeDigits(order.get("zak_casPrij")))
      .set("dok_dat", detail::dayOf(order.get("zak_datDok")))
      .set("dok_cas", timeDigits(order.get("zak_casDok")))
      .set("spz", order.get("v_SPZ"));
  orders->append(row);
  return true;
}

bool custimepro::markOrder(bool closed) {
  fw::closedf guard;
  auto* orders = exchangeTable("tpro_zak", kOrdersTable);
  if (!orders) return false;
  auto& header = host::host().session().area("aozak");
  const db::Value czak = header.get("czak");
  const int width = orders->fieldWidth("cislo_zak");
  if (detail::seekPrefix(*orders, db::padRight(czak.text(), static_cast<std::size_t>(width)), "cislo_zak")) {
    if (closed) orders->replace({{"stav", "U"}, {"ukonceno", header.get("adatfa")}});
    else orders->replace({{"stav", " "}, {"ukonceno", db::Date()}});
  }
  return true;
}

bool custimepro::uzavreni_zakazky() { return markOrder(true); }

bool custimepro::znovuotevreni_zakazky() { return markOrder(false); }

bool custimepro::udax_export_pozic(const db::Value& toPozice, const db::Value& tcAkce) {
  auto& h = host::host();
  auto& ds = h.session();
  const std::string caller = ds.currentAlias();
  fw::closedf guard;
  db::WorkArea* positions = ds.find("tpro_poz");
  if (!positions) {
    try {
      if (!db::dbf::findTable(*h.engine, kPositionsTable)) tvorba_tabulek();
      positions = &ds.use(kPositionsTable, {}, {.select = false});
    } catch (...) {
      warnMessage("KRS290");
      return false;
    }
  }
  const db::Bag& position = *bagOf(toPozice, "toPozice");
  const std::string czak = position.get("czak").text();
  const auto id = exchangeOrderId(czak);
  if (!id) {
    warnNotExchangeable(czak);
    return false;
  }
  db::Bag row;
  row.set("pozice_id", position.get("id"))
      .set("akce", tcAkce)
      .set("zakazka_id", *id)
      .set("cislo_zak", czak)
      .set("oznaceni", position.get("bpol"))
      .set("popis", position.get("btext1"))
      .set("vlozeno", stamp(h.clock->now()));
  positions->append(row);
  if (!caller.empty() && ds.used(caller)) ds.select(caller);
  return true;
}

}  // namespace timeattendance
