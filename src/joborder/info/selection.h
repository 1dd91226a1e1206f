// The job orders closed (invoiced) within a range of dates, with their text
// lines, labour positions and issued parts, as four cursors that stay open
// after the selection object is gone.
//
//   auto par = Bag::make();
//   par->set("dUzavrenoOD", Date::ymd(2026, 2, 1)).set("dUzavrenoDO", Date::ymd(2026, 2, 28));
//   par->set("DataSessionID", mySession);          // optional: where the cursors go
//   {
//     vyber_zakazek_vcetne_polozek v;              // class of zak_000
//     if (v._get(Value(par)) != 1) fail(v.cErrorMessage);
//   }                                              // released: its tables close
//   ds.area("cVZ_aopozice") ...                    // the cursors stay
//
// Closed job orders are looked for in the working tables and then in their
// archive twins (a number found in both counts from the working tables).
// A position or part split among derived job orders gives one row for every
// selected job order that bears a share of it: `czak_skut` names that job
// order and the share columns carry that share's prices. Issued parts that
// agree in job order, JOB record, catalogue number, prices, package (without
// the fixed-price marker), VAT type and share are merged onto the row of the
// lowest `rec_id`; a group whose quantities add up to 0 disappears.
#pragma once

#include <exception>
#include <memory>
#include <source_location>
#include <string>

#include "host/db/value.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"

namespace joborder {

class vyber_zakazek_vcetne_polozek : public host::framework::BusinessObject {
 public:
  // The result cursors (their names match without regard to case).
  static constexpr const char* kHeaders = "cVZ_Aozak";
  static constexpr const char* kTexts = "cVZ_Aotext";
  static constexpr const char* kPositions = "cVZ_aopozice";
  static constexpr const char* kParts = "cVZ_skarty";
  // The heading of an error that is not a failed check.
  static constexpr const char* kProgramError = "Program error:";
  // The fixed-price marker of a package text.
  static constexpr const char* kFixedPrice = "PEVNA_CENA";

  vyber_zakazek_vcetne_polozek();
  ~vyber_zakazek_vcetne_polozek() override;
  std::string className() const override { return "vyber_zakazek_vcetne_polozek"; }

  // Builds the four cursors from the parameter bag toPar (dUzavrenoOD and
  // dUzavrenoDO, dates, both inclusive; DataSessionID optional). 1: built;
  // -2: a failed check (a missing host object, tables that did not open, a
  // bad parameter); -1: any other failure. Also left in iResult, the first
  // failure's text in cErrorMessage. The caller's data session and its
  // selected alias are current again when it returns.
  int _get(const host::db::Value& toPar);

  // The checked copy of the range: dUzavrenoOD, dUzavrenoDO.
  host::db::BagPtr oPar;
  // The data session current when _get started, and the alias selected in
  // the working session then.
  int iDataSession = 0;
  std::string cAlias;
  // The opened tables; released with this object (the tables and the
  // intermediate cursors close, the four result cursors stay).
  std::shared_ptr<host::framework::com_data> oData;

 private:
  bool inicializace_objektu();
  bool test_parametru_before_open_data(const host::db::Value& toPar);
  bool open_data();
  bool test_parametru(const host::db::Value& toPar);
  bool selektuj_zakazky_a_polozky();
  void obnov_nastaveni_datasession();

  // A step under the heading "Program error:"; in the host's developer mode
  // an error that is not a failed check is also shown in a message box.
  template <typename Body>
  bool krok(Body&& body, std::source_location where = std::source_location::current());
  void showInDevMode(std::exception_ptr error, const std::source_location& where);

  // Whether this call recorded cAlias (the switch to the working session succeeded).
  bool aliasRecorded_ = false;
};

}  // namespace joborder
