#include "host/schema/vehicles.h"

namespace host::schema {

std::vector<TableDef> vehiclesTables() {
  using db::Layout;
  return {
      {kVehicleTable, Layout()
                          .I("v_id")            // vehicle id
                          .C("v_vozidlo", 7)    // internal vehicle number
                          .I("v_znac_id")       // brand code, 0 none
                          .C("v_vyrobce", 30)   // make as entered
                          .C("v_model", 40)     // model name
                          .C("v_modelr", 10)    // model year as text
                          .C("v_k_model", 20)   // model code
                          .C("v_kodmod", 10)    // model code of labour rates and discounts
                          .C("v_druh", 20)      // kind
                          .C("v_kod", 20)       // model code of the job order
                          .C("v_kod2", 20)
                          .C("v_vin", 17)
                          .C("v_spz", 10)       // registration plate
                          .C("v_mot", 20)       // engine number
                          .C("v_org", 20)
                          .C("v_barva", 30)     // colour
                          .C("v_k_barva", 10)   // colour code
                          .D("v_dat_prod")      // date of sale, first registration
                          .D("v_stk")           // next technical inspection
                          .D("v_emise")         // next emission check
                          .D("v_dat_pr")        // last service visit
                          .N("v_pos_km", 10)    // last known mileage
                          .D("v_pos_dt")        // its date
                          .C("v_typ_kar", 30)   // body type
                          .N("v_obsah", 6)      // engine capacity, cc
                          .C("v_vykon", 20)     // power, kW as text
                          .C("v_palivo", 20)    // fuel
                          .C("v_prevod", 20)    // gearbox
                          .N("v_rok_v", 4)      // year of build
                          .N("v_aktiv", 1)      // above 0: in use
                          .I("v_z_id")          // holder (customer id)
                          .I("v_ko_id")         // contact person who drives it
                          .I("v_l_typ")         // financing: 1 leasing, 2 loan, 3 other
                          .I("v_l_id")          // financing company (customer id)
                          .D("v_l_oddatum")
                          .D("v_l_dodatum")
                          .N("v_vlastni", 1)
                          .I("v_fv_id")         // end customer set on the vehicle
                          .I("v_int_id")        // bit flags
                          .I("v_typslevy")      // vehicle discount type
                          .N("v_slevavvk", 6, 2)  // labour percent of that discount
                          .N("v_slevamat", 6, 2)  // material percent of that discount
                          .C("v_s_kod", 10)     // contract code written on the vehicle
                          .T("v_zz")            // created
                          .T("v_mz")            // last changed
                          .tag("V_ID", "v_id")
                          .tag("V_Z_ID", "v_z_id")},
  };
}

}  // namespace host::schema
