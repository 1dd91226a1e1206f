// One price list brought in line with the waiting file: the file read and
// priced once per run, then per list its items, the supersessions (with the
// first list of the run), the supersession marks and the register row, in
// one transaction.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <tuple>

#include "host/db/text.h"
#include "host/platform/file_copy.h"
#include "host/platform/text_file.h"
#include "host/session/host.h"
#include "host/session/host_setup.h"
#include "host/session/vorncommu.h"
#include "import/import_063_krs.h"
#include "import/import_steps.h"

namespace importer {

namespace fs = std::filesystem;
using host::db::Bag;
using host::db::Money;
using host::db::trimRight;

namespace {

// The largest master file read (the brand's whole parts list).
constexpr std::size_t kMasterFileLimit = std::size_t{1} << 30;
// Unreadable records named in a list's row.
constexpr std::size_t kUnreadableShown = 20;

// A price in hundredths less a percentage given to two decimals, rounded
// half away from zero to hundredths, exactly.
std::int64_t lessPercent(std::int64_t cents, double percent) {
  const std::int64_t p = std::llround(percent * 100);  // hundredths of a percent
  const std::int64_t num = cents * (10000 - p);
  return num >= 0 ? (num + 5000) / 10000 : -((-num + 5000) / 10000);
}

Value money(std::int64_t cents) { return Value(Money::fromUnits(cents * 100)); }

// The local date of a file's last change.
host::db::Date modifiedDate(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  std::tm tm{};
  ::localtime_r(&st.st_mtime, &tm);
  return host::db::Date::ymd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// The largest exchange-rate coefficient taken: prices times it still fit their fields.
constexpr double kMaxCoefficient = 1000000;

// A positive number with a decimal point or comma, at most kMaxCoefficient.
std::optional<double> coefficientOf(const std::string& text) {
  std::string t = host::db::trimBoth(text);
  bool point = false, digits = false;
  for (char& c : t) {
    if (c == ',') c = '.';
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  const double v = std::strtod(t.c_str(), nullptr);
  if (!(v > 0) || v > kMaxCoefficient) return std::nullopt;
  return v;
}

std::string numberText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

}  // namespace

// ============================================================ the run's file

double import_063_krs::coefficient() {
  const fs::path file = underFolder(host::host().goVC->cfn_systemroot(), kSettingsFile);
  std::optional<std::string> text;
  try {
    text = host::platform::readTextFileIfPresent(file, host::platform::kSettingsFileLimit);
  } catch (const host::platform::TextFileError& e) {
    refuseWith(std::string("Nastavení importu nelze přečíst: ") + e.what() + "; ceníky se nezměnily.", -1);
  }
  if (!text) return 1;
  host::Settings settings;
  try {
    settings = host::Settings::parse(*text);
  } catch (const std::exception&) {
    refuseWith("Soubor nastavení importu " + file.string() +
                   " obsahuje řádek, který není ve tvaru klíč = hodnota; ceníky se nezměnily.",
               -1);
  }
  if (!settings.has("kurz")) return 1;
  auto value = coefficientOf(settings.text("kurz"));
  if (!value)
    refuseWith("Koeficient přepočtu cen (kurz) v souboru " + file.string() + " není kladné číslo do " +
                   numberText(kMaxCoefficient) + ": \"" + settings.text("kurz") + "\"; ceníky se nezměnily.",
               -1);
  return *value;
}

bool import_063_krs::prepare(const fs::path& waiting) {
  if (prepared_) return true;
  std::string why;
  const bool ok = ownFailure(cErrorMessage, [&] {
    return step([&] {
      const double coef = coefficient();
      auto p = std::make_unique<Prepared>();
      p->coefficient = numberText(coef);
      const fs::path folder = archiveFolder();
      fs::create_directories(folder);
      p->archive = folder / waiting.filename();
      host::platform::copyFileReplacing(waiting, p->archive);
      MasterFile file = readMasterFile(host::platform::readTextFile(p->archive, kMasterFileLimit));
      p->recordCount = static_cast<std::int64_t>(file.records.size());
      if (file.readable() == 0) {
        std::string text = "Soubor " + waiting.filename().string() + " nelze importovat: ";
        if (file.records.empty())
          text += "neobsahuje žádnou položku ceníku, jen hlavičku.";
        else
          text += "žádný z jeho " + std::to_string(file.records.size()) + " záznamů nelze přečíst (řádek " +
                  std::to_string(file.records.front().line) + ": " + file.records.front().problem + ").";
        text += " Ceníky, náhrady ani skladové karty se nezměnily; soubor zůstává ve složce " +
                withSeparator(incomingFolder()) + " do příštího běhu.";
        refuseWith(text, -1);
      }

      // The rabat groups' percentages: the first brand warehouse with a row
      // for the group gives them.
      auto& rabats = host::host().session().area("sklad_rs");
      const int groupWidth = rabats.fieldWidth("srabsk");
      std::unordered_map<std::string, std::optional<std::pair<double, double>>> groups;
      auto percents = [&](const std::string& group) -> const std::optional<std::pair<double, double>>& {
        auto it = groups.find(group);
        if (it != groups.end()) return it->second;
        std::optional<std::pair<double, double>> found;
        for (std::size_t i = 1; i <= oSklady->count() && !found; ++i) {
          const auto id = oSklady->item(i).as<Bag>()->get("sklad_id").integer();
          const Value key(host::db::fn::str(id, 10) + host::db::padRight(group, static_cast<std::size_t>(groupWidth)));
          if (rabats.seek(key, "SRABATSSU")) found = std::pair{rabats["pnbn"].number(), rabats["pnen"].number()};
        }
        return groups.emplace(group, found).first->second;
      };
      // VAT rates by type; a type the host has no rate for gets 0.
      for (int t = 1; t <= 3; ++t) {
        Value r = host::host().goVC->ats_dph(Value(t));
        p->vatRates[static_cast<std::size_t>(t)] = r.isNumeric() ? Value(r.number()) : Value(0.0);
      }
      p->items.reserve(file.records.size());
      p->byPart.reserve(file.records.size());

      std::set<std::pair<std::string, std::string>> newPairs;
      for (std::size_t i = 0; i < file.records.size(); ++i) {
        const MasterRecord& r = file.records[i];
        if (r.superseded()) p->filePairs.emplace(r.partNumber, trimRight(r.supersededBy));
        if (!r.readable()) {
          p->unreadable.push_back("řádek " + std::to_string(r.line) + ": " + r.problem);
          if (!r.partNumber.empty()) p->byPart.emplace(r.partNumber, Prepared::kUnread);
          continue;
        }
        Prepared::Item item{i, std::llround(static_cast<double>(r.priceCents) * coef), 0, 0};
        if (const auto& pct = percents(r.rabatGroup)) {
          item.purchase = lessPercent(item.retail, pct->first);
          item.second = lessPercent(item.retail, pct->second);
        }
        auto [at, added] = p->byPart.emplace(r.partNumber, p->items.size());
        if (at->second == Prepared::kUnread) {
          at->second = p->items.size();
          added = true;
        }
        if (added) p->items.push_back(item);
        else p->items[at->second] = item;
        if (r.superseded() && newPairs.emplace(r.partNumber, trimRight(r.supersededBy)).second)
          p->newPairs.emplace_back(r.partNumber, r.supersededBy);
      }
      p->records = std::move(file.records);
      prepared_ = std::move(p);
    });
  }, why);
  if (!ok) {
    fileStays_ = true;
    zapis_log(Value(0), Value(kLogFileName), Value(why), std::nullopt, self());
  }
  return ok;
}

Value import_063_krs::Prepared::value(const Item& item, int field) const {
  const MasterRecord& r = records[item.record];
  switch (field) {
    case kSjkpov: return Value(r.partNumber);
    case kSnazev: return Value(r.description);
    case kSrabsk: return Value(r.rabatGroup);
    case kMinobmn: return Value(r.minimumOrder);
    case kSvaha: return Value(r.weight);
    case kSocena:
    case kSprocena: return money(item.retail);
    case kScena:
    case kSgcena: return money(item.purchase);
    case kSsena: return money(item.second);
    case kZnacId: return Value(kBrand);
    case kTypdph: return Value(r.vatType);
    case kSdan: return vatRates[static_cast<std::size_t>(r.vatType)];
    case kSjedno: return Value("ks");
    case kSmarkkod: return Value(r.marketingCode);
    default: return Value("");
  }
}

// ================================================================ one list

bool import_063_krs::import_cenik(const fs::path& file, const std::string& name) {
  std::error_code ec;
  if (!prepared_ || !fs::exists(file, ec)) return true;
  auto& ds = host::host().session();
  const bool withSupersessions = !lNahradyImportovany;
  std::string why;
  const bool ok = ownFailure(cErrorMessage, [&] {
    return step([&] {
      const int level = ds.txnLevel();
      ds.begin();
      try {
        importList(withSupersessions);
        // The register row on its own: when it cannot be written, the list
        // stands without it.
        ds.begin();
        if (upd_cenik_x(name, kListTitle, file, prepared_->recordCount)) ds.end();
        else ds.rollback();
        ds.end();
      } catch (...) {
        while (ds.txnLevel() > level) ds.rollback();
        throw;
      }
    });
  }, why);
  if (!ok) {
    zapis_log(Value(0), Value(kLogFileName), Value(std::string(kListFailed) + name + host::kCrLf + why), std::nullopt,
              self());
    return false;
  }
  if (withSupersessions) lNahradyImportovany = true;
  std::string text = "OK - ceník ND a seznam náhrad byl úspěšně naimportován. Soubor ceníku: " + name;
  text += std::string(host::kCrLf) + "Koeficient přepočtu cen: " + prepared_->coefficient;
  const auto& bad = prepared_->unreadable;
  if (!bad.empty()) {
    text += std::string(host::kCrLf) + "Záznamy, které nelze přečíst (" + std::to_string(bad.size()) +
            "), ceník nezměnily:";
    for (std::size_t i = 0; i < bad.size() && i < kUnreadableShown; ++i) text += host::kCrLf + bad[i];
    if (bad.size() > kUnreadableShown) text += std::string(host::kCrLf) + "a další (" +
                                               std::to_string(bad.size() - kUnreadableShown) + ")";
  }
  zapis_log(Value(1), Value(kLogFileName), Value(text), std::nullopt, self());
  return true;
}

void import_063_krs::importSupersessions() {
  auto& sn = host::host().session().area("snahrady");
  std::set<std::int64_t> brand;
  for (std::size_t i = 1; i <= oSklady->count(); ++i) brand.insert(oSklady->item(i).as<Bag>()->get("sklad_id").integer());
  // Rows of the brand warehouses whose pair the file no longer holds go.
  std::set<std::tuple<std::int64_t, std::string, std::string>> kept;
  sn.clearOrder();
  for (sn.goTop(); !sn.eof(); sn.skip()) {
    const std::int64_t w = sn["sklad_id"].integer();
    if (!brand.count(w)) continue;
    std::pair<std::string, std::string> pair{trimRight(sn["sjkpov"].text()), trimRight(sn["n_jkpon"].text())};
    if (!prepared_->filePairs.count(pair)) {
      sn.deleteRecord();
      continue;
    }
    kept.emplace(w, std::move(pair.first), std::move(pair.second));
  }
  auto row = sn.blankBag();
  for (std::size_t i = 1; i <= oSklady->count(); ++i) {
    const std::int64_t w = oSklady->item(i).as<Bag>()->get("sklad_id").integer();
    for (const auto& [part, by] : prepared_->newPairs) {
      if (!kept.emplace(w, part, trimRight(by)).second) continue;
      row->set("sklad_id", w).set("sjkpov", part).set("n_jkpon", by).set("n_kodn", 1).set("n_kus", 1);
      sn.append(*row);
    }
  }
}

void import_063_krs::importList(bool withSupersessions) {
  auto& ds = host::host().session();
  if (withSupersessions) importSupersessions();

  // The marks: rows of warehouse 0 and of the brand warehouses.
  std::set<std::int64_t> marking{0};
  for (std::size_t i = 1; i <= oSklady->count(); ++i)
    marking.insert(oSklady->item(i).as<Bag>()->get("sklad_id").integer());
  std::unordered_set<std::string> superseded, superseding;
  auto& sn = ds.area("snahrady");
  sn.clearOrder();
  for (sn.goTop(); !sn.eof(); sn.skip()) {
    if (!marking.count(sn["sklad_id"].integer())) continue;
    superseded.insert(trimRight(sn["sjkpov"].text()));
    superseding.insert(trimRight(sn["n_jkpon"].text()));
  }
  auto markOf = [&](const std::string& part) {
    return std::string(superseding.count(part) ? "<" : "") + (superseded.count(part) ? ">" : "");
  };

  auto& list = ds.area("cenik");
  const auto& layout = list.layout();
  const int partField = layout.require("sjkpov");
  const int brandField = layout.indexOf("znac_id");
  const int markField = layout.indexOf("snahrada");
  // The item field each column takes; every other column is cleared.
  std::vector<int> takes(layout.size(), -1);
  for (std::size_t c = 0; c < layout.size(); ++c)
    for (int f = 0; f < kItemFields; ++f)
      if (host::db::lowerName(layout[c].name) == kItemFieldNames[f]) takes[c] = f;
  const std::vector<Value> blank = layout.blankRow();
  auto fill = [&](std::vector<Value>& row, const Prepared::Item& item, const std::string& mark) {
    for (std::size_t c = 0; c < layout.size(); ++c)
      row[c] = takes[c] < 0 || layout[c].autoinc
                   ? blank[c]
                   : layout.fit(c, takes[c] == kSnahrada ? Value(mark) : prepared_->value(item, takes[c]));
  };

  // Items of the file are written whole where they stand (the fields that
  // change), items of the brand the file no longer holds are deleted, and
  // every other item gets its mark; then the new items follow in file order.
  // The changes wait in the table buffer while the list is walked (a write
  // stored at once would make the walk read again) and are stored together;
  // the transaction around them holds the data file, so nobody can have
  // changed a row since it was read.
  struct Buffered {
    host::db::WorkArea& wa;
    explicit Buffered(host::db::WorkArea& w) : wa(w) { wa.setBuffering(host::db::buffering::kTableOptimistic); }
    ~Buffered() {
      wa.tableRevert(host::db::Rows::All);
      wa.setBuffering(host::db::buffering::kNone);
    }
  };
  const auto& items = prepared_->items;
  std::vector<bool> standing(items.size(), false);
  std::vector<Value> row = blank;
  {
    Buffered buffered(list);
    list.clearOrder();
    for (list.goTop(); !list.eof(); list.skip()) {
      const std::string part = trimRight(list.get(static_cast<std::size_t>(partField)).text());
      auto it = prepared_->byPart.find(part);
      if (it != prepared_->byPart.end() && it->second != Prepared::kUnread) {
        standing[it->second] = true;
        fill(row, items[it->second], markOf(part));
        // Each field is compared before it is replaced, so the current row can be read as it changes.
        const std::vector<Value>& now = list.values();
        for (std::size_t f = 0; f < layout.size(); ++f)
          if (!(row[f] == now[f])) list.replace(layout[f].name, row[f]);
        continue;
      }
      if (brandField >= 0 && list.get(static_cast<std::size_t>(brandField)).integer() == kBrand &&
          it == prepared_->byPart.end()) {
        list.deleteRecord();
        continue;
      }
      if (markField >= 0) {
        std::string mark = markOf(part);
        if (trimRight(list.get(static_cast<std::size_t>(markField)).text()) != mark)
          list.replace("snahrada", Value(mark));
      }
    }
    if (!list.tableUpdate(host::db::Rows::All, true)) throw *list.updateError();
  }
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!standing[i]) {
      fill(row, items[i], markOf(items[i].part(*prepared_)));
      list.appendValues(row);
    }
}

bool import_063_krs::upd_cenik_x(const std::string& name, const std::string& title, const fs::path& source,
                                 std::int64_t items) {
  return step([&] {
    auto& reg = host::host().session().area("cenik_x");
    const std::string upper = host::db::fn::upper(name);
    bool found = false;
    reg.clearOrder();
    for (reg.goTop(); !reg.eof(); reg.skip())
      if (host::db::fn::upper(trimRight(reg["soubor"].text())) == upper) {
        found = true;
        break;
      }
    if (!found) reg.appendBlank();
    const std::string popis = trimRight(reg["popis"].text());
    reg.replace({{"soubor", Value(upper)},
                 {"popis", Value(popis.empty() ? title : popis)},
                 {"zdroj1", Value(source.string())},
                 {"dat_zdroj1", Value(modifiedDate(source))},
                 {"dat_imp1", Value(host::host().clock->now().date())},
                 {"pocet_pol1", Value(items)}});
  });
}

}  // namespace importer
