#include "host/schema/extract.h"

#include <string>

namespace host::schema {

using db::Layout;

std::vector<TableDef> extractTables() {
  std::vector<TableDef> t;
  t.push_back({kShowroomStores, Layout()
                                    .I("skl_id")     // store
                                    .C("nazev", 40)
                                    .I("f_id")       // branch of the store
                                    .I("znac_id")    // brand of the store
                                    .tag("SKL_ID", "skl_id")});
  t.push_back({kShowroomCars, Layout()
                                  .I("cara_id")      // car record
                                  .I("car_id")       // the car
                                  .I("skl_id")       // store
                                  .I("z_id")         // buyer (customer id), 0 none
                                  .I("zk_id")        // the buyer's contact person, 0 none
                                  .I("v_id")         // the car in the vehicle register
                                  .I("uzivm_id")     // selling user
                                  .C("m_modrada", 40)  // model range
                                  .N("m_modrok", 4)    // model year
                                  .C("m_typ", 40)      // model type
                                  .C("ciskar", 17)     // chassis number (VIN)
                                  .C("barva", 30)
                                  .Y("c_zhsdph")     // net price at the standard VAT rate
                                  .Y("c_zssdph")     // net price at the reduced VAT rate
                                  .Y("c_zosdph")     // price outside VAT
                                  .D("d_prijem")     // taken into the store
                                  .tag("CARA_ID", "cara_id")
                                  .tag("CAR_ID", "car_id")});
  t.push_back({kShowroomDocuments, Layout()
                                       .I("evdo_id")   // document
                                       .I("car_id")
                                       .I("cara_id")
                                       .C("operace", 2)  // "FA" sale invoice, "FD" its cancellation
                                       .D("datum_vy")  // issue date
                                       .I("skl_id")
                                       .C("doklad", 20)  // document number
                                       .Y("hodnota")     // value
                                       .N("sdph_h", 6, 2)  // standard VAT rate, percent
                                       .N("sdph_s", 6, 2)  // reduced VAT rate, percent
                                       .tag("EVDO_ID", "evdo_id")
                                       .tag("CAR_ID", "car_id")});
  t.push_back({kShowroomCarItems, Layout()
                                      .I("vyb_id")    // item
                                      .I("cara_id")   // the car record it belongs to
                                      .C("d_typ", 1)  // kind: "S" a discount
                                      .C("d_nazev", 40)
                                      .Y("d_cena1")   // first amount
                                      .Y("d_cena2")   // second amount
                                      .tag("CARA_ID", "cara_id")});
  t.push_back({kVehicleOwnerships, Layout()
                                       .I("pm_id").null()
                                       .I("v_id")
                                       .I("z_id")      // the earlier owner
                                       .D("pm_od")
                                       .D("pm_do")
                                       .tag("V_ID", "v_id")});
  return t;
}

std::vector<TableDef> usedCarTables() {
  const std::string folder = std::string(kUsedCarFolder) + "\\";
  std::vector<TableDef> t;
  t.push_back({folder + kUsedCarArchive, Layout()
                                            .C("H_Zaka", 10)     // the car's number
                                            .D("A_DatPri")       // taken in
                                            .D("A_DatPro")       // sold
                                            .C("A_Vyrobce", 30)  // maker
                                            .C("A_TypCh", 40)    // type designation
                                            .N("A_RokV", 4)      // year of manufacture
                                            .C("A_CisKar", 17)   // chassis number
                                            .C("A_Fakt", 20)     // invoice number
                                            .Y("A_CenaPrD")      // selling price with VAT
                                            .Y("A_CenaPr")       // selling price
                                            .I("IDZ_Vorn")       // buyer in the host's customers
                                            .C("Uk_Predal", 40)  // employee who handed the car over
                                            .tag("H_Zaka", "H_Zaka")});
  t.push_back({folder + kUsedCarTechnical, Layout()
                                              .C("H_Zaka", 10)
                                              .I("ID_Vorn")      // the car in the host's vehicles
                                              .C("T_Motor", 20)
                                              .tag("H_Zaka", "H_Zaka")});
  t.push_back({folder + "data\\memory", Layout().C("klic", 20).C("hodnota", 60)});
  return t;
}

}  // namespace host::schema
