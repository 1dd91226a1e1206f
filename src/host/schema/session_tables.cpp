#include "host/schema/session_tables.h"

namespace host::schema {

using db::Layout;

std::vector<TableDef> sessionTables() {
  std::vector<TableDef> t;
  // Firms and branches of the installation; f_hlavni 1 marks the head office,
  // f_platdph 0 a firm that is not a VAT payer.
  t.push_back({"system\\sysfma_d", Layout()
                                       .I("f_id")
                                       .I("f_hlavni")
                                       .C("f_nazev", 60)
                                       .N("f_platdph", 1)
                                       .C("f_ico", 12)
                                       .C("f_dic", 14)
                                       .C("f_ulice", 50)
                                       .C("f_misto", 40)
                                       .C("f_psc", 10)
                                       .tag("F_ID", "f_id")});
  // The workshop settings: one record.
  t.push_back({kWorkshopSettings, Layout()
                                            .I("z_flags")
                                            .I("z_flags1")
                                            .I("z_flags2")
                                            .I("z_ukonzak")
                                            .N("z_sazbame", 10, 2)
                                            .I("z_ord_tmat")
                                            .I("z_tvydskl")
                                            .I("z_sortskup")
                                            .I("z_pojistov")
                                            .C("z_pojpisme", 1)
                                            .I("z_vpristav")
                                            .I("z_casvykon")
                                            .I("z_casvykc")
                                            .I("z_volmec")});
  // VAT rates by type (1 standard, 2 reduced, 3 and 5 further rates), each
  // valid from dph_od (empty: from the beginning).
  t.push_back({"system\\sazbydph", Layout()
                                       .I("dph_typ")
                                       .N("dph_sazba", 6, 2)
                                       .D("dph_od")
                                       .C("dph_nazev", 30)
                                       .tag("DPH_TYP", "dph_typ")});
  // User rights: the level of a right of a user in an area, for a key (a
  // job-order variant, 0 = every key) and a sub-key.
  t.push_back({"uzivatel\\uzivprav", Layout()
                                         .I("uzi_id")
                                         .I("upr_obl")
                                         .I("upr_klic")
                                         .I("upr_sub")
                                         .I("upr_pravo")
                                         .I("upr_uroven")
                                         .tag("UZI_ID", "uzi_id")});
  // Document numbering series: the last number given out of each series.
  t.push_back({kNumberingSeries, Layout()
                                       .I("czk_id")
                                       .C("czk_nazev", 40)
                                       .I("czk_posl")
                                       .tag("CZK_ID", "czk_id")});
  return t;
}

}  // namespace host::schema
