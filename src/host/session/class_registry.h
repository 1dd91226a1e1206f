// Classes of the module and of the maker's framework, created by class name
// and library name, in place of class libraries inside module files and the
// maker's sibling executables.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "host/db/value.h"

namespace host {

// The host's error of a class that its library does not define.
inline constexpr int kClassNotFound = 1733;

class ClassRegistry {
 public:
  using Factory = std::function<db::ObjectPtr()>;

  // A library is named as callers write it: "..\_063\classlbs\data__063",
  // "_com__krs_tools", "krs_libs\classlbs\_krs_tools.vcx" all reduce to the
  // file stem in lower case. Class names compare case-insensitively.
  void add(std::string_view className, std::string_view library, Factory factory);
  bool has(std::string_view className, std::string_view library) const;

  // Creates an object. Throws HostError 1733 when the class is not in the
  // library, 1 when the library is missing (see setMissing), both without a
  // procedure of their own (a trap names its own); an error of the
  // constructor passes through. A factory may answer null (the constructor
  // declined to make the object).
  db::ObjectPtr create(std::string_view className, std::string_view library) const;
  // Creates an object of a library held inside an executable: HostError 1
  // when the executable is missing (see setModuleMissing); the loose library
  // file is not needed.
  db::ObjectPtr createInModule(std::string_view className, std::string_view library,
                               std::string_view module) const;

  // Simulates a library whose file is not there.
  void setMissing(std::string_view library, bool missing = true);
  bool missing(std::string_view library) const;

  // Simulates an executable (a module holding class libraries: the maker's
  // common executable, a brand module) whose file is not there; keyed as
  // libraries are, apart from them.
  void setModuleMissing(std::string_view module, bool missing = true);
  bool moduleMissing(std::string_view module) const;

  static std::string libraryKey(std::string_view library);
  // Grows with every change of what create() makes (a class added, a
  // library or executable marked missing or present), so that an object
  // kept for later creations can tell that it would be made otherwise now.
  std::uint64_t generation() const { return generation_; }

 private:
  db::ObjectPtr make(std::string_view className, const std::string& key) const;

  std::map<std::pair<std::string, std::string>, Factory> classes_;
  std::set<std::string> missing_;
  std::set<std::string> missingModules_;
  std::uint64_t generation_ = 0;
};

// Where a class of the system's own that lives in an executable (the
// operation info in the common executable, a brand discount plug-in in its
// brand module, the brand-1 diagnostic container) comes from. In development
// mode (goVC.lDevMode) the library file is used when it exists, and the
// executable is not named; otherwise the class comes from the executable. A
// plug-in whose executable is missing, where the executable would be used,
// is skipped (no object, no error).
enum class ClassSource { LibraryFile, Module, Skipped };

struct ClassOrigin {
  ClassSource source = ClassSource::Module;
  std::string library;
  std::string module;  // empty when the class comes from the library file
};

ClassOrigin classOrigin(const ClassRegistry& registry, std::string_view library, std::string_view module,
                        bool devMode, bool plugin = false);

// Creates the class from where classOrigin says: null when skipped; HostError
// 1 when the executable to use is missing, else as ClassRegistry::create.
db::ObjectPtr createFrom(const ClassRegistry& registry, std::string_view className, const ClassOrigin& origin);

}  // namespace host
