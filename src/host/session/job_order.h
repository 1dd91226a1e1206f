// The host's job-order object (the close form's and the order list's
// cusZakazka) and the job-order form, as far as the module calls them: the
// job order's number, customer, contact person and vehicle with the data
// that the brand's mandatory-data check reads, and the recalculation that
// brings what the user changed on the customer and vehicle cards into the
// object.
//
//   auto zak = host::JobOrderObject::load("SP000146");   // null: no such job order
//   zak->get("z_email") ... zak->get("oVozidla").as<db::Bag>()->get("v_modelr")
//   ... the user edits the customer card ...
//   zak->rekapitu(Value("SP000146"), Value(1), oVyfa, oPok, oInt);  // read again
#pragma once

#include <memory>
#include <string>

#include "host/db/value.h"

namespace host {

// Members: czak, aozak_id, z_id (customer), k_id (contact person of the job
// order, 0 none), v_id (vehicle, 0 none), z_jmeno1 and z_email (the first
// name and the newest e-mail address of the job order's contact person, or
// of the customer's main contact when the job order names none), oVozidla
// (a bag of every field of the vehicle's record, blank when there is none).
// Callers may add members of their own. Read in the session objects' own
// data session, so that no work area of the caller moves.
class JobOrderObject : public db::Bag {
 public:
  std::string className() const override { return "cusZakazka"; }

  // The job order of a number from the working headers; null when there is none.
  static std::shared_ptr<JobOrderObject> load(const std::string& czak);

  // The host's recalculation of the job order: reads the job order of the
  // number again (the customer, contact and vehicle data included) into
  // this object. The mode and the close form's objects are the host's own
  // and pass unread. False, with the object unchanged, when the job order is
  // not found. Virtual, so that a host (or a test) may count or refuse it.
  virtual bool rekapitu(const db::Value& czak, const db::Value& mode, const db::Value& oVyfa,
                        const db::Value& oPok, const db::Value& oInt);

 private:
  bool read(const std::string& czak);
};

// The host's job-order form (the job-order card), as far as the module
// calls it: the recalculation of the job order it shows.
class JobOrderForm {
 public:
  virtual ~JobOrderForm() = default;
  virtual void rekapitu(const db::Value& czak) = 0;
};

}  // namespace host
