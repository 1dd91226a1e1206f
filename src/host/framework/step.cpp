#include "host/framework/step.h"

#include "host/session/error_handler.h"
#include "host/session/host.h"
#include "host/session/messages.h"

namespace host::framework {

namespace {

// The error writer when the object has none yet.
const com_zapis_error& fallbackWriter() {
  static const com_zapis_error writer;
  return writer;
}

}  // namespace

std::string messageText(std::string_view id) {
  auto* h = currentHost();
  if (h && h->goLn) return h->goLn->PS(id);
  static const MessageLibrary carried;
  return carried.PS(id);
}

std::string Text::resolve() const {
  if (!message_) return value_;
  return messageText(value_);
}

BusinessObject::BusinessObject(std::string className, bool withClassLib) : className_(std::move(className)) {
  if (withClassLib) oCL = std::make_shared<krs_class_lib>(className_);
}

std::string BusinessObject::frameworkLibrary() const {
  return oCL ? oCL->libraryPath() : std::string(names::kKrsLibsFolder) + names::kComKrsToolsFile;
}

void BusinessObject::hostChecks(const HostChecks& checks) {
  auto& h = host();
  if (checks.goLn) {
    if (!h.goLn) refuseWith(texts::kNoGoLn);
    oMltMan = createFrameworkObjectAs<com_mlt_manager>(oCL ? oCL->cls_mlt_manager : names::kMltManager, frameworkLibrary(), "oMltMan");
    for (const auto& lib : checks.libraries) oMltMan->load_mlt(lib);
  }
  if (!h.goVC) refuseWith(checks.goVcMissing.resolve());
  if (!h.goEr) refuseWith(checks.goErMissing.resolve());
  if (checks.errorWriter) {
    oZapisError =
        createFrameworkObjectAs<com_zapis_error>(oCL ? oCL->cls_zapis_error : names::kZapisError, frameworkLibrary(), "oZapisError");
  }
}

bool BusinessObject::initialise(const HostChecks& checks, Text heading, std::source_location where) {
  lInitialized = false;
  bool ok = initStep([&] { hostChecks(checks); }, std::move(heading), where);
  if (ok) {
    lInitialized = true;
    iResult = 0;
  }
  return ok;
}

std::shared_ptr<com_data> BusinessObject::newDataObject() {
  return createFrameworkObjectAs<com_data>(oCL ? oCL->cls_data : names::kData, frameworkLibrary(), "oData");
}

std::shared_ptr<com_data> BusinessObject::tableSetDataObject(const TableSet& tables) {
  if (!keptOpen_) keptOpen_ = std::make_unique<KeptTablesOpen>();
  const std::string className = oCL ? oCL->cls_data : std::string(names::kData);
  return takeTableSet(className + '|' + frameworkLibrary(), tables, [&] { return newDataObject(); });
}

bool BusinessObject::openDataTables(DataObject& data, const std::string& fallback) {
  if (data._open_tables() == 1) return true;
  setMessage(data.cErrorMessage.empty() ? fallback : data.cErrorMessage);
  return false;
}

void BusinessObject::refuseWith(const std::string& text, int code, std::source_location where) {
  iResult = code;
  setMessage(text);
  refuse({}, where);
}

void BusinessObject::stepFailed(std::exception_ptr error, const Text& heading, const std::source_location& where) {
  try {
    ErrorInfo e = caught(error, where);
    if (isRefusal(e)) {
      // The check has set its code and message; a refusal raised with a text
      // of its own gives the message when none is set.
      if (e.userValue.isText()) setMessage(e.userValue.text());
      return;
    }
    const com_zapis_error& writer = oZapisError ? *oZapisError : fallbackWriter();
    std::string text = writer.zapis_error(e, self(), writer.iEM_Write);
    setMessage(heading.resolve() + kCrLf + kCrLf + text);
  } catch (...) {
    // A trap never lets an error of its own out.
  }
}

void BusinessObject::initFailed(std::exception_ptr error, const Text& heading, const std::source_location& where) {
  try {
    ErrorInfo e = caught(error, where);
    if (isRefusal(e)) return;
    std::string text = heading.empty() ? std::string() : heading.resolve() + kCrLf + kCrLf;
    text += conflictText(e);
    setMessage(text);
    auto* h = currentHost();
    if (h && h->goEr) {
      int session = 0;
      try {
        if (h->engine) session = h->dataSessionId();
      } catch (...) {
      }
      bool saved = h->goEr->lPreskocDialog;
      h->goEr->lPreskocDialog = true;
      h->goEr->Handle(self(), e.number, e.procedure, e.line, session, e.message);
      h->goEr->lPreskocDialog = saved;
    }
  } catch (...) {
  }
}

}  // namespace host::framework
