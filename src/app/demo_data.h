// The demo dealership that `brandmod init` puts into a new data root: a firm
// with a head office in Praha and a branch in Brno, both dealers of brand 20
// (Corvel) and brand 63 (Bryn Halde), its users, customers, vehicles, stock,
// workshop settings, VAT rates, numbering series, cost centres and job
// orders, invoiced over the last weeks before `today` or still open, its
// PRISM settings, and the start-date files that switch the report jobs on.
//
// Every row is written through the layout of its host table (host/schema):
// a column the layout lacks, an autoincrement column (the engine numbers
// those) or a text longer than its field is an error, never a silent cut.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/db/engine.h"
#include "host/db/value.h"
#include "host/session/formats.h"

namespace app::demo {

// One table of rows: the columns named once, then each row's values in
// that order.
struct TableRows {
  std::string table;  // host path, e.g. "zakaznik\\zakaz_ev"
  std::vector<std::string> columns;
  std::vector<std::vector<host::db::Value>> rows;

  // The value of a column in a row; throws std::out_of_range for an unknown
  // column.
  const host::db::Value& at(std::size_t row, std::string_view column) const;
  // The first row whose column holds the key; throws std::out_of_range when
  // there is none.
  std::size_t find(std::string_view column, const host::db::Value& key) const;
};

// A date and a time of day, as the demo's rows hold a date-time.
host::db::Value at(host::db::Date d, int hour, int minute);

// Gives a row of one of the tables a value in a column (the first row whose
// key column holds the key), adding the column, with `blank` in the other
// rows, when the table lacks it. Throws std::out_of_range for a table or
// row that is not there.
void setValue(std::vector<TableRows>& tables, std::string_view table, std::string_view keyColumn,
              const host::db::Value& key, const std::string& column, const host::db::Value& value,
              const host::db::Value& blank);

// The rows of the dealership for a data root whose date is `today`, one
// entry per table (tables without demo rows are left out).
std::vector<TableRows> dealership(host::db::Date today);

// Appends the rows to their tables, which must be known to the schema, in
// one transaction of the engine's current data session; a table of another
// program (the used-car module's) or a price list that is missing is made
// first, in its folder under the data root. Throws std::runtime_error naming
// the table, the row and the column of a value its layout does not take;
// nothing is written then.
void write(host::db::Engine& engine, const std::vector<TableRows>& tables);

// Days before today on which the report jobs start: their first runs
// report the job orders invoiced since.
inline constexpr int kReportingStartsDaysAgo = 28;

// The start-date files of the report jobs that the job programs run,
// relative to the system root's folder 106, and the date they hold.
struct StartFile {
  std::string path;  // "Prism_063/Prism_063_min.txt"
  host::db::Date date;
};
std::vector<StartFile> startFiles(host::db::Date today);

// The settings file of PRISM central in the PRISM extract's work folder,
// relative to the folder 106; its password is for the user to fill in.
inline constexpr const char* kPrismCentralSettings = "Prism_063/Prism_063_cfg.txt";
std::string prismCentralSettingsText();

// The settings file of the brand data extract in its work folder, relative
// to the folder 106: the receivers' accounts and the Slovak dealer's
// identifiers, every account for the user to fill in (a Slovak root names
// the dealer's number of the text files and the placeholder e-mail).
inline constexpr const char* kExtractSettings = "Extract_063/Extract_063_cfg.txt";
std::string extractSettingsText(int edition = 1);

// Writes the start-date files (in the session's date format, without a line
// end, as the installation does), the PRISM central settings file and the
// extract's settings file under <systemRoot>/106; in a Slovak root (edition
// 2) also the empty endpoint files of the text edition's FConf folder.
void writeJobFiles(const std::string& systemRoot, host::db::Date today, const host::Formats& formats,
                   int edition = 1);

// The first line of the settings file of a demo root; a root whose settings
// file starts with it was made by brandmod and may be replaced by the demo.
inline constexpr const char* kSettingsMarker = "# Demo data root made by brandmod init";

// The host settings file of the demo root (brandmod.ini) of the national
// edition (1 Czech, 2 Slovak). No password is in it: endpoints and their
// accounts are for the user to fill in.
std::string settingsText(int edition = 1);

}  // namespace app::demo
