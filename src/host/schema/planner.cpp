#include "host/schema/planner.h"

namespace host::schema {

std::vector<TableDef> plannerTables() {
  using db::Layout;
  // A booking: when it was made and last changed, when the work starts and
  // for how long, the vehicle, customer and job order it is for, the user
  // whose branch it belongs to, and what the customer told the reception.
  return {
      {kBookings, Layout()
                      .I("o_id")             // booking id
                      .D("o_zal")            // created on
                      .T("dt_ch")            // last changed
                      .T("o_zac")            // start of the work
                      .D("o_zac_d")          // its date
                      .I("o_del")            // duration in minutes
                      .C("o_czak", 8)        // job order; blank, or "X" and blanks: none
                      .I("o_id_vo")          // vehicle (v_id), 0 none
                      .I("o_id_zak")         // customer (z_id), 0 none
                      .I("uzi_id")           // user whose branch the booking belongs to
                      .I("uz_cr")            // user who made it
                      .C("o_vin", 17)        // VIN as typed on the booking
                      .C("o_spz", 10)        // registration as typed
                      .C("o_kont_jm", 35)    // contact person's name as typed
                      .C("o_kont_ci", 60)    // contact: e-mail when it holds "@", else telephone
                      .C("o_jm_zak", 60)     // customer's name as typed
                      .C("o_popis", 100)     // the work booked
                      .M("o_pop_m")          // the work booked, at length
                      .N("o_km", 10)         // odometer reading, 0 not entered
                      .tag("O_ID", "o_id")},
  };
}

}  // namespace host::schema
