// The module's entry points as the host reaches them: the class factory _063,
// the five scheduled-job programs, the import launcher program, and the
// module's own data classes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/db/value.h"
#include "host/framework/data_object.h"
#include "host/session/class_registry.h"

namespace frame {

// The module's data-access classes: the framework's data object under the
// names of the brand libraries (no _not_close on these).
class data_063 : public host::framework::DataObject {
 public:
  using DataObject::DataObject;
  std::string className() const override { return "data__063"; }
};
class data_020 : public host::framework::DataObject {
 public:
  using DataObject::DataObject;
  std::string className() const override { return "data__020"; }
};

// What the job programs call on the objects they create.
class ScheduledReport {
 public:
  virtual ~ScheduledReport() = default;
  virtual bool _is_scheduled(const host::db::Value& brand) = 0;
  virtual int _create(const host::db::Value& brand, const host::db::Value& from = {},
                      const host::db::Value& to = {}) = 0;
};
class SendsFiles {
 public:
  virtual ~SendsFiles() = default;
  virtual int _send_ftp(const host::db::Value& brand = {}) = 0;
};
class ImportJob {
 public:
  virtual ~ImportJob() = default;
  virtual int _copy() = 0;
  virtual int _import() = 0;
};

// Class and library names of the job classes.
namespace classes {
inline constexpr const char* kImport = "import_063_krs";
inline constexpr const char* kImportLib = "..\\_063\\classlbs\\import_063_krs";
inline constexpr const char* kExtract = "extract_020";
inline constexpr const char* kExtractLib = "..\\_020\\classlbs\\extract_020";
inline constexpr const char* kExtractTxtLib = "..\\_020\\classlbs\\extract_020_txt";
inline constexpr const char* kExtractXmlLib = "..\\_020\\classlbs\\extract_020_xml";
inline constexpr const char* kPrism = "prism_020";
inline constexpr const char* kPrismLib = "..\\_020\\classlbs\\prism_020";
inline constexpr const char* kPrismJob = "prism_020_job";
inline constexpr const char* kPrismJobLib = "..\\_020\\classlbs\\prism_020_job";
inline constexpr const char* kVeact = "veact_020";
inline constexpr const char* kVeactLib = "..\\_020\\classlbs\\veact_020";
inline constexpr const char* kData063Lib = "..\\_063\\classlbs\\data__063";
inline constexpr const char* kData020Lib = "..\\_020\\classlbs\\data__020";
}  // namespace classes

// Registers the classes of this library (data__063, data__020).
void registerFrameClasses(host::ClassRegistry& registry);

// The class factory: creates an object of the named class from the named
// library with the module's folder as the process's default folder, puts the
// folder back, and leaves the object in `target`. Any failure leaves `target`
// as it was; a constructor that declines gives null. Always answers true.
bool _063(host::db::Value& target, std::string_view className, std::string_view library);

// The scheduled-job programs. "TEST" answers false at once and touches
// nothing; otherwise the job runs (as far as it is due) and the answer is true.
bool import_063_automat(const host::db::Value& argument = {});
bool extract_063_automat(const host::db::Value& argument = {});
bool prism_063_automat(const host::db::Value& argument = {});
bool prism_063_job_automat(const host::db::Value& argument = {});
bool veact_063_automat(const host::db::Value& argument = {});

// The import launcher: the program the host runs on its own to write the
// launcher that the module carries (063\inc_Import_063_launcher.exx under the
// installation root goVC.cfl_vornroot) unchanged into the workshop module's
// folder (Opravar\import_063_launcher.exe there), replacing what is there.
// Without the carried file it does nothing; a missing workshop folder (it is
// never made) or a failed write goes to the host's error handler without a
// dialog. "TEST" answers false and touches nothing; anything else true.
namespace launcher {
inline constexpr const char* kCarried = "063\\inc_Import_063_launcher.exx";
inline constexpr const char* kWorkshopFolder = "Opravar";
inline const std::string kWrittenName = "import_063_launcher.exe";
}  // namespace launcher
bool import_063_launcher_save(const host::db::Value& argument = {});

// The programs the host's scheduler runs by name, each with the job class it
// creates and that class's library (in a Slovak installation its Slovak
// library where it has one); a program that creates no job class has none.
struct JobProgram {
  const char* name;
  bool (*run)(const host::db::Value& argument);
  const char* className;      // null: the program creates no job class
  const char* library;
  const char* slovakLibrary;  // null: the same library in every installation
  const char* libraryIn(bool slovak) const { return slovak && slovakLibrary ? slovakLibrary : library; }
};
// Every program, in the order brandmod's demo runs them.
const std::vector<JobProgram>& jobPrograms();
// A program by its name, without regard to case; null for an unknown name.
const JobProgram* findJobProgram(std::string_view name);

// Runs a program by its name, for the host's scheduler (brandmod run NAME);
// false for an unknown name.
bool runProgram(std::string_view name, const host::db::Value& argument, bool* known = nullptr);

}  // namespace frame
