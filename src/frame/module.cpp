#include "frame/module.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "host/platform/file_copy.h"
#include "host/platform/winpath.h"
#include "host/session/error_handler.h"
#include "host/session/errors.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace frame {

namespace fs = std::filesystem;
using host::db::Value;

void registerFrameClasses(host::ClassRegistry& registry) {
  registry.add("data__063", classes::kData063Lib, [] { return std::make_shared<data_063>(); });
  registry.add("data__020", classes::kData020Lib, [] { return std::make_shared<data_020>(); });
}

namespace {

// The folder of the running module file.
fs::path moduleFolder() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

bool isTest(const Value& argument) { return argument.type() == host::db::Type::Text && argument.text() == "TEST"; }

// Creates a job object inside a trap: null on any failure.
host::db::ObjectPtr createJob(const char* className, const char* library) {
  try {
    auto* h = host::currentHost();
    if (!h || !h->classes) return nullptr;
    return h->classes->create(className, library);
  } catch (...) {
    return nullptr;
  }
}

template <typename Job>
std::shared_ptr<Job> as(const host::db::ObjectPtr& o) {
  return std::dynamic_pointer_cast<Job>(o);
}

bool slovakInstallation() {
  auto* h = host::currentHost();
  return h && h->goVC && h->goVC->iNarodSpec() == 2;
}

// The job object of a program's class from its library in this
// installation, inside a trap: null on any failure.
host::db::ObjectPtr createJobOf(std::string_view program) {
  const JobProgram* p = findJobProgram(program);
  return createJob(p->className, p->libraryIn(slovakInstallation()));
}

bool runReport(const Value& argument, std::string_view program, const Value& brand) {
  if (isTest(argument)) return false;
  auto job = as<ScheduledReport>(createJobOf(program));
  if (!job) return true;
  if (job->_is_scheduled(brand)) job->_create(brand);
  return true;
}

}  // namespace

bool _063(Value& target, std::string_view className, std::string_view library) {
  std::error_code ec;
  fs::path before = fs::current_path(ec);
  fs::current_path(moduleFolder(), ec);
  try {
    auto* h = host::currentHost();
    if (h && h->classes) target = Value(h->classes->create(className, library));
  } catch (...) {
    // swallowed without a message: the caller's variable stays as it was
  }
  if (!before.empty()) fs::current_path(before, ec);
  return true;
}

bool import_063_automat(const Value& argument) {
  if (isTest(argument)) return false;
  auto job = as<ImportJob>(createJobOf("import_063_automat"));
  if (!job) return true;
  job->_copy();
  job->_import();
  return true;
}

bool extract_063_automat(const Value& argument) {
  if (isTest(argument)) return false;
  const bool slovak = slovakInstallation();
  auto obj = createJobOf("extract_063_automat");
  auto job = as<ScheduledReport>(obj);
  if (!job) return true;
  if (job->_is_scheduled(Value(63))) {
    job->_create(Value(63));
    if (auto sender = as<SendsFiles>(obj)) sender->_send_ftp(slovak ? Value(63) : Value());
  }
  return true;
}

bool prism_063_automat(const Value& argument) { return runReport(argument, "prism_063_automat", Value(63)); }

bool prism_063_job_automat(const Value& argument) {
  return runReport(argument, "prism_063_job_automat", Value(63));
}

bool veact_063_automat(const Value& argument) { return runReport(argument, "veact_063_automat", Value("20,63")); }

bool import_063_launcher_save(const Value& argument) {
  if (isTest(argument)) return false;
  auto* h = host::currentHost();
  if (!h || !h->goVC) return true;
  const std::string root = h->goVC->cfl_vornroot();
  auto source = host::platform::resolveExisting(launcher::kCarried, root);
  std::error_code ec;
  if (!source || !fs::is_regular_file(*source, ec)) return true;
  try {
    // The workshop module's folder must be there: nothing makes it.
    auto folder = host::platform::resolveExisting(launcher::kWorkshopFolder, root);
    if (!folder || !fs::is_directory(*folder, ec))
      host::raise(102, "Cannot create file " + launcher::kWrittenName + ": the folder " +
                           (fs::path(root) / launcher::kWorkshopFolder).string() + " does not exist");
    auto target = host::platform::resolveForWrite(launcher::kWrittenName, *folder);
    const fs::path file = target ? *target : *folder / launcher::kWrittenName;
    try {
      host::platform::copyFileReplacing(*source, file);
    } catch (const fs::filesystem_error& e) {
      host::raise(102, "Cannot create file " + file.string() + " (" + e.code().message() + ")");
    }
  } catch (...) {
    // Told to the host's error handler, without a dialog.
    const host::ErrorInfo e = host::caught(std::current_exception());
    if (h->goEr) {
      const bool saved = h->goEr->lPreskocDialog;
      h->goEr->lPreskocDialog = true;
      h->goEr->Handle(nullptr, e.number, e.procedure, e.line, h->engine ? h->dataSessionId() : 0, e.message);
      h->goEr->lPreskocDialog = saved;
    }
  }
  return true;
}

const std::vector<JobProgram>& jobPrograms() {
  namespace c = classes;
  static const std::vector<JobProgram> programs = {
      {"prism_063_automat", prism_063_automat, c::kPrism, c::kPrismLib, nullptr},
      {"extract_063_automat", extract_063_automat, c::kExtract, c::kExtractLib, c::kExtractTxtLib},
      {"prism_063_job_automat", prism_063_job_automat, c::kPrismJob, c::kPrismJobLib, nullptr},
      {"veact_063_automat", veact_063_automat, c::kVeact, c::kVeactLib, nullptr},
      {"import_063_automat", import_063_automat, c::kImport, c::kImportLib, nullptr},
      {"import_063_launcher_save", import_063_launcher_save, nullptr, nullptr, nullptr},
  };
  return programs;
}

const JobProgram* findJobProgram(std::string_view name) {
  const std::string lower = host::db::lowerName(name);
  for (const auto& p : jobPrograms())
    if (lower == p.name) return &p;
  return nullptr;
}

bool runProgram(std::string_view name, const Value& argument, bool* known) {
  const JobProgram* p = findJobProgram(name);
  if (known) *known = p != nullptr;
  return p ? p->run(argument) : false;
}

}  // namespace frame
