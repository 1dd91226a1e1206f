#include "host/schema/labour_rates.h"

namespace host::schema {

std::vector<TableDef> labourRateTables() {
  using db::Layout;
  return {
      {kLabourCategories, Layout()
                              .I("p_id")              // labour category
                              .C("p_popis", 40)       // its description
                              .N("p_sazba", 10, 2)    // hourly rate
                              .tag("P_ID", "p_id")},
      {kRateTypes, Layout()
                       .I("profese")                  // labour category
                       .C("druh", 40)                 // the rate type's description
                       .N("sazba", 10, 2)             // hourly rate
                       .tag("PROFESE", "profese")},
  };
}

}  // namespace host::schema
