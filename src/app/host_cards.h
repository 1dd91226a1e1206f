// The host's customer card and vehicle card as brandmod plays them: small
// forms that edit what the brand's mandatory-data check of a job order reads
// (the first name and the e-mail address of a contact person of the customer;
// the model year, the registration plate and the date of first registration
// of the vehicle) and save it to their tables.
//
//   app::CardsInstalled cards(host);   // goVC.Zakaznik_Karta(id, 1, ...) and O_VOZY.call_frm(id, 1, 1) show them
#pragma once

#include <cstdint>
#include <functional>

#include "host/db/value.h"
#include "host/framework/vozy.h"
#include "host/session/host.h"
#include "host/ui/form.h"

namespace app {

// The customer card of a customer: its contact persons (the main one
// first picked), the picked one's first name and e-mail address.
class frmZakaznikKarta : public host::ui::Form {
 public:
  explicit frmZakaznikKarta(std::int64_t customerId);
  // Stores the picked contact's first name and e-mail address (the newest
  // e-mail channel of the contact, or a new one); false, with a box saying
  // why, for an address that is not a plain one or a failed write.
  bool ulozit();

 private:
  void pickContact(std::int64_t contactId);
  std::int64_t customer_;
  std::int64_t contact_ = 0;
};

// The vehicle card of a vehicle record.
class frmVozidloKarta : public host::ui::Form {
 public:
  explicit frmVozidloKarta(const host::db::Bag& vehicle);
  // Stores the model year, the plate and the date of first registration;
  // false, with a box saying why, when a date does not read or the write failed.
  bool ulozit();
  // Run after a save that changed the date of first registration, with the
  // date before and after.
  std::function<void(host::db::Date, host::db::Date)> RegistraceZmenena;

 private:
  std::int64_t vehicle_;
  host::db::Date firstBefore_;
};

// While it lives, the host's customer card (goVC.openCustomerCard) and the
// vehicle module's card viewer show these forms on the host's UI, and
// goVC.openJobOrderCard the card of an existing job order (openJobCard).
class CardsInstalled {
 public:
  explicit CardsInstalled(host::Host& h);
  ~CardsInstalled();
  CardsInstalled(const CardsInstalled&) = delete;
  CardsInstalled& operator=(const CardsInstalled&) = delete;

 private:
  host::Host& h_;
  host::framework::O_VOZY::CardViewer previous_;
};

}  // namespace app
