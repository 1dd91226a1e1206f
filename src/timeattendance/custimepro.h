// custimepro: the workshop's exchange with the outside time-attendance
// system and the writers of mechanics' clocked times.
//
// Exchange tables (dBASE files in "Servis\Free\TimePro" under the data root):
//   tvorba_tabulek()                  the missing tables, with their index files
//   tvorba_zakazky(bag)               one TPRO_ZAK row per new job order
//   uzavreni_zakazky(), znovuotevreni_zakazky()   the aozak job order closed / open again
//   udax_export_pozic(record, "I")    one TPRO_POZ row per written position
// Every method works in the data session current at the call; a table it
// opens itself is closed again when it returns, a table found open stays open
// with its buffering and pending rows.
//
// Clocked times (the host's time import): the slot writers udax_napln_cas
// (adds), udax_napln_cas_new (overwrites, links hidden positions) and
// udax_napln_cas_datum (per day); obec_napln_cas_datum spreads a mechanic's
// time over his positions; vynuluj_casy_v_pozicich clears a job order's
// clocked times. The writers commit only the position rows they changed, so
// that what the host's buffer held before stays pending, and discard only
// those rows when they fail. Errors go to the host's error handler with its
// dialog suppressed; no message is shown.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "host/db/db.h"
#include "host/session/class_registry.h"
#include "host/session/errors.h"

namespace timeattendance {

class OwnChanges;

// The class library the host creates custimepro and custimepro_obecne from.
inline constexpr const char* kTimeProLibrary = "timepro";

// The position table as the writers open it, and its alias.
inline constexpr const char* kPositionsPath = "SERVIS\\ZAKAZKY\\AOPOZICE.DBF";
inline constexpr const char* kPositionsAlias = "AOPOZICE";
inline constexpr const char* kMechanicsPath = "mzdy\\zak.dbf";
inline constexpr const char* kMechanicsAlias = "ZAK";
inline constexpr const char* kLinksPath = "SERVIS\\FREE\\INVISIBLE.DBF";
inline constexpr const char* kLinksAlias = "INVISIBLE";
// The personal number of the universal mechanic: the writers' split leaves a
// position that holds him as it is.
inline constexpr std::int64_t kUniversalMechanic = 953;

// The job-order id of the exchange tables: the letter pair of the number read
// as a base-26 number times one million plus the number from character 3 on
// (SE123456 gives 472,123,456); nullopt when the first two characters are not
// upper-case letters A-Z, as the id would leave the field's range.
std::optional<std::int64_t> exchangeOrderId(std::string_view czak);

class custimepro : public host::db::Object {
 public:
  std::string className() const override { return "custimepro"; }

  // The result of obec_napln_cas_datum.
  int iResult = 0;

  // ---- Exchange tables.
  // 0 when every missing table was created, 1 when one could not be. An error
  // while creating the folder goes to the caller.
  int tvorba_tabulek();
  // toZakazka: a bag with zak_znacka_id, v_znacka_id, cZak, zak_Typ,
  // zak_datPrij, zak_casPrij, zak_datDok, zak_casDok, v_Id, v_SPZ (a missing
  // member is an error for the caller). True when a row was appended.
  bool tvorba_zakazky(const host::db::Value& toZakazka);
  // On the current row of aozak; false only when TPRO_ZAK cannot be opened.
  bool uzavreni_zakazky();
  bool znovuotevreni_zakazky();
  // toPozice: a record of aopozice (czak, id, bpol, btext1); false when
  // TPRO_POZ cannot be opened or the job order cannot be exchanged.
  bool udax_export_pozic(const host::db::Value& toPozice, const host::db::Value& tcAkce);

  // ---- Slot writers: true when the time was written and committed.
  bool udax_napln_cas(const host::db::Value& tiID, const host::db::Value& tiMechanik, const host::db::Value& tnCas,
                      const host::db::Value& tcCzak);
  bool udax_napln_cas_new(const host::db::Value& tiID, const host::db::Value& tiMechanik,
                          const host::db::Value& tnCas, const host::db::Value& tcCzak,
                          const host::db::Value& tiDataSession = {});
  bool udax_napln_cas_datum(const host::db::Value& tiID, const host::db::Value& tiMechanik,
                            const host::db::Value& tnCas, const host::db::Value& tcCzak,
                            const host::db::Value& tdDatum, const host::db::Value& tiDataSession = {});

  // ---- Splits of the charged hours of the current position record.
  // The writers' split: slot times plus the linked hidden positions, three
  // decimals, nothing written for a total of 0 or with the universal mechanic.
  // Errors go to the caller.
  void udax_rozdel_bskut_vc_invisible();
  // The generic split: the record's slot times over its bskutm, four
  // decimals, an equal split for a total of 0; false after recording an error.
  bool obec_rozdel_bskut();

  // ---- Find-or-write steps of hidden time positions, on the position
  // table AOPOZICE of the current data session: each leaves the table on the
  // hidden position it wrote; false after recording an error. An empty date
  // is today.
  bool udax_napln_invisible(std::int64_t mechanic, double time, const std::string& czak);
  bool udax_napln_invisible_new(std::int64_t mechanic, double time, const std::string& czak, std::int64_t realId);
  bool udax_napln_invisible_pro_real_0(std::int64_t mechanic, double time, const std::string& czak);
  bool udax_napln_invisible_datum(std::int64_t mechanic, double time, const std::string& czak, std::int64_t realId,
                                  host::db::Date day);
  bool udax_napln_invisible_pro_real_0_datum(std::int64_t mechanic, double time, const std::string& czak,
                                             host::db::Date day);
  bool obec_napln_invisible(std::int64_t mechanic, double time, const std::string& czak, host::db::Date day);

  // ---- Generic writers.
  // iResult (0 written, with bit 1 set when the time went onto a hidden
  // position; -1 failed), or false when its tables cannot be opened. The
  // data-session argument is not used.
  host::db::Value obec_napln_cas_datum(const host::db::Value& tiMechanik, const host::db::Value& tnCas,
                                       const host::db::Value& tcCzak, const host::db::Value& tdDatum,
                                       const host::db::Value& tiDataSession = {});
  // Clears the clocked times of a job order's positions in the caller's open
  // aopozice (its buffer keeps the changes); false after recording an error.
  bool vynuluj_casy_v_pozicich(const host::db::Value& tcCzak);

 private:
  enum class Writer { Adds, Overwrites, PerDay };
  bool writeClockedTime(Writer kind, const host::db::Value& tiID, const host::db::Value& tiMechanik,
                        const host::db::Value& tnCas, const host::db::Value& tcCzak, const host::db::Value& tdDatum,
                        const host::db::Value& tiDataSession, std::source_location where);
  // Step 8 of the slot writers: false when a hidden-position step failed (it
  // recorded the error).
  bool writeSlot(Writer kind, std::int64_t id, std::int64_t mechanic, double time, const std::string& czak,
                 host::db::Date day);
  // The hidden position that a link row names, when it matches.
  using LinkTest = bool (*)(const host::db::WorkArea& position, std::int64_t mechanic, const std::string& czak,
                            host::db::Date day);
  bool linkedStep(std::int64_t mechanic, double time, const std::string& czak, std::int64_t realId,
                  host::db::Date day, LinkTest matches);
  // A new hidden position with an id of the host's allocator, and its link
  // row when linkTo is given; false (recorded) when no id came.
  bool newHiddenPosition(const std::string& czak, std::int64_t mechanic, host::db::Date day, double time,
                         std::optional<std::int64_t> linkTo);
  // Writes the current position row, through the call's own changes when
  // they track that work area.
  void change(host::db::WorkArea& wa, std::initializer_list<std::pair<std::string_view, host::db::Value>> fields);
  // The exchange table of an alias, opened when not open; null (after the
  // open-failure message) when it cannot be.
  host::db::WorkArea* exchangeTable(std::string_view alias, const char* path);
  bool markOrder(bool closed);

  host::db::ObjectPtr self() { return host::db::ObjectPtr(host::db::ObjectPtr(), this); }
  // Records an error with goEr, its dialog suppressed, the switch false afterwards.
  void record(const host::ErrorInfo& e);
  void record(std::exception_ptr error, std::source_location where);

  OwnChanges* own_ = nullptr;  // the position rows of the writer call in progress
};

}  // namespace timeattendance
