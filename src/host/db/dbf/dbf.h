// dBASE tables kept as files of their own, in the older layout of the host's
// engine, each with its structural compound index file: what outside programs
// read and write beside the host (the time-attendance exchange tables).
//
//   dbf::registerFileTables();                          // once per process (the host does it)
//   dbf::createTable(engine, "servis\\free\\TimePro\\TPRO_ZAK.DBF", layout);
//   auto& zak = ds.use("servis\\free\\TimePro\\tpro_zak.dbf");  // like any table
//   zak.setOrder("cislo_zak");
//
// A path names a file of this kind when no data file of the engine has a
// table of that name and the file exists: under the data root for a relative
// path, in the engine's folder of an absolute one (the file's name matched
// without regard to case). Fields are character, numeric and date; tags are plain
// ascending ones over such fields. Writes made inside a transaction reach the
// files when the outermost transaction commits.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "host/db/engine.h"

namespace host::db::dbf {

// Lets the engines of this process open such tables by their paths (once is enough).
void registerFileTables();

// The table file a path names, when it exists.
std::optional<std::filesystem::path> findTable(const Engine& engine, std::string_view path);

// Creates an empty table file (".dbf" is added when the name has no
// extension) and, when the layout has tags, its index file with them. Error
// 108 when the table exists, 1 when its folder does not, 10 when the layout
// cannot be kept in such a file.
void createTable(Engine& engine, std::string_view path, const Layout& layout);

}  // namespace host::db::dbf
