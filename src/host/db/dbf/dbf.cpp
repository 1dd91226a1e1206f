#include "host/db/dbf/dbf.h"

#include <mutex>

#include "host/db/dbf/dbf_store.h"
#include "host/db/error.h"
#include "host/platform/winpath.h"

namespace host::db::dbf {

namespace {

// The folder a table path lies in: the data root for a relative path, the
// engine's folder of an absolute one; and the file's name there as written.
std::optional<std::pair<std::filesystem::path, std::string>> placeOf(const Engine& engine, std::string_view path) {
  std::string file = platform::fileName(path);
  if (platform::fileExtension(file).empty()) file += ".dbf";
  if (!Engine::isAbsolute(path)) {
    auto full = platform::resolveForWrite(platform::joinPath(platform::folderOf(path), file), engine.dataRoot());
    if (!full) return std::nullopt;
    return std::make_pair(full->parent_path(), full->filename().string());
  }
  auto out = engine.outside(path);
  if (!out) return std::nullopt;
  return std::make_pair(out->folder, file);
}

std::optional<std::filesystem::path> existing(const Engine& engine, std::string_view path) {
  auto place = placeOf(engine, path);
  if (!place) return std::nullopt;
  auto file = platform::resolveExisting(place->second, place->first);
  if (!file || !std::filesystem::is_regular_file(*file)) return std::nullopt;
  return file;
}

}  // namespace

void registerFileTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    Engine::registerFileTables([](const Engine& engine, const std::string& name, std::string_view path) -> StorePtr {
      auto file = existing(engine, path);
      if (!file) return nullptr;
      return std::make_shared<DbfTable>(*file, name, [&engine] { return engine.now(); },
                                        engine.options().busyTimeoutMs);
    });
  });
}

std::optional<std::filesystem::path> findTable(const Engine& engine, std::string_view path) {
  return existing(engine, path);
}

void createTable(Engine& engine, std::string_view path, const Layout& layout) {
  std::string ext = platform::fileExtension(platform::fileName(path));
  if (!ext.empty() && !platform::equalsIgnoreCase(ext, "dbf"))
    throw Error(err::kFunctionArgument, "A dBASE table file is named *.dbf, not " + std::string(path));
  if (engine.tableExists(path) || findTable(engine, path))
    throw Error(err::kFileInUse, "File '" + std::string(path) + "' already exists");
  auto place = placeOf(engine, path);
  if (!place) throw Error(err::kFileNotFound, "Path '" + std::string(path) + "' names no place on this machine");
  if (!std::filesystem::is_directory(place->first))
    throw Error(err::kFileNotFound, "Folder " + place->first.string() + " does not exist");
  DbfTable::create(place->first / place->second, layout, engine.now().date());
}

}  // namespace host::db::dbf
