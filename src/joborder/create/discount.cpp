// Job-order creation: the discount a new job order is entitled to. The
// search runs while the job order is created; the one suitable entitlement
// is chosen then and applied inside the commit's transaction, after the
// header is committed, so that a job order that is discarded leaves no
// discount behind; several entitlements, or one that must not be applied
// without the user, are offered in the chooser after the commit.
#include "discount/dialogs/chooser.h"
#include "host/framework/class_lib.h"
#include "host/session/host.h"
#include "joborder/create/steps.h"

namespace joborder {

using db::Value;

namespace {

constexpr const char* kApplyFailed = "Nepodařilo se uplatnit zákaznickou smlouvu";
// The maker's common executable, which holds the engine's class library.
constexpr const char* kCommonModule = "..\\Commons\\krs_common.exe";

}  // namespace

bool zak_tvorba::search(const SearchKey& key) {
  searched_.reset();
  if (!oZak_slevy) return false;
  try {
    const int r = oZak_slevy->_zak_zjistit_slevu(Value(key.avar), key.customer ? Value(key.customer) : key.zId,
                                                 key.vehicle ? Value(key.vehicle) : key.vId);
    searched_ = key;
    return r > 0 && (r & discount::found::kDone) != 0 && oZak_slevy->oSlevy_Narok->count() >= 1;
  } catch (...) {
    // A search that fails means no discount.
    return false;
  }
}

bool zak_tvorba::_test_naroku_na_slevu_2() {
  return krok([&] {
    if (integerMember(oVzk, "zakaz_slev") == 1) return;
    lSlevaOK = search({oParametry->get("avar").text(), oParametry->get("z_id"), searchedVehicle_, oZakaznik,
                       searchedVehicle_.empty() ? nullptr : oVozidlo});
  });
}

bool zak_tvorba::_uplatneni_smlouvy_2() {
  return krok([&] {
    suitable_ = 0;
    if (!lSlevaOK) return;
    const auto& entitlements = *oZak_slevy->oSlevy_Narok;
    auto single = entitlements.count() == 1 ? entitlements.at(1) : nullptr;
    bool suitable = single && single->iZdrojSlevy != discount::source::kLoyaltyCard;
    if (suitable && single->iZdrojSlevy == discount::source::kNonAddressed) {
      const auto& contracts = single->oSmlouvy;
      if (contracts && contracts->count() > 1) {
        suitable = false;
      } else if (contracts && contracts->count() == 1) {
        auto first = contracts->at(1);
        if (first && (integerMember(first->oSmlouva, "s_flags") & 2) != 0) suitable = false;
      }
    }
    lDatVybratSlevu = !suitable;
    // Applied with the commit (applyDiscounts).
    if (suitable) suitable_ = single->iZdrojSlevy;
  });
}

bool zak_tvorba::applyDiscounts() {
  for (const auto& c : created_) {
    if (c.source == 0) continue;
    const bool ok = krok([&] {
      const SearchKey key{c.avar, c.zId, c.vId, c.customer, c.vehicle};
      if (!searched_ || !(*searched_ == key)) search(key);
      if (!searched_ || !oZak_slevy->oSlevy_Narok->hasSource(c.source)) odmitnout(-2, kApplyFailed);
      oZak_slevy->iZdrojSlevy = c.source;
      // An apply is a write: the next one needs a search of its own.
      searched_.reset();
      if (oZak_slevy->_zak_uplatnit_slevu(Value(c.czak), Value(0)) != 1)
        odmitnout(-2, oZak_slevy->cErrorMessage.empty() ? std::string(kApplyFailed) : oZak_slevy->cErrorMessage);
      lSmlouva = true;
      const int stored = oZak_slevy->_zak_ulozit_slevu(Value(true));
      if (stored != 1) {
        host::ErrorInfo info;
        info.number = stored;
        info.message = oZak_slevy->cErrorMessage;
        odmitnout(-2, "Nepodařilo se uložit zákaznickou smlouvu" + __napln_oerror(info));
      }
    });
    if (!ok) return false;
  }
  return true;
}

void zak_tvorba::vybrat_a_uplatnit_smlouvu() {
  if (!lVybratSlevu || !lDatVybratSlevu || !oZak_slevy || !lastCommitted_) return;
  error_.reset();
  krok([&] {
    const auto& last = *lastCommitted_;
    const SearchKey key{last.avar, last.zId, last.vId, last.customer, last.vehicle};
    if (!searched_ || !(*searched_ == key)) search(key);
    // The chooser of the engine's class library, from the maker's common
    // executable. Creation hands it no job-order object: it offers the
    // entitlements as the search found them.
    auto& h = host::host();
    auto form = std::dynamic_pointer_cast<discount::dialogs::frmvybratslevu>(
        h.classes->createInModule(discount::dialogs::kChooserClass, discount::kEngineLibrary, kCommonModule));
    if (!form) host::framework::notAnObject(discount::dialogs::kChooserClass);
    form->napln_objekty(oZak_slevy->oSlevy_Narok, oZak_slevy->oZakaznik, oZak_slevy->oVozidlo);
    form->Show();
    if (!form->exists()) return;  // left without applying
    oZak_slevy->iZdrojSlevy = form->iZdrojSlevy;
    form->release();
    searched_.reset();
    if (oZak_slevy->_zak_uplatnit_slevu(oParametry->get("czak"), Value(0)) == 1) {
      lSmlouva = true;
      return;
    }
    odmitnout(-2, oZak_slevy->cErrorMessage.empty() ? std::string(kApplyFailed) : oZak_slevy->cErrorMessage);
  });
  settleError();
}

}  // namespace joborder
