#include "host/schema/tyres.h"

namespace host::schema {

std::vector<TableDef> tyreTables() {
  using db::Layout;
  return {
      {kTyreSets, Layout()
                      .I("vozidlo_id")       // set id
                      .I("v_id")             // vehicle
                      .I("f_id")             // branch that stores the set
                      .C("pozn", 60)         // note of the reception
                      .tag("VOZIDLO_ID", "vozidlo_id")
                      .tag("V_ID", "v_id")},
      {kTyres, Layout()
                   .I("pneu_id")             // tyre id
                   .I("vozidlo_id")          // its set
                   .N("stav", 1)             // 1 in storage
                   .N("poloha", 2)           // 1 front left, 2 front right, 3 rear left, 4 rear right, other a spare
                   .N("cislo", 2)            // tyre number, the position when poloha is 0
                   .N("obdobi", 1)           // 1 summer, 2 winter, 3 all-season
                   .N("disk", 1)             // 0 tyres without rims
                   .C("rozmer", 30)          // size designation, "225/45 R17"
                   .C("znacka", 40)          // make
                   .N("dezen_mm", 4, 1)      // remaining tread depth in mm
                   .C("ss", 4)               // speed index
                   .C("dezen_ozn", 40)       // tyre name
                   .C("DOT", 15)             // DOT code
                   .N("li", 4)               // load index
                   .C("posko_pneu", 60)      // comment, damage
                   .C("provider", 30)        // storage space
                   .tag("PNEU_ID", "pneu_id")
                   .tag("VOZIDLO_ID", "vozidlo_id")},
      {kTyreMovements, Layout()
                           .I("pneu_id")
                           .N("TYP_POHYBU", 2)  // 1 put into storage, 2 taken out
                           .T("datcas")
                           .tag("PNEU_ID", "pneu_id")},
      {kFuelCodes, Layout()
                       .C("code", 10)        // the code written for the fuel
                       .C("mask", 30)        // the fuel text in capitals without diacritics; * and ? wildcards
                   },
  };
}

}  // namespace host::schema
