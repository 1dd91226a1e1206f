// The data side of the PRISM settings form: opening its tables, loading the
// settings of the branch into the working cursors, and saving them.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "host/db/hostfn.h"
#include "host/db/text.h"
#include "host/framework/wait.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/prism.h"
#include "host/schema/stock_accounts.h"
#include "host/session/error_handler.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "reports/prism/settings_form.h"

namespace reports::prism {

namespace fw = host::framework;
namespace sc = host::schema;
using db::Layout;
using db::Value;
using host::ui::forEachRow;

namespace {

// The aliases of the tables (their file names).
constexpr const char* kVariants = "prism_var_063";
constexpr const char* kAccounts = "prism_sucty_063";
constexpr const char* kCategories = "prism_kat_063";
constexpr const char* kWorkshopSettings = "servis\\free\\zakazky";
// Bit 24 of zakazky.z_flags: labour rates go by vehicle models.
constexpr std::int64_t kRatesByModels = std::int64_t{1} << 24;

// The flags of the working cursors, in the order of the codes they stand for.
const char* const kAccountKinds[] = {"orig", "prisl", "oleje", "barvy", "pneu", "neorig", "neorig_prisl", "ostatni"};
const char* const kVariantKinds[] = {"mechanicke", "karosarna", "lakovna", "pult"};
const char* const kCategoryClasses[] = {"mechanicka", "elektrikarska", "karosarna", "lakovna", "k_l"};

// SET DELETED for a while: the data session's switch comes back after.
class DeletedRows {
 public:
  DeletedRows(db::DataSession& ds, bool hidden) : ds_(ds), before_(ds.deletedHidden()) { ds_.setDeletedHidden(hidden); }
  ~DeletedRows() {
    try {
      ds_.setDeletedHidden(before_);
    } catch (...) {
    }
  }
  DeletedRows(const DeletedRows&) = delete;
  DeletedRows& operator=(const DeletedRows&) = delete;

 private:
  db::DataSession& ds_;
  bool before_;
};

bool ticked(const Value& v) { return v.type() == db::Type::Logical ? v.logical() : v.isNumeric() && v.number() != 0; }
std::int64_t number(const Value& v) { return v.isNumeric() ? v.integer() : 0; }
std::string trimmed(const Value& v) { return v.isText() ? db::trimRight(v.text()) : std::string(); }

// A stock account of a warehouse with one kind of goods.
using AccountKind = std::tuple<std::int64_t, std::string, std::string, std::int64_t>;

AccountKind accountKind(const db::WorkArea& wa, std::int64_t kind) {
  return {number(wa["sklad_id"]), trimmed(wa["sucet"]), trimmed(wa["sanal"]), kind};
}

}  // namespace

bool frmPrism063_nastaveni::open_data() {
  for (const char* path : {sc::kPrismVariants063, sc::kPrismAccounts063, sc::kPrismCategories063})
    oData->_add_table(Value(path), Value(""), Value(""), Value(""), Value(db::buffering::kTableOptimistic));
  for (const char* path : {sc::kVzk, sc::kTypSazby, sc::kTfPrace, kWorkshopSettings, sc::kStockAccounts,
                           sc::kSklady})
    oData->_add_table(Value(path));
  oData->_open_tables();
  return oData->iResult == 1;
}

void frmPrism063_nastaveni::vytvor_cursory() {
  auto& ds = *dataSession();
  // Rows with a deletion mark are no settings and no code-list rows.
  DeletedRows hidden(ds, true);

  // 1. The account list: every stock account with its warehouse.
  {
    auto& sklady = ds.area("sklady");
    std::map<std::int64_t, std::string> warehouses;
    forEachRow(sklady, [&] { warehouses.emplace(number(sklady["sklad_id"]), trimmed(sklady["nazev"])); });
    std::set<AccountKind> stored;
    auto& settings = ds.area(kAccounts);
    forEachRow(settings, [&] {
      if (number(settings["f_id"]) == branch_) stored.insert(accountKind(settings, number(settings["typ"])));
    });
    auto& sucty = ds.area("sucty");
    const int sucet = sucty.fieldWidth("sucet"), sanal = sucty.fieldWidth("sanal"), stext = sucty.fieldWidth("stext");
    Layout layout;
    for (const char* kind : kAccountKinds) layout.L(kind);
    layout.I("sklad_id")
        .C("skl_popis", 10 + 3 + sklady.fieldWidth("nazev"))
        .C("sucet", sucet)
        .C("sanal", sanal)
        .C("stext", stext)
        .C("popis", sucet + 1 + sanal + 3 + 30);
    auto& accounts = ds.query("SELECT sklad_id, sucet, sanal, stext FROM sucty ORDER BY sklad_id, sucet, sanal", {},
                              "_prism_sucty");
    auto& cursor = ds.createCursor("cSucty_1", layout);
    std::int64_t previous = -1;
    for (accounts.goTop(); !accounts.eof(); accounts.skip()) {
      const std::int64_t warehouse = number(accounts["sklad_id"]);
      std::vector<Value> row;
      for (std::int64_t kind = 1; kind <= 8; ++kind) row.emplace_back(stored.count(accountKind(accounts, kind)) > 0);
      std::string label;
      auto known = warehouses.find(warehouse);
      if (warehouse != previous && known != warehouses.end()) label = std::to_string(warehouse) + " - " + known->second;
      previous = warehouse;
      row.emplace_back(warehouse);
      row.emplace_back(label);
      row.push_back(accounts["sucet"]);
      row.push_back(accounts["sanal"]);
      row.push_back(accounts["stext"]);
      row.emplace_back(trimmed(accounts["sucet"]) + "." + trimmed(accounts["sanal"]) + " - " +
                       db::padRight(accounts["stext"].text(), 30));
      cursor.appendValues(std::move(row));
    }
    ds.close("_prism_sucty");
    cursor.goTop();
  }

  // 2. The variant list: every variant of the host's code list, of every brand.
  {
    auto& settings = ds.area(kVariants);
    std::set<std::pair<std::string, std::int64_t>> stored;
    forEachRow(settings, [&] {
      if (number(settings["f_id"]) == branch_) stored.emplace(settings["var"].text(), number(settings["typ"]));
    });
    auto& vzk = ds.area("vzk");
    struct Variant {
      std::string var, popis;
    };
    std::vector<Variant> variants;
    forEachRow(vzk, [&] {
      std::string var = vzk["dzk_id"].text() + vzk["tzk_id"].text();
      variants.push_back({var, var + " - " + trimmed(vzk["vzk_nazev"])});
    });
    std::stable_sort(variants.begin(), variants.end(),
                     [](const Variant& a, const Variant& b) { return a.popis < b.popis; });
    Layout layout;
    layout.C("var", 2).C("popis", 2 + 3 + vzk.fieldWidth("vzk_nazev"));
    for (const char* kind : kVariantKinds) layout.N(kind, 1);
    auto& cursor = ds.createCursor("cVar_1", layout);
    for (const auto& v : variants) {
      std::vector<Value> row{Value(v.var), Value(v.popis)};
      for (std::int64_t kind = 1; kind <= 4; ++kind) row.emplace_back(stored.count({db::padRight(v.var, 2), kind}) ? 1 : 0);
      cursor.appendValues(std::move(row));
    }
    cursor.goTop();
  }

  // 3. The category source: the tariff when labour rates go by vehicle
  // models, else the rate types, one row per category and none of category 0.
  {
    auto& zakazky = ds.area("zakazky");
    zakazky.goTop();
    const bool byModels = !zakazky.eof() && (number(zakazky["z_flags"]) & kRatesByModels) != 0;
    Layout layout;
    std::vector<std::vector<Value>> rows;
    if (byModels) {
      auto& tariff = ds.area("tf_prace");
      for (auto f : tariff.layout().fields()) {
        f.autoinc = false;
        layout.field(std::move(f));
      }
      const int pId = tariff.layout().require("p_id");
      forEachRow(tariff, [&] { rows.push_back(tariff.values()); });
      std::stable_sort(rows.begin(), rows.end(), [pId](const auto& a, const auto& b) {
        return number(a[static_cast<std::size_t>(pId)]) < number(b[static_cast<std::size_t>(pId)]);
      });
    } else {
      auto& types = ds.area("typsazby");
      layout.I("p_id").C("p_popis", types.fieldWidth("druh"));
      std::map<std::int64_t, Value> first;
      forEachRow(types, [&] {
        const std::int64_t category = number(types["profese"]);
        if (category != 0) first.emplace(category, types["druh"]);
      });
      for (const auto& [category, description] : first) rows.push_back({Value(category), description});
    }
    auto& list = ds.createCursor("cKatList", layout);
    for (const auto& r : rows) list.appendValues(r);
    list.goTop();

    // 4. The category list: cKatList with the five classes.
    auto& settings = ds.area(kCategories);
    std::set<std::pair<std::int64_t, std::int64_t>> stored;
    forEachRow(settings, [&] {
      if (number(settings["f_id"]) == branch_) stored.emplace(number(settings["p_id"]), number(settings["typ"]));
    });
    Layout withClasses = layout;
    for (const char* c : kCategoryClasses) withClasses.L(c);
    auto& cursor = ds.createCursor("cKat_1", withClasses);
    const auto pId = static_cast<std::size_t>(layout.require("p_id"));
    for (auto r : rows) {
      const std::int64_t category = number(r[pId]);
      for (std::int64_t c = 1; c <= 5; ++c) r.emplace_back(stored.count({category, c}) > 0);
      cursor.appendValues(std::move(r));
    }
    cursor.goTop();
  }
}

bool frmPrism063_nastaveni::ulozit_zmeny() {
  auto* ds = dataSession();
  if (!ds) return false;
  auto& accounts = ds->area(kAccounts);
  auto& variants = ds->area(kVariants);
  auto& categories = ds->area(kCategories);
  db::WorkArea* tables[] = {&accounts, &variants, &categories};
  try {
    // The changes of the three tables are stored together or not at all. The
    // transaction holds the data file's write lock from its start, so the
    // highest row number read below stays the highest until the commit: no
    // number is handed out twice, whoever saves at the same time.
    ds->begin();
    {
      // Marked account rows take part: they keep their numbers and are unmarked when wanted.
      DeletedRows shown(*ds, false);
      // 1. Every account row of the branch is marked.
      accounts.clearOrder();
      forEachRow(accounts, [&] {
        if (number(accounts["f_id"]) == branch_ && !accounts.deleted()) accounts.deleteRecord();
      });
      // 2. The running number: the highest of the whole table.
      std::int64_t running = number(ds->queryValue("SELECT MAX(ms_id) FROM prism_sucty_063"));
      // 3. The wanted accounts: their first row in table order, or a new one.
      std::map<AccountKind, std::optional<std::int64_t>> rowOf;  // nullopt: added by this save
      forEachRow(accounts, [&] {
        if (number(accounts["f_id"]) == branch_)
          rowOf.emplace(accountKind(accounts, number(accounts["typ"])), accounts.recno());
      });
      auto& list = ds->area("cSucty_1");
      forEachRow(list, [&] {
        std::int64_t kind = 0;
        for (std::int64_t k = 1; k <= 8 && kind == 0; ++k)
          if (ticked(list[kAccountKinds[k - 1]])) kind = k;
        if (kind == 0) return;
        const AccountKind key = accountKind(list, kind);
        auto found = rowOf.find(key);
        if (found != rowOf.end()) {
          if (!found->second) return;
          accounts.go(*found->second);
          if (accounts.deleted()) accounts.recall();
          return;
        }
        auto row = accounts.blankBag();
        row->set("ms_id", ++running)
            .set("sklad_id", list["sklad_id"])
            .set("sucet", list["sucet"])
            .set("sanal", list["sanal"])
            .set("f_id", branch_)
            .set("typ", kind);
        accounts.append(*row);
        rowOf.emplace(key, std::nullopt);
      });
    }
    {
      DeletedRows hidden(*ds, true);
      // 4. Variants: a kind switched off keeps its row with typ 0, which a
      // kind switched on takes before a row is added.
      variants.setOrder(sc::kPrismVariantTag);
      const std::string branch = *db::fn::bintoc(branch_);
      auto key = [&](const std::string& var, std::int64_t kind) { return Value(var + branch + *db::fn::bintoc(kind)); };
      auto& list = ds->area("cVar_1");
      forEachRow(list, [&] {
        const std::string var = list["var"].text();
        for (std::int64_t k = 1; k <= 4; ++k)
          if (!ticked(list[kVariantKinds[k - 1]]) && variants.seek(key(var, k))) variants.replace("typ", Value(0));
        for (std::int64_t k = 1; k <= 4; ++k) {
          if (!ticked(list[kVariantKinds[k - 1]]) || variants.seek(key(var, k))) continue;
          if (variants.seek(key(var, 0))) {
            variants.replace("typ", Value(k));
          } else {
            auto row = variants.blankBag();
            row->set("var", var).set("f_id", branch_).set("typ", k);
            variants.append(*row);
          }
        }
      });

      // 5. Categories: a row of the branch for every listed one, its class
      // the highest ticked, 0 for the others.
      categories.clearOrder();
      std::set<std::int64_t> present;
      forEachRow(categories, [&] {
        if (number(categories["f_id"]) == branch_) present.insert(number(categories["p_id"]));
      });
      std::map<std::int64_t, std::int64_t> wanted;
      auto& cats = ds->area("cKat_1");
      forEachRow(cats, [&] {
        const std::int64_t category = number(cats["p_id"]);
        auto& cls = wanted[category];
        for (std::int64_t c = 1; c <= 5; ++c)
          if (ticked(cats[kCategoryClasses[c - 1]])) cls = std::max(cls, c);
        if (present.insert(category).second) {
          auto row = categories.blankBag();
          row->set("p_id", category).set("typ", 0).set("f_id", branch_);
          categories.append(*row);
        }
      });
      forEachRow(categories, [&] {
        if (number(categories["f_id"]) != branch_) return;
        auto it = wanted.find(number(categories["p_id"]));
        const std::int64_t cls = it == wanted.end() ? 0 : it->second;
        if (number(categories["typ"]) != cls) categories.replace("typ", Value(cls));
      });
    }
    // 6. The commits, in one transaction: any failure undoes all three.
    for (auto* wa : tables)
      if (!wa->tableUpdate(db::Rows::All, true)) throw *wa->updateError();
    ds->end();
    return true;
  } catch (...) {
    host::ErrorInfo e = host::caught(std::current_exception());
    try {
      if (ds->txnLevel() > 0) ds->rollback();
    } catch (...) {
    }
    for (auto* wa : tables) {
      try {
        wa->tableRevert(db::Rows::All);
      } catch (...) {
      }
    }
    auto& h = host::host();
    if (h.goEr) {
      const bool saved = h.goEr->lPreskocDialog;
      h.goEr->lPreskocDialog = true;
      h.goEr->Handle(db::ObjectPtr(db::ObjectPtr(), this), e.number, e.procedure, e.line, dataSessionId(), e.message);
      h.goEr->lPreskocDialog = saved;
    }
    fw::messageBox("Změny se nepodařilo uložit, uložené nastavení zůstává, jak bylo." + std::string(host::kCrLf) +
                       host::kCrLf + e.message,
                   fw::kMbOk | fw::kMbIconStop, "Nelze uložit");
    return false;
  }
}

}  // namespace reports::prism
