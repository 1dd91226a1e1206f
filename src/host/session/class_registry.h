// Classes of the module and of the maker's framework, created by class name
// and library name, in place of class libraries inside module files and the
// maker's sibling executables.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "host/db/value.h"

namespace host {

class ClassRegistry {
 public:
  using Factory = std::function<db::ObjectPtr()>;

  // A library is named as callers write it: "..\_063\classlbs\data__063",
  // "_com__krs_tools", "krs_libs\classlbs\_krs_tools.vcx" all reduce to the
  // file stem in lower case. Class names compare case-insensitively.
  void add(std::string_view className, std::string_view library, Factory factory);
  bool has(std::string_view className, std::string_view library) const;

  // Creates an object. Throws HostError 1733 when the class is not in the
  // library, 1 when the library is missing (see setMissing); an error of the
  // constructor passes through. A factory may answer null (the constructor
  // declined to make the object).
  db::ObjectPtr create(std::string_view className, std::string_view library) const;

  // Simulates a library whose file is not there.
  void setMissing(std::string_view library, bool missing = true);
  bool missing(std::string_view library) const;

  static std::string libraryKey(std::string_view library);

 private:
  std::map<std::pair<std::string, std::string>, Factory> classes_;
  std::set<std::string> missing_;
};

}  // namespace host
