#include "host/session/host_setup.h"

#include <stdexcept>

#include "host/db/dbf/dbf.h"
#include "host/db/hostfn.h"
#include "host/platform/key_value.h"
#include "host/platform/text_file.h"
#include "host/platform/winpath.h"
#include "host/schema/schema.h"
#include "host/session/app_object.h"
#include "host/session/formats.h"
#include "host/session/table_reader.h"
#include "host/session/vorncommu.h"

namespace host {

namespace {

constexpr const char* kFirms = "system\\sysfma_d";
constexpr std::int64_t kMaxServerOffset = 24 * 60 * 60;

std::string trim(std::string_view s) { return db::fn::allTrim(db::fn::strTran(s, "\t", " ")); }

std::optional<bool> logicalOf(const std::string& v) {
  std::string l = db::lowerName(v);
  if (l == "1" || l == "on" || l == "yes" || l == "true" || l == "ano") return true;
  if (l == "0" || l == "off" || l == "no" || l == "false" || l == "ne") return false;
  return std::nullopt;
}

std::optional<std::int64_t> integerOf(const std::string& v) {
  if (v.empty()) return std::nullopt;
  std::size_t used = 0;
  try {
    long long n = std::stoll(v, &used);
    if (used != v.size()) return std::nullopt;
    return n;
  } catch (...) {
    return std::nullopt;
  }
}

std::string folder(const Settings& s, std::string_view key, const std::filesystem::path& root,
                   const std::filesystem::path& fallback) {
  std::filesystem::path p = s.has(key) ? std::filesystem::path(s.text(key)) : fallback;
  if (p.is_relative()) p = root / p;
  std::string t = p.lexically_normal().string();
  while (t.size() > 1 && (t.back() == '/' || t.back() == '\\')) t.pop_back();
  return t;
}

// The current firm: the sysfma_d row of firm.id, else of the head office,
// else the first row; without one, a bag made from the firm.* settings.
db::BagPtr firmOf(const Settings& s, db::DataSession& own, bool& several) {
  several = false;
  if (own.engine().tableExists(kFirms)) {
    TableReader r(own);
    auto rows = r.allRows(kFirms);
    several = rows.size() > 1;
    db::BagPtr chosen;
    if (s.has("firm.id")) {
      auto id = s.integer("firm.id", 0);
      for (const auto& row : rows)
        if (row->get("f_id").integer() == id) chosen = row;
    } else {
      for (const auto& row : rows)
        if (!chosen && row->get("f_hlavni").integer() == 1) chosen = row;
      if (!chosen && !rows.empty()) chosen = rows.front();
    }
    if (chosen) return chosen;
  }
  auto f = db::Bag::make();
  f->set("f_id", s.integer("firm.id", 0));
  f->set("f_hlavni", s.integer("firm.main", 1));
  f->set("f_nazev", s.text("firm.name"));
  f->set("f_platdph", static_cast<double>(s.integer("firm.vat", 1)));
  return f;
}

Formats formatsOf(const Settings& s) {
  Formats f;
  if (s.has("date")) {
    auto style = Formats::styleByName(s.text("date"));
    if (!style) throw std::runtime_error("brandmod.ini: unknown date format \"" + s.text("date") + "\"");
    f.date = *style;
  }
  f.century = s.logical("century", f.century);
  f.mark = s.text("mark", f.mark);
  f.hours = static_cast<int>(s.integer("hours", f.hours));
  if (f.hours != 12 && f.hours != 24) throw std::runtime_error("brandmod.ini: hours must be 12 or 24");
  f.seconds = s.logical("seconds", f.seconds);
  std::string point = s.text("point", std::string(1, f.point));
  if (point.size() != 1) throw std::runtime_error("brandmod.ini: point must be one character");
  f.point = point[0];
  f.currencySymbol = s.text("currency.symbol", f.currencySymbol);
  f.currencyLeft = s.logical("currency.left", f.currencyLeft);
  return f;
}

}  // namespace

// ==================================================================== Settings

Settings Settings::read(const std::filesystem::path& file) {
  std::optional<std::string> text;
  try {
    text = platform::readTextFileIfPresent(file, platform::kSettingsFileLimit);
  } catch (const platform::TextFileError& e) {
    switch (e.problem()) {
      case platform::TextFileProblem::NotRegular:
        throw std::runtime_error(file.string() + " is not a regular file (a folder, FIFO or device); it was not read");
      case platform::TextFileProblem::TooLarge:
        throw std::runtime_error(file.string() + " is larger than " + std::to_string(e.limit()) +
                                 " bytes; it was not read");
      default:
        throw std::runtime_error("cannot read " + file.string());
    }
  }
  return text ? parse(*text) : Settings();
}

Settings Settings::parse(std::string_view text) {
  Settings s;
  const auto lines = platform::parseKeyValues(text);
  if (lines.badLine)
    throw std::runtime_error("brandmod.ini line " + std::to_string(lines.badLine) + ": expected key = value");
  for (const auto& e : lines.entries) s.set(e.key, e.value);
  return s;
}

bool Settings::has(std::string_view key) const { return values_.count(db::lowerName(key)) != 0; }

std::string Settings::text(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(db::lowerName(key));
  return it == values_.end() ? std::string(fallback) : it->second;
}

std::int64_t Settings::integer(std::string_view key, std::int64_t fallback) const {
  if (!has(key)) return fallback;
  auto n = integerOf(text(key));
  if (!n) throw std::runtime_error("brandmod.ini: " + std::string(key) + " must be a whole number");
  return *n;
}

bool Settings::logical(std::string_view key, bool fallback) const {
  if (!has(key)) return fallback;
  auto b = logicalOf(text(key));
  if (!b) throw std::runtime_error("brandmod.ini: " + std::string(key) + " must be on or off");
  return *b;
}

std::vector<int> Settings::integers(std::string_view key) const {
  std::vector<int> r;
  std::string t = text(key);
  std::size_t start = 0;
  while (start < t.size()) {
    auto end = t.find_first_of(",; ", start);
    if (end == std::string::npos) end = t.size();
    std::string part = trim(t.substr(start, end - start));
    start = end + 1;
    if (part.empty()) continue;
    auto n = integerOf(part);
    if (!n) throw std::runtime_error("brandmod.ini: " + std::string(key) + " must list whole numbers");
    r.push_back(static_cast<int>(*n));
  }
  return r;
}

void Settings::set(std::string_view key, std::string value) { values_[db::lowerName(key)] = std::move(value); }

// ===================================================================== Folders

Folders defaultFolders(const std::filesystem::path& dataRoot) {
  auto root = std::filesystem::absolute(dataRoot).lexically_normal();
  Folders f;
  f.dataRoot = root;
  f.systemRoot = root / "system";
  f.root = root;
  f.vcDisk = root;
  f.vornRoot = root / "vorn";
  f.tempRoot = root / "temp";
  f.appTemp = root / "temp" / "app";
  return f;
}

// ==================================================================== makeHost

Host makeHost(const std::filesystem::path& dataRoot, HostParts parts) {
  return makeHost(dataRoot, Settings::read(dataRoot / Settings::kFileName), std::move(parts));
}

Host makeHost(const std::filesystem::path& dataRoot, const Settings& s, HostParts parts) {
  auto d = defaultFolders(dataRoot);
  Host h;
  h.clock = parts.clock ? parts.clock : std::make_shared<Clock>();
  db::EngineOptions opts;
  const auto wait = s.integer("data.wait", opts.busyTimeoutMs / 1000);
  if (wait < 1 || wait > 600) throw std::runtime_error("brandmod.ini: data.wait must be 1 to 600 seconds");
  opts.busyTimeoutMs = static_cast<int>(wait * 1000);
  // A folder of the data root names its tables also when no such folder is on
  // the disk: the data root's tables live in its data file.
  opts.folder = [root = d.dataRoot](std::string_view folder) -> std::optional<std::filesystem::path> {
    if (auto existing = platform::hostPathExisting(folder)) return existing;
    auto local = platform::hostPathForWrite(folder);
    if (!local) return std::nullopt;
    auto rel = local->lexically_normal().lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    return local;
  };
  std::weak_ptr<Clock> clock = h.clock;
  opts.clock = [clock] {
    auto c = clock.lock();
    return c ? c->now() : Clock().now();
  };
  auto vcSlot = std::make_shared<std::weak_ptr<VornCommu>>();
  opts.user = [vcSlot] {
    auto vc = vcSlot->lock();
    return vc ? vc->getOr("uzi_id", db::Value()) : db::Value();
  };
  db::dbf::registerFileTables();
  h.engine = std::make_shared<db::Engine>(d.dataRoot, opts);
  if (parts.createTables) schema::ensureAll(*h.engine);

  auto vc = std::make_shared<VornCommu>();
  *vcSlot = vc;
  const std::pair<const char*, std::pair<const char*, std::filesystem::path>> folders[] = {
      {"cfn_dataroot", {"dataroot", d.dataRoot}}, {"cfn_systemroot", {"systemroot", d.systemRoot}},
      {"cfn_root", {"root", d.root}},             {"cfn_vcdisk", {"vcdisk", d.vcDisk}},
      {"cfl_vornroot", {"vornroot", d.vornRoot}}, {"cfl_temproot", {"temproot", d.tempRoot}},
      {"cfl_apptemp", {"apptemp", d.appTemp}},
  };
  for (const auto& [member, where] : folders) {
    std::string path = folder(s, where.first, d.dataRoot, where.second);
    vc->set(member, path);
    if (parts.createFolders) std::filesystem::create_directories(path);
  }
  int edition = static_cast<int>(s.integer("edition", 1));
  if (edition != 1 && edition != 2) throw std::runtime_error("brandmod.ini: edition must be 1 or 2");
  vc->set("iNarodSpec", edition);
  vc->set("cStatVychozi", s.text("country", edition == 2 ? "SVK" : "CZE"));
  vc->set("cCurrency_kod", s.text("currency.code", edition == 2 ? "EUR" : "CZK"));
  vc->set("cCurrency_symbol", s.text("currency.symbol", edition == 2 ? "€" : "Kč"));

  vc->set("uzi_id", s.integer("user.id", 0));
  vc->set("uzi_jmeno", s.text("user.name"));
  vc->set("uzi_uzjm", s.text("user.login"));
  vc->set("uzi_stat", s.integer("user.status", 0));
  vc->set("sta_id", s.integer("station.id", 0));
  vc->set("sta_jmeno", s.text("station.name"));
  vc->set("apl_id", s.integer("app.id", 0));
  vc->set("cKodFirmy", s.text("firmcode"));
  vc->set("cKodUcta", s.text("account"));
  vc->set("cVorn_ini_sit", s.text("ini.switches"));
  vc->set("iTimePro", s.integer("timepro", 0));
  vc->set("cWorksID", s.text("worksid"));
  vc->set("iez_primyprodej", s.integer("directsale", 0));
  if (s.has("version")) vc->set("cVersion", s.text("version"));
  vc->set("lDevMode", s.logical("devmode", false));
  // The known-hosts file against which the SFTP senders check the servers' keys.
  if (s.has("sftp.knownhosts")) vc->set("cSftpKnownHosts", s.text("sftp.knownhosts"));
  vc->setZnacPodpory(s.integers("brands"));

  auto ap = std::make_shared<VatDefaults>();
  ap->set("idph_tcal", s.integer("vat.calc", ap->idph_tcal()));
  ap->set("idph_zaok", s.integer("vat.rounding", ap->idph_zaok()));
  ap->set("idph_desm", s.integer("vat.decimals", ap->idph_desm()));
  vc->set("idph_zaok", ap->idph_zaok());
  vc->set("idph_desm", ap->idph_desm());

  Formats f = formatsOf(s);
  if (!s.has("currency.symbol")) f.currencySymbol = vc->cCurrency_symbol();
  vc->formats() = f;
  setExact(h.engine->session(1), s.logical("exact", false));

  auto& own = ownReadSession(h.engine);
  bool several = false;
  vc->setFirma(firmOf(s, own, several));
  vc->set("lProvozovny", s.logical("branches", several));

  auto app = std::make_shared<AppObject>();
  app->loadObecneNastaveni(own);
  if (s.has("server.offset")) {
    // The server's clock may differ from this one's by a time zone, not by
    // more than a day: a larger offset is a mistake that would move every
    // report period.
    const std::int64_t offset = s.integer("server.offset", 0);
    if (offset < -kMaxServerOffset || offset > kMaxServerOffset)
      throw std::runtime_error("brandmod.ini: server.offset must lie between -" + std::to_string(kMaxServerOffset) +
                               " and " + std::to_string(kMaxServerOffset) + " seconds");
    app->setServerMachineSeconds(offset);
  }
  if (s.has("brand")) app->oKomunik()->set("iZnackaID", s.integer("brand", 0));

  h.goVC = vc;
  h.goApp = app;
  h.goap = ap;
  h.goLn = std::move(parts.goLn);
  h.goEr = std::move(parts.goEr);
  h.ui = std::move(parts.ui);
  h.classes = std::move(parts.classes);
  return h;
}

}  // namespace host
