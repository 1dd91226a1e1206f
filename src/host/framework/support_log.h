// The support log: the host's table free\podpory under the data root, shared
// by its modules, where unattended jobs leave one row per outcome for the
// dealer's support staff. Three jobs of the module write there, each through
// its own `zapis_log`: the Slovak text edition of the brand data extract,
// the VEACT export and the brand price-list import. Their rows differ only
// where SupportLogWriter says; everything else is written here once.
//
//   bool import_063_krs::zapis_log(const Value& result, const Value& file, const Value& text, ...) {
//     return step([&] {
//       writeSupportLogRow(SupportLogWriter::PriceListImport,
//                          {.result = result, .fileName = file, .text = text, .object = self()}, iZalogovano);
//     });
//   }
//
// The caller's trap is the failure handling: an error (the table missing,
// locked or damaged, a value its field does not take) goes to the error
// writer and "Došlo ke konfliktu:" with its text into cErrorMessage unless a
// message is set, and zapis_log answers false. No caller stops a run for it.
//
// The row is appended by the table's full path in the caller's data
// session, where the engine opens the table when it is not open yet, and is
// stored at once: should that session hold the table in a buffered work
// area, the row goes through a data session of its own. Callers write their
// rows outside their own transactions, so that a rollback takes no row away.
#pragma once

#include <optional>
#include <string>

#include "host/db/value.h"
#include "host/session/errors.h"

namespace host::framework {

enum class SupportLogWriter {
  // extract_020: p_soubor the kind argument, p_znacka the brand of the run,
  // a null user name written as an empty text, the box's caption "Konflikt".
  SlovakExtract,
  // veact_020: as the extract, but p_znacka is always 20.
  Veact,
  // import_063_krs: no kind (p_soubor empty), p_znacka goApp.oKomunik.iZnackaID
  // when that is a number and else 63, the user name written unchanged (null
  // included), the box's caption "Nelze importovat".
  PriceListImport,
};

// The arguments of zapis_log.
struct SupportLogCall {
  db::Value result{};              // 1 success, 0 failure; anything but a number: 0
  db::Value kind{};                 // p_soubor of the extract and VEACT
  db::Value fileName{};              // p_jmenos, the bare name of the file the row concerns; not text: ""
  db::Value text{};                 // the description; not text: ""
  std::optional<ErrorInfo> error{};  // adds the error block to the description
  db::ObjectPtr object{};          // where the error arose, named in the block's "P:" line
  db::Value flags{};               // bit 0: also show the description in a box; not a number: 0
  int brand = 0;                   // the extract's brand of the run (iZnacka)
};

// The description a row gets: the text, then, with an error, CR LF and
//   "E:  " number " - " message CR LF
//   "P:  " [the object's name "."] procedure CR LF
//   "L:  " line CR LF
std::string supportLogDescription(const SupportLogCall& call);

// Appends the row with the workstation's local time, sets `logged` to 1 once
// the row is stored and then, when bit 0 of the flags is set, shows the
// description in a box (exclamation, OK, the writer's caption) that closes
// itself after 5 s. Throws on any failure; a failure before the row is
// stored leaves `logged` as it was and shows no box.
void writeSupportLogRow(SupportLogWriter writer, const SupportLogCall& call, int& logged);

// The caption of the writer's box.
const char* supportLogCaption(SupportLogWriter writer);

}  // namespace host::framework
