#include "host/session/numbering.h"

#include <cstdio>

#include "host/session/host.h"

namespace host {

namespace {

constexpr const char* kSeries = "system\\doklrady";
int objectCounter = 0;

std::string sixDigits(std::int64_t n) {
  char b[16];
  std::snprintf(b, sizeof b, "%06lld", static_cast<long long>(n));
  return b;
}

}  // namespace

DocumentNumbering::DocumentNumbering(int dataSession)
    : dataSession_(dataSession), alias_("_cislovac" + std::to_string(++objectCounter)) {
  if (auto* h = currentHost()) engine_ = h->engine;
  Bag::set("cErrorMessage", "");
}

DocumentNumbering::~DocumentNumbering() {
  try {
    if (auto* ds = session())
      if (auto* wa = ds->find(alias_)) {
        wa->tableRevert(db::Rows::All);
        ds->close(alias_);
      }
  } catch (...) {
  }
}

std::string DocumentNumbering::cErrorMessage() const { return Bag::getOr("cErrorMessage", "").toString(); }

int DocumentNumbering::fail(int code, const std::string& message) {
  Bag::set("cErrorMessage", message);
  return code;
}

db::DataSession* DocumentNumbering::session() const {
  auto engine = engine_.lock();
  if (!engine) return nullptr;
  try {
    return &engine->session(dataSession_);
  } catch (const db::Error&) {
    return nullptr;
  }
}

std::int64_t DocumentNumbering::stored(db::DataSession& ds, std::int64_t series, bool& found) {
  if (!ds.used(alias_)) ds.use(kSeries, alias_, {.select = false});
  auto v = ds.queryValue(db::Sql("SELECT czk_posl FROM ") + db::Sql::identifier(alias_) + db::Sql(" WHERE czk_id = ?"),
                         {db::Value(series)});
  found = !v.isNull();
  return v.isNumeric() ? v.integer() : 0;
}

int DocumentNumbering::NoveCislo(const db::Value& series, const db::Value& mode, const db::Value& unused,
                                 db::Value& result) {
  (void)unused;
  Bag::set("cErrorMessage", "");
  if (!series.isNumeric() || series.integer() <= 0) return fail(-2, "Číselná řada musí být kladné číslo");
  if (!mode.isNumeric() || mode.integer() != 1) return fail(-2, "Nepodporovaný způsob číslování");
  auto* ds = session();
  if (!ds) return fail(-1, "Datová relace " + std::to_string(dataSession_) + " neexistuje");
  std::int64_t id = series.integer();
  try {
    bool found = false;
    std::int64_t last = stored(*ds, id, found);
    if (!found) return fail(-1, "Číselná řada " + std::to_string(id) + " neexistuje");
    if (auto it = drawn_.find(id); it != drawn_.end() && it->second > last) last = it->second;
    std::int64_t next = last < kLast ? last + 1 : kLast;
    if (next < 1) next = 1;
    drawn_[id] = next;
    auto bag = result.as<db::Bag>();
    if (!bag) {
      bag = db::Bag::make();
      result = db::Value(bag);
    }
    bag->set("cCisloDokladu", sixDigits(next));
    return 1;
  } catch (const std::exception& e) {
    return fail(-1, std::string("Číslo dokladu se nepodařilo přidělit: ") + e.what());
  }
}

bool DocumentNumbering::UlozCisla() {
  Bag::set("cErrorMessage", "");
  if (drawn_.empty()) return true;
  auto* ds = session();
  if (!ds) return fail(-1, "Datová relace " + std::to_string(dataSession_) + " neexistuje") == 1;
  try {
    if (!ds->used(alias_)) ds->use(kSeries, alias_, {.select = false});
    auto& wa = ds->area(alias_);
    if (wa.hasPending()) wa.tableRevert(db::Rows::All);
    wa.setBuffering(db::buffering::kTableOptimistic);
    wa.setOrder("CZK_ID");
    for (const auto& [series, last] : drawn_) {
      if (!wa.seek(db::Value(series))) {
        wa.tableRevert(db::Rows::All);
        return fail(-1, "Číselná řada " + std::to_string(series) + " neexistuje") == 1;
      }
      if (last > wa["czk_posl"].integer()) wa.replace("czk_posl", db::Value(last));
    }
    if (!wa.tableUpdate(db::Rows::All)) {
      std::string why = wa.updateError() ? wa.updateError()->what() : "";
      wa.tableRevert(db::Rows::All);
      return fail(-1, "Čísla dokladů se nepodařilo uložit (doklrady): " + why) == 1;
    }
    return true;
  } catch (const std::exception& e) {
    if (auto* wa = ds->find(alias_)) {
      try {
        wa->tableRevert(db::Rows::All);
      } catch (...) {
      }
    }
    return fail(-1, std::string("Čísla dokladů se nepodařilo uložit (doklrady): ") + e.what()) == 1;
  }
}

}  // namespace host
