#include "host/session/class_registry.h"

#include <cctype>

#include "host/db/error.h"
#include "host/session/errors.h"

namespace host {

namespace {

std::string lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// The host's own errors of creating an object carry no procedure of theirs:
// the trap that catches them names the caller's.
[[noreturn]] void fail(int number, std::string message) {
  ErrorInfo e;
  e.number = number;
  e.message = std::move(message);
  throw HostError(std::move(e));
}

}  // namespace

std::string ClassRegistry::libraryKey(std::string_view library) {
  std::string s = trimmed(library);
  auto slash = s.find_last_of("\\/:");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  auto dot = s.find_last_of('.');
  if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
  return lower(s);
}

void ClassRegistry::add(std::string_view className, std::string_view library, Factory factory) {
  classes_[{lower(trimmed(className)), libraryKey(library)}] = std::move(factory);
  ++generation_;
}

bool ClassRegistry::has(std::string_view className, std::string_view library) const {
  return classes_.count({lower(trimmed(className)), libraryKey(library)}) > 0;
}

db::ObjectPtr ClassRegistry::create(std::string_view className, std::string_view library) const {
  std::string key = libraryKey(library);
  if (key.empty() || missing_.count(key)) {
    fail(db::err::kFileNotFound, "File '" + trimmed(library) + "' does not exist");
  }
  return make(className, key);
}

db::ObjectPtr ClassRegistry::createInModule(std::string_view className, std::string_view library,
                                            std::string_view module) const {
  if (libraryKey(module).empty() || missingModules_.count(libraryKey(module))) {
    fail(db::err::kFileNotFound, "File '" + trimmed(module) + "' does not exist");
  }
  return make(className, libraryKey(library));
}

db::ObjectPtr ClassRegistry::make(std::string_view className, const std::string& key) const {
  auto it = classes_.find({lower(trimmed(className)), key});
  if (it == classes_.end()) {
    fail(kClassNotFound, "Class definition " + upper(trimmed(className)) + " is not found");
  }
  if (!it->second) return nullptr;
  return it->second();
}

void ClassRegistry::setMissing(std::string_view library, bool missing) {
  if (missing) missing_.insert(libraryKey(library));
  else missing_.erase(libraryKey(library));
  ++generation_;
}

bool ClassRegistry::missing(std::string_view library) const { return missing_.count(libraryKey(library)) > 0; }

void ClassRegistry::setModuleMissing(std::string_view module, bool missing) {
  if (missing) missingModules_.insert(libraryKey(module));
  else missingModules_.erase(libraryKey(module));
  ++generation_;
}

bool ClassRegistry::moduleMissing(std::string_view module) const {
  return missingModules_.count(libraryKey(module)) > 0;
}

ClassOrigin classOrigin(const ClassRegistry& registry, std::string_view library, std::string_view module,
                        bool devMode, bool plugin) {
  ClassOrigin o;
  o.library = trimmed(library);
  std::string exe = trimmed(module);
  if (exe.empty() || (devMode && !registry.missing(library))) {
    o.source = ClassSource::LibraryFile;
    return o;
  }
  o.module = exe;
  o.source = plugin && registry.moduleMissing(exe) ? ClassSource::Skipped : ClassSource::Module;
  return o;
}

db::ObjectPtr createFrom(const ClassRegistry& registry, std::string_view className, const ClassOrigin& origin) {
  switch (origin.source) {
    case ClassSource::Skipped:
      return nullptr;
    case ClassSource::Module:
      return registry.createInModule(className, origin.library, origin.module);
    case ClassSource::LibraryFile:
      break;
  }
  return registry.create(className, origin.library);
}

}  // namespace host
