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

db::Value DocumentNumbering::NoveCislo(const db::Value& series, const db::Value& mode, const db::Value& unused,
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
    auto it = drawn_.find(id);
    if (it != drawn_.end() && it->second.last > last) last = it->second.last;
    std::int64_t next = last < kLast ? last + 1 : kLast;
    if (next < 1) next = 1;
    // The exhausted answer hands out no number.
    if ((it == drawn_.end() || it->second.first == 0) && last < kLast) drawn_[id].first = next;
    drawn_[id].last = next;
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
  bool any = false;
  for (const auto& [series, d] : drawn_) any = any || d.first != 0;
  if (!any) return true;
  auto* ds = session();
  if (!ds) return fail(-1, "Datová relace " + std::to_string(dataSession_) + " neexistuje") == 1;
  // The check and the write hold the data file's write lock together (the
  // caller's transaction, or one of this call's own), so two stores of the
  // same numbers cannot both succeed: every number is handed out once.
  const bool own = ds->txnLevel() == 0;
  auto undo = [&] {
    if (auto* wa = ds->find(alias_)) {
      try {
        wa->tableRevert(db::Rows::All);
      } catch (...) {
      }
    }
    if (own && ds->txnLevel() > 0) ds->rollback();
  };
  try {
    if (!ds->used(alias_)) ds->use(kSeries, alias_, {.select = false});
    if (own) ds->begin();
    auto& wa = ds->area(alias_);
    if (wa.hasPending()) wa.tableRevert(db::Rows::All);
    wa.setBuffering(db::buffering::kTableOptimistic);
    wa.setOrder("CZK_ID");
    for (const auto& [series, d] : drawn_) {
      if (d.first == 0) continue;
      if (!wa.seek(db::Value(series))) {
        undo();
        return fail(-1, "Číselná řada " + std::to_string(series) + " neexistuje") == 1;
      }
      const auto storedLast = wa["czk_posl"].integer();
      if (storedLast >= d.first) {
        undo();
        return fail(-1, "Čísla řady " + std::to_string(series) + " od " + sixDigits(d.first) +
                            " mezitím přidělil jiný uživatel (doklrady)") == 1;
      }
      if (d.last > storedLast) wa.replace("czk_posl", db::Value(d.last));
    }
    if (!wa.tableUpdate(db::Rows::All)) {
      std::string why = wa.updateError() ? wa.updateError()->what() : "";
      undo();
      return fail(-1, "Čísla dokladů se nepodařilo uložit (doklrady): " + why) == 1;
    }
    if (own) ds->end();
    // Numbers drawn from now on are checked against what is stored now.
    for (auto& [series, d] : drawn_) d.first = 0;
    return true;
  } catch (const std::exception& e) {
    undo();
    return fail(-1, std::string("Čísla dokladů se nepodařilo uložit (doklrady): ") + e.what()) == 1;
  }
}

}  // namespace host
