// The class-name table _krs_class_lib, which names the framework classes a
// business object creates, and the registration of the framework classes the
// program carries.
//
//   auto cl = std::make_shared<krs_class_lib>("zapis_pozice");
//   auto writer = createFrameworkObject(cl->cls_zapis_error, cl->libraryPath());
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/db/value.h"
#include "host/session/class_registry.h"

namespace host::framework {

// Framework class and library names, as callers write them.
namespace names {
inline constexpr const char* kClassLib = "_krs_class_lib";
inline constexpr const char* kData = "_com_data";
inline constexpr const char* kMltManager = "_com_mlt_manager";
inline constexpr const char* kZapisError = "_com_zapis_error";
inline constexpr const char* kZzid = "zzid";
inline constexpr const char* kOldZapisError = "zapis_error";  // of _krs_tools
inline constexpr const char* kComKrsTools = "_com__krs_tools";
inline constexpr const char* kComKrsToolsFile = "_com__krs_tools.vcx";
inline constexpr const char* kKrsTools = "_krs_tools";
inline constexpr const char* kClassLibLibrary = "_krs_class_lib";
// The maker's library folder beside the module's folder.
inline constexpr const char* kKrsLibsFolder = "..\\krs_libs\\classlbs\\";
// The maker's common executable, in the folder Commons beside the module's
// folder: the framework's classes and the operation info.
inline constexpr const char* kCommonExecutable = "..\\Commons\\krs_common.exe";
}  // namespace names

class krs_class_lib : public db::Object {
 public:
  // Made with the creating class's name (the discount engine and the
  // labour-rate resolver pass "_COM_"). Every caller gets the common classes
  // of _com__krs_tools.
  explicit krs_class_lib(std::string callerClass = {}) : cCallerClass(std::move(callerClass)) {}
  std::string className() const override { return names::kClassLib; }

  std::string cCallerClass;
  std::string cls_data = names::kData;
  std::string cls_mlt_manager = names::kMltManager;
  std::string cls_zapis_error = names::kZapisError;
  std::string cls_zzid = names::kZzid;
  std::string lib__krs_tools = names::kComKrsToolsFile;

  // The library file of the classes: the krs_libs folder joined with
  // lib__krs_tools.
  std::string libraryPath() const { return std::string(names::kKrsLibsFolder) + lib__krs_tools; }
};

// Registers the framework classes built here: the error writers
// (_com_zapis_error of _com__krs_tools, zapis_error of _krs_tools), the
// message manager (_com_mlt_manager) and the class-name table
// (_krs_class_lib, made without a caller's name).
void registerFrameworkClasses(ClassRegistry& registry);

// Creates a framework class through the installed host's class registry; a
// host without a registry gets the framework classes the program carries
// (those of registerFrameworkClasses). Errors as ClassRegistry::create.
db::ObjectPtr createFrameworkObject(std::string_view className, std::string_view library);

// Raises HostError 1924, without a procedure of its own: the member is not an object.
[[noreturn]] void notAnObject(const char* member);

// createFrameworkObject as an object of class T; HostError 1924 naming the
// member that is to hold it when the class gives another kind of object (or none).
template <typename T>
std::shared_ptr<T> createFrameworkObjectAs(std::string_view className, std::string_view library, const char* member) {
  auto obj = std::dynamic_pointer_cast<T>(createFrameworkObject(className, library));
  if (!obj) notAnObject(member);
  return obj;
}

}  // namespace host::framework
