#include "host/schema/timeattendance.h"

namespace host::schema {

std::vector<TableDef> timeAttendanceTables() {
  using db::Layout;
  return {
      {kTproZak, Layout()
                     .C("cislo_zak", 18)
                     .N("zakazka_id", 9)
                     .N("typ_zak", 2)
                     .C("vyrobce", 1)
                     .D("vstup_dat")
                     .D("prist_dat")
                     .C("prist_cas", 4)
                     .D("dok_dat")
                     .C("dok_cas", 4)
                     .C("spz", 11)
                     .C("stav", 1)
                     .D("ukonceno")
                     .tag("cislo_zak", "cislo_zak")
                     .tag("zakazka_id", "zakazka_id")},
      {kTproNh, Layout()
                    .N("zakazka_id", 9)
                    .N("prac_id", 9)
                    .C("druh", 1)
                    .N("nhod", 9, 2)
                    .D("datum")
                    .C("prebrano", 1)
                    .N("typ_zak", 2)
                    .N("castka", 9, 2)
                    .tag("zakazka_id", "zakazka_id")},
      {kTproTr, Layout()
                    .N("zakazka_id", 9)
                    .N("stred_id", 9)
                    .C("druh", 1)
                    .N("typ_trzby", 2)
                    .D("datum")
                    .C("prebrano", 1)
                    .N("typ_zak", 2)
                    .N("castka", 9, 2)
                    .tag("zakazka_id", "zakazka_id")},
      {kTproMec, Layout()
                     .C("zak_prijme", 20)
                     .C("zak_jmeno", 20)
                     .N("zak_os_cis", 6)
                     .N("p_id", 9)
                     .C("zak_idkod", 25)
                     .N("aktivni", 1)
                     .C("stredisko", 6)
                     .tag("zak_os_cis", "zak_os_cis")},
      // The position's id is a four-byte integer of the host; the 2.x layout
      // has no integer fields, so it is a number wide enough for every such value.
      {kTproPoz, Layout()
                     .N("pozice_id", 11)
                     .C("akce", 1)
                     .N("zakazka_id", 9)
                     .C("cislo_zak", 8)
                     .C("oznaceni", 10)
                     .C("popis", 60)
                     .C("vlozeno", 14)
                     .tag("zakazka_id", "zakazka_id")
                     .tag("pozice_id", "pozice_id")},
  };
}

std::vector<TableDef> timeAttendanceHostTables() {
  using db::Layout;
  return {
      {kMechanics, Layout()
                       .I("p_id")
                       .N("zak_os_cislo", 6)  // 0 or less: not filled in
                       .C("zak_prijme", 20)
                       .C("zak_jmeno", 20)},
      {kHiddenTimeLinks, Layout()
                             .I("realpoz_id")  // 0: clocked against the job order as a whole
                             .I("invisib_id")
                             .tag("realpoz_id", "realpoz_id")},
      {kWorkshopCodeLists, Layout()
                               .I("zz_typ")
                               .C("zz_kod", 10)
                               .C("zz_nazev", 40)},
      // z_uv: the second character of the numbers of the job orders that go
      // to the outside system as used-car work.
      {kBrand10Settings, Layout().C("z_uv", 1)},
  };
}

}  // namespace host::schema
