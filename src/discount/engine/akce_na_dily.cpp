#include "discount/engine/akce_na_dily.h"

#include <algorithm>

#include "discount/engine/zak_slevy.h"
#include "discount/rules/rows.h"
#include "host/db/text.h"
#include "host/framework/class_lib.h"
#include "host/framework/slevy_grupe.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/session/errors.h"
#include "host/session/host.h"

namespace discount {

namespace fw = host::framework;
namespace schema = host::schema;
using db::Value;

namespace {

constexpr int kNotAnObject = 1924;
constexpr std::int64_t kService = 1;
constexpr std::int64_t kSales = 9;
constexpr const char* kAozak = "aozak";

std::string badArgument(const char* name, const char* why) {
  return std::string("Nesprávně předaný parametr ") + name + " - " + why;
}

}  // namespace

akce_na_dily::akce_na_dily() : BusinessObject(kPromotionCheckClass) {
  lInitialized = initStep(
      [&]() -> bool {
        hostChecks({});
        oData = newDataObject();
        for (const char* path : {schema::kAozak, schema::kVzk, schema::kSklAkce}) oData->_add_table(Value(path));
        if (!openDataTables(*oData, "Nepodařilo se otevřít potřebné datové soubory")) return false;
        try {
          oSG = std::dynamic_pointer_cast<fw::slevy_grupe>(fw::createFrameworkObject("slevy_grupe", fw::kLibQorTools));
        } catch (...) {
          oSG = nullptr;
        }
        if (!oSG) refuseWith("Nepodařilo se vytvořit objekt pro prohledávání souboru akcí na díly (slevy_grupe)");
        return true;
      },
      fw::Text("Neúspěšná inicializace objektu " + std::string(kPromotionCheckClass)));
  if (lInitialized) iResult = 0;
}

akce_na_dily::~akce_na_dily() {
  if (oData) oData->release();
}

int akce_na_dily::_get(const Value& tcSjkpov, const Value& tiZnackaID, const Value& tcCzak, const Value& tdCurrentDate,
                       const Value& tyCena, const Value& tnSleva) {
  cSjkpov = tcSjkpov.isText() ? tcSjkpov.text() : std::string();
  iZnackaID = tiZnackaID;
  cCzak = tcCzak.isText() ? tcCzak.text() : std::string();
  dCurrentDate = tdCurrentDate.type() == db::Type::Date || tdCurrentDate.type() == db::Type::DateTime
                     ? tdCurrentDate.date()
                     : db::Date();
  yCenaCurrent = tyCena.isNumeric() ? tyCena.money() : db::Money();
  nSlevaCurrent = tnSleva.isNumeric() ? tnSleva.number() : 0;
  iAozak_id_current = 0;
  auto& ds = host::host().session();
  if (auto* aozak = ds.find(kAozak); aozak && !aozak->eof()) iAozak_id_current = aozak->get("aozak_id").integer();

  if (lInitialized) {
    iResult = 0;
    cErrorMessage.clear();
    bool promotions = false;
    std::int64_t zakaz_slev = 0;
    if (checkArguments(tcSjkpov, tiZnackaID, tcCzak) && checkJobOrder(promotions, zakaz_slev) && promotions)
      askSearcher(zakaz_slev);
  }
  putHeaderBack();
  if (iResult == 0) iResult = -1;
  return iResult;
}

bool akce_na_dily::checkArguments(const Value& tcSjkpov, const Value& tiZnackaID, const Value& tcCzak) {
  return step([&] {
    if (!tcSjkpov.isText() || db::trimBoth(tcSjkpov.text()).empty())
      refuseWith(badArgument("cSjkpov", "hodnota není znaková anebo je prázdná"));
    if (!tiZnackaID.isNumeric()) refuseWith(badArgument("iZnackaID", "očekává se numerická hodnota"));
    if (!tcCzak.isText() || db::trimBoth(tcCzak.text()).empty())
      refuseWith(badArgument("cCzak", "hodnota není znaková anebo je prázdná"));
  });
}

bool akce_na_dily::checkJobOrder(bool& promotions, std::int64_t& zakaz_slev) {
  return step([&] {
    auto& ds = host::host().session();
    auto header = headerOf(ds, kAozak, cCzak);
    if (!header) refuseWith("Zakázka s předaným číslem neexistuje");
    const std::int64_t type = header->get("tzk_tzk").integer();
    if (type != kService && type != kSales) {
      iResult = 1;
      return;
    }
    auto& vzk = ds.area("vzk");
    if (!vzk.seek(Value(std::string(db::charPrefix(cCzak, 2))), "DZTZ"))
      refuseWith("Varianta předané zakázky nenalezena. Nelze ověřit případný zákaz poskytování slev.");
    zakaz_slev = vzk.get("zakaz_slev").integer();
    promotions = true;
  });
}

bool akce_na_dily::askSearcher(std::int64_t zakaz_slev) {
  return step([&] {
    auto searcher = std::dynamic_pointer_cast<fw::slevy_grupe>(oSG);
    if (!searcher) host::raise(kNotAnObject, "OSG is not an object");
    if (!searcher->do_(Value(cSjkpov), iZnackaID)) {
      iResult = 1;
      return;
    }
    const std::string invalid = "Třída slevy_grupe vrátila neplatnou hodnotu - ";
    const db::BagPtr& akce = searcher->_akce;
    if (!akce) refuseWith(invalid + "vlastnost _akce není objekt");
    const Value cena = akce->getOr("cena", Value()), sleva = akce->getOr("sleva", Value());
    if (!cena.isNumeric()) refuseWith(invalid + "vlastnost _akce.cena nemá numerickou ani měnovou hodnotu");
    if (sleva.type() != db::Type::Number && sleva.type() != db::Type::Integer)
      refuseWith(invalid + "vlastnost _akce.sleva nemá numerickou hodnotu");

    if (cena.money() != db::Money()) {
      // A promotion price, whatever the variant says of discounts.
      const db::Money current = db::Money::fromDouble(yCenaCurrent.toDouble() * (1 - nSlevaCurrent / 100));
      if (cena.money() < current) {
        yCena = cena.money();
        nSleva = 0;
      } else {
        yCena = yCenaCurrent;
        nSleva = nSlevaCurrent;
      }
      iResult = 2;
    } else if (sleva.number() != 0) {
      if (zakaz_slev > 0) {
        iResult = 1;
        return;
      }
      nSleva = std::max(sleva.number(), nSlevaCurrent);
      iResult = 3;
    } else {
      iResult = 1;
    }
  });
}

void akce_na_dily::putHeaderBack() {
  if (iAozak_id_current <= 0) return;
  try {
    auto& ds = host::host().session();
    auto* aozak = ds.find(kAozak);
    if (!aozak || (!aozak->eof() && aozak->get("aozak_id").integer() == iAozak_id_current)) return;
    aozak->seek(Value(iAozak_id_current), "AOZAK_ID");
  } catch (...) {
  }
}

}  // namespace discount
