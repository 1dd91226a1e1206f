#include "host/schema/prism.h"

#include "host/schema/stock_accounts.h"

namespace host::schema {

std::vector<TableDef> prismTables() {
  using db::Layout;
  auto variants = Layout().C("var", 2).I("f_id").I("typ").tag(kPrismVariantTag, "var+BINTOC(f_id)+BINTOC(typ)");
  auto categories = Layout().I("p_id").I("typ").I("f_id");
  auto accounts = Layout()
                      .I("ms_id")
                      .I("sklad_id")
                      .C("sucet", kAccountWidth)
                      .C("sanal", kAccountWidth)
                      .I("f_id")
                      .I("typ");
  return {
      {kPrismVariants020, variants},
      {kPrismVariants063, variants},
      {kPrismCategories020, categories},
      {kPrismCategories063, categories},
      {kPrismAccounts020, accounts},
      {kPrismAccounts063, accounts},
      {kCustomerAccounts, Layout()
                              .I("zu_id")
                              .I("z_id")
                              .C("zu_banka", 40)
                              .C("zu_ucet", 30)
                              .C("zu_kodb", 10)
                              .tag("Z_ID", "z_id")},
      {kCustomerRelations, Layout().I("zr_id").I("z_id").I("z_id_rel").I("zr_typ").tag("Z_ID", "z_id")},
      {kCustomerGroupCodes, Layout().I("cs_id").C("cs_kod", 40).C("cs_nazev", 60).I("znac_id").tag("CS_ID", "cs_id")},
      {kCustomerGroupMembers, Layout().I("z_id").I("cs_id").tag("Z_ID", "z_id")},
      {kCustomerGroupRelations, Layout().I("re_id").I("cs_id").I("cs_id_rel")},
      // stat_kod the country code that customers carry, stat_iso its ISO code.
      {kCountries, Layout().C("stat_kod", 3).C("stat_nazev", 40).C("stat_iso", 2).tag("stat_kod", "stat_kod")},
  };
}

}  // namespace host::schema
