// The single questions that the job-order item writers ask a fresh engine:
// the issue price of a part, the material discount of a part, the labour
// discount of a category and every labour row of a job order's discount.
#include "discount/engine/zak_slevy.h"
#include "discount/rules/rows.h"
#include "host/db/deleted_rows.h"
#include "host/db/text.h"
#include "host/framework/data_object.h"
#include "host/schema/customers.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/pricelists.h"
#include "host/schema/vehicles.h"
#include "host/session/errors.h"

namespace discount {

namespace fw = host::framework;
namespace schema = host::schema;
using db::Value;

bool zak_slevy::open_data_mat_cena() {
  return krok([&] {
    oDataMatCena = tableSetDataObject(
        {{schema::kSkdoda, 0}, {schema::kSklad, 0}, {schema::kSklady, 0}, {schema::kVzk, 0}, {schema::kCenikX, 0}});
    openRegistered(*oDataMatCena);
  });
}

bool zak_slevy::open_data_mat_sleva() {
  return krok([&] {
    fw::TableSet tables;
    for (const char* path : {schema::kTsSmlouvy, schema::kTsSlevp, schema::kTsSlevm, schema::kAozak, schema::kSklad,
                             schema::kSklady, schema::kSrabaty, schema::kSkdoda, schema::kVzk, schema::kVehicleTable,
                             schema::kCenikX, schema::kRabatGroups})
      tables.emplace_back(path, 0);
    oDataMatSleva = tableSetDataObject(tables);
    openRegistered(*oDataMatSleva);
  });
}

// Each step runs only if the ones before it succeeded. On failure the caller gets -10000 units
// instead of a price, ySkladovaCena holds the same amount, and iResult carries the code.
db::Money zak_slevy::_mat_zjistit_cenu(const Value& tcVar, const Value& tiSklad_id, const Value& tePoloz_id,
                                       const Value& tiD_id, const Value& tiFlags) {
  iResult = 0;
  cErrorMessage.clear();
  const std::int64_t flags = tiFlags.isNumeric() ? tiFlags.integer() : 0;
  db::Money price;
  bool ok = lInitialized && krok([&] {
    if (!tcVar.isText() || db::charCount(tcVar.text()) != 2) refuseWith(texts("KRS30652", "KRS30696"));
  });
  ok = ok && (oDataMatCena || open_data_mat_cena()) && vydejni_cena(tiSklad_id, tePoloz_id, tcVar, price, tiD_id, flags);
  if (ok) {
    iResult = 1;
  } else {
    // A code set by the failing step stands; only a 0 becomes -4.
    if (iResult == 0) iResult = -4;
    price = db::Money::fromUnits(-10000);
    ySkladovaCena = price;
  }
  // Bit value 2 keeps the tables open for the next price question: flags 3 keeps them, flags 1
  // releases them, on failure too.
  if ((flags & 2) == 0) releaseOf(oDataMatCena);
  return price;
}

MaterialPtr zak_slevy::_mat_zjistit_slevu(const Value& tcCzak, const Value& tiSklad_id, const Value& tcSjkpov,
                                          const Value& tcRabSk, const Value& tcMarkKod, const Value& tyBeznaCena,
                                          const Value& tySkladovaCena) {
  auto answer = materialDiscount();
  iResult = 0;
  cErrorMessage.clear();
  // Starts from an empty question so that nothing of the previous part carries over; a job order
  // number that is not text becomes an empty string.
  part_ = PartQuestion{};
  part_.czak = tcCzak.isText() ? tcCzak.text() : std::string();
  part_.sklad_id = tiSklad_id;
  part_.sjkpov = tcSjkpov;
  part_.rabsk = tcRabSk;
  part_.markkod = tcMarkKod;
  part_.bezna = tyBeznaCena;
  part_.skladova = tySkladovaCena;
  // The tables are opened before the checks and rules, unless an earlier call left them open; the
  // first step to fail skips the rest.
  bool ok = lInitialized && (oDataMatSleva || open_data_mat_sleva()) && test_parametru_mat(tcCzak) &&
            pravidla_mat(*answer) && narok_na_zvyhodneni_mat(answer);
  // The caller still gets an object on failure, so it must test s_mater for -1, not the pointer.
  if (!ok) answer->s_mater = -1;
  if (!lNezaviratData) releaseOf(oDataMatSleva);
  oSlevM = answer;
  // A negative code from a step is kept; 0 or a positive value left by a failed step turns into
  // -1.
  if (ok) iResult = 1;
  else if (iResult >= 0) iResult = -1;
  return answer;
}

LabourPtr zak_slevy::_poz_zjistit_slevu(const Value& tcCzak, const Value& tiP_id) {
  auto answer = labourRow(kAllCategories, 0);
  iResult = 0;
  cErrorMessage.clear();
  oSmlouva = nullptr;
  const std::int64_t category = tiP_id.isNumeric() ? tiP_id.integer() : kAllCategories;
  // The question only reads: its reads share one read transaction.
  db::ReadsHeld reads(ds());
  // Drops data still held from an earlier call, so the question opens its tables anew; the second
  // release, after the answer, runs on failure too.
  releaseData();
  bool ok = lInitialized && open_data() && test_parametru_poz(tcCzak, category) && pravidlo_poz(category, *answer);
  if (!ok) answer->s_prace = -1;
  releaseData();
  if (ok) iResult = 1;
  else if (iResult >= 0) iResult = -1;
  return answer;
}

db::CollectionPtr zak_slevy::_poz_zjistit_vsechny_slevy(const Value& tcCzak) {
  auto rows = db::Collection::make();
  oSmlouva = nullptr;
  bool ok = lInitialized && krok([&] {
    cCzak = zakazka_dotazu(tcCzak);
  });
  // Noted before open_data runs: tables the engine already held stay open for their holder, and
  // only a call that found none releases them.
  const bool ownData = !oData;
  ok = ok && (!ownData || open_data()) && vsechny_slevy_poz(*rows);
  if (ownData) releaseData();
  // Rows collected before a failure are dropped, and null tells the caller of it.
  return ok ? rows : nullptr;
}

db::Money zak_slevy::_poz_zjistit_cenu(const Value& tcVar, const Value&, const Value&) {
  iResult = 0;
  cErrorMessage.clear();
  std::shared_ptr<fw::DataObject> data;
  bool ok = lInitialized && krok([&] {
    data = tableSetDataObject({{schema::kVzk, 0}, {schema::kTfSazby, 0}});
    openRegistered(*data);
    // Takes 2 or 8 characters, such as SP or SP000001; a value that is not text counts as length 0
    // and is refused.
    const std::size_t length = tcVar.isText() ? db::charCount(tcVar.text()) : 0;
    if (length != 2 && length != 8) refuseWith(texts("KRS30652", "KRS30696"));
  });
  releaseOf(data);
  if (ok) {
    iResult = 1;
    return db::Money();
  }
  if (iResult == 0) iResult = -4;
  return db::Money::fromUnits(-10000);
}

}  // namespace discount
