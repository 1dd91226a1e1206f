#include "host/schema/customers.h"

namespace host::schema {

using db::Layout;

std::vector<TableDef> customerTables() {
  std::vector<TableDef> t;
  // Customer: one row per customer; z_hkoid its main contact person, z_aproid its address.
  t.push_back({kCustomers, Layout()
                               .I("z_id")
                               .I("z_pf")
                               .I("z_hkoid")
                               .I("z_aproid")
                               .C("z_hledat", 40)
                               .C("z_dic", 14)
                               .C("z_ico", 12)
                               .I("z_dnuspl")
                               .C("z_t_souhl", 1)
                               .C("z_smlcis", 10)
                               .D("z_smldp")
                               .C("z_objcis", 20)
                               .I("z_odberat")
                               .I("z_leassp")
                               .T("z_zz")
                               .T("z_mz")
                               .tag("Z_ID", "z_id")});
  // Contact person of a customer.
  t.push_back({kContacts, Layout()
                              .I("zk_id")
                              .I("z_id")
                              .C("zk_prijmeni", 35)
                              .C("zk_jmeno1", 20)
                              .C("zk_jmeno2", 20)
                              .C("zk_titul1", 15)
                              .C("zk_titul2", 15)
                              .C("zk_oslov", 20)
                              .I("zk_pohlavi")
                              .D("zk_datnar")
                              .C("zk_rc", 11)
                              .C("zk_cop", 12)
                              .tag("ZK_ID", "zk_id")
                              .tag("Z_ID", "z_id")});
  // Address of a customer; the customer's z_aproid names its first address.
  t.push_back({kAddresses, Layout()
                               .I("za_id")
                               .I("z_id")
                               .C("za_firma1", 50)
                               .C("za_firma2", 50)
                               .C("za_ulice1", 50)
                               .C("za_ulice2", 50)
                               .C("za_misto", 40)
                               .C("za_psc", 10)
                               .C("za_stat", 3)
                               .tag("ZA_ID", "za_id")
                               .tag("Z_ID", "z_id")});
  // Contact channel of a contact person: 10 telephone, 20 fax, 30 mobile, 40 e-mail, 50 web.
  t.push_back({kChannels, Layout()
                              .I("zs_id")
                              .I("zk_id")
                              .I("zs_typ")
                              .C("zs_spoj", 60)
                              .I("zs_flags")
                              .tag("ZS_ID", "zs_id")
                              .tag("ZK_ID", "zk_id")});
  // Rabat groups (code list): rs_typ 1 labour, 2 material, 3 material on sales orders.
  t.push_back({kRabatGroups, Layout()
                                         .I("rs_id")
                                         .C("rs_kod", 10)
                                         .C("rs_nazev", 40)
                                         .I("rs_typ")
                                         .I("znac_id")
                                         .I("rs_rbtTyp")
                                         .N("rs_rbtHodn", 10, 2).null()
                                         .tag("RS_ID", "rs_id")
                                         .tag("RS_KOD", "rs_kod")});
  // The rabat groups a customer belongs to, in the order the customer card lists them.
  t.push_back({kRabatGroupsOfCustomers, Layout().I("z_id").I("rs_id").tag("Z_ID", "z_id")});
  // Customer groups of a customer, per brand (999999 every brand).
  t.push_back({"zakaznik\\zakaz_sk", Layout()
                                         .I("z_id")
                                         .I("znac_id")
                                         .C("zsk_kod", 30)
                                         .C("zsk_nazev", 40)
                                         .tag("Z_ID", "z_id")});
  // Consent records of contact persons: ou_value 0 no consent; ou_flags bit 0
  // telephone, 1 SMS, 2 e-mail, 3 post; spou_id the party the consent is given to.
  t.push_back({kConsents, Layout()
                              .I("ou_id")
                              .I("zk_id")
                              .I("spou_id")
                              .N("ou_value", 1)
                              .I("ou_flags")
                              .T("dt_add")
                              .T("dt_ch")
                              .D("plati_do")
                              .M("ou_pozn_ex")
                              .tag("ZK_ID", "zk_id")});
  // Parties that consents are given to: sp_flags bit 0 the dealer itself; znac_id
  // the brand of a manufacturer's party (0 none).
  t.push_back({kConsentParties, Layout()
                                    .I("spou_id")
                                    .C("sp_nazev", 50)
                                    .I("sp_flags")
                                    .I("znac_id")
                                    .tag("SPOU_ID", "spou_id")});
  return t;
}

}  // namespace host::schema
