#include "host/schema/discount.h"

#include <string>

namespace host::schema {

using db::Layout;

namespace {

// The columns that the applied contract shares with the contract table.
Layout& contractColumns(Layout& l) {
  return l.I("s_id")
      .C("s_kod", 15)        // contract code (a customer's z_smlcis, a vehicle's v_s_kod)
      .C("s_popis", 120)
      .I("s_flags")
      .I("s_pojist")         // above 0: an insurer's contract
      .C("s_rs_vyd", 10)     // customer rabat group of issues (zakaz_rs.rs_kod)
      .C("s_rs_pro", 10);    // customer rabat group of sales orders
}

// A discount by a number of months or years: labour kind 1 special hourly
// rate, 2 percent; material by the stored codes of the contract rows.
Layout& discountColumns(Layout& l) {
  return l.I("s_prace").Y("sp_sazba").N("sp_proc", 6, 2).I("s_mater").N("sm_proc", 6, 2);
}

Layout loyaltyThresholds() {
  Layout l;
  l.I("mes_od").I("znac_id");
  discountColumns(l);
  return l.tag("MES_OD", "mes_od");
}

}  // namespace

const db::Layout& sazbyLayout() {
  static const Layout layout = [] {
    Layout l;
    l.I("profese").C("druh", 50).N("bhodm", 10, 4).N("bhodc", 10, 4);
    for (int n = 1; n <= 6; ++n) l.N("bhod" + std::to_string(n), 10, 4);
    l.L("p_falesna").N("sp_proc", 6, 2).I("flags").tag("PROFESE", "profese");
    return l;
  }();
  return layout;
}

std::vector<TableDef> discountTables() {
  std::vector<TableDef> t;
  Layout contracts;
  contractColumns(contracts).tag("S_ID", "s_id").tag("S_KOD", "s_kod");
  t.push_back({kTfSmlouvy, contracts});
  t.push_back({kTfSlevm, Layout()
                             .I("s_id")
                             .C("m_kodmod", 10)  // vehicle model (vozid_ev.v_kodmod)
                             .C("t_var", 2)      // job-order variant (dzk_id + tzk_id)
                             .I("s_mater")       // stored code 0 to 5
                             .N("sm_proc", 6, 2)
                             .I("mes_od")
                             .I("mes_do")
                             .tag("S_ID", "s_id")
                             .tag("S_M_VAR", "STR(s_id,10)+m_kodmod+t_var")});
  t.push_back({kTfSlevp, Layout()
                             .I("s_id")
                             .C("m_kodmod", 10)
                             .I("p_id")          // labour category, -1 every category
                             .C("t_var", 2)
                             .I("s_prace")       // 0 none, 1 special hourly rate, 2 percent
                             .Y("sp_sazba")
                             .N("sp_proc", 6, 2)
                             .I("mes_od")
                             .I("mes_do")
                             .tag("S_ID", "s_id")
                             .tag("S_M_P_VAR", "STR(s_id,10)+m_kodmod+STR(p_id,10)+t_var")});
  t.push_back({kTfPrace, Layout().I("p_id").C("p_popis", 40).tag("P_ID", "p_id")});
  t.push_back({kTypSazby, Layout()
                              .I("profese")
                              .C("druh", 40)
                              .N("sazba", 10, 2)
                              .C("yy_rcc", 100)
                              .N("yy_pmc", 10, 2)
                              .N("yy_psc", 10, 2)
                              .tag("PROFESE", "profese")});
  Layout age;
  age.I("rok").I("znac_id");
  discountColumns(age).tag("ROK", "rok").tag("ZNAC_ROK", "BINTOC(znac_id)+BINTOC(rok)");
  t.push_back({kTfStariVozu, age});

  Layout applied;
  applied.I("ts_id").autoinc().C("czak", 8).I("s_zdroj");
  contractColumns(applied).C("m_kodmod", 10).tag("TS_ID", "ts_id").tag("CZAK", "czak");
  t.push_back({kTsSmlouvy, applied});
  t.push_back({kTsSlevm, Layout().I("ts_id").I("s_mater").N("sm_proc", 6, 2).tag("TS_ID", "ts_id")});
  t.push_back({kTsSlevp, Layout()
                             .I("ts_id")
                             .I("p_id")
                             .I("s_prace")
                             .Y("sp_sazba")
                             .N("sp_proc", 6, 2)
                             .tag("TS_ID", "ts_id")
                             .tag("TS_P", "STR(ts_id,10)+STR(p_id,10)")});

  t.push_back({kKarta, Layout()
                           .I("k_karta")         // card number
                           .I("id_vorn")         // holder (customer id)
                           .C("k_slevz", 1)
                           .N("k_procz", 6, 2)
                           .N("k_proco", 6, 2)   // material percent of kind O
                           .Y("k_pevsaz")        // fixed hourly labour rate, 0 none
                           .D("k_datpro")        // issued
                           .tag("K_KARTA", "k_karta")
                           .tag("ID_VORN", "id_vorn")});
  t.push_back({kKartaStariVozu, loyaltyThresholds()});
  t.push_back({kKartaDelkaClenstvi, loyaltyThresholds()});

  t.push_back({kTfSazby, Layout()
                             .C("m_kodmod", 10)
                             .I("p_id")
                             .C("t_var", 2)
                             .N("t_sazba", 10, 2)
                             .N("t_sazbame", 10, 2)
                             .N("t_zdrojsm", 1)
                             .tag("M_P_VAR", "m_kodmod+STR(p_id,10)+t_var")
                             .tag("M_VAR", "m_kodmod+t_var")});
  t.push_back({kSrabaty, Layout()
                             .I("sklad_id")
                             .C("srabats", 10)   // as sklad.srabsk
                             .C("srabatz", 10)   // as zakaz_rs.rs_kod
                             .N("shrabsl", 6, 2)
                             .N("shrabrb", 6, 2)
                             .tag("SRABATSSZ", "STR(sklad_id,10)+srabats+srabatz")});
  t.push_back({kSklAkce, Layout()
                             .C("sjkpov", 25)    // as sklad.sjkpov
                             .I("znac_id")
                             .D("akce_od")
                             .D("akce_do")
                             .Y("cena")
                             .N("sleva", 6, 2)
                             .C("popis", 60)
                             .tag("SJKPOV", "sjkpov")});
  return t;
}

}  // namespace host::schema
