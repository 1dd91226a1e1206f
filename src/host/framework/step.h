// The frame of every business object: its state properties, the standard
// initialisation against the host's objects, and the trap each step runs in.
//
//   class zapis_textu : public framework::BusinessObject {
//    public:
//     zapis_textu() : BusinessObject("zapis_textu") {
//       initialise({.libraries = {"KRS"}, .goVcMissing = framework::texts::kNoGoVC});
//     }
//     int _write(const db::Value& text) {
//       startCall();
//       bool ok = lInitialized && test_parametru(text) && zapis(text);
//       return finishCall(ok);
//     }
//    private:
//     bool test_parametru(const db::Value& text) {
//       return step([&] {
//         require(text.isText(), "Nebyl předán text");       // a refusal: -2, nothing logged
//         ...                                                // any other error: logged, and
//       });                                                  // "Došlo ke konfliktu:" CR LF CR LF
//     }                                                      // and the writer's text
//     bool zapis(const db::Value& text) {
//       if (!step([&] { ... }, framework::msg("KRS30669"))) return false;
//       return true;
//     }
//   };
//
// A step answers false on a refusal (user error 2071, raised by refuse(),
// require() or refuseWith() after the check set iResult and cErrorMessage),
// which is written nowhere, and on any other error, which the error writer
// records (mode iEM_Write) and whose text, under the step's heading and two
// CR LF, becomes cErrorMessage unless a message is already set. The procedure
// and line of an error that was not raised with a site of its own (errors of
// the data engine, of the library, of the host's functions) are those of the
// step call.
#pragma once

#include <memory>
#include <source_location>
#include <string>
#include <type_traits>
#include <vector>

#include "host/db/value.h"
#include "host/framework/class_lib.h"
#include "host/framework/data_object.h"
#include "host/framework/error_writer.h"
#include "host/framework/kept_data.h"
#include "host/framework/mlt_manager.h"
#include "host/session/errors.h"

namespace host::framework {

// A text of a business object: a fixed text, or the text of a message
// identifier of the host's message library.
class Text {
 public:
  Text() = default;
  Text(const char* fixed) : value_(fixed ? fixed : "") {}
  Text(std::string fixed) : value_(std::move(fixed)) {}
  static Text message(std::string id) {
    Text t(std::move(id));
    t.message_ = true;
    return t;
  }

  bool empty() const { return value_.empty(); }
  bool isMessage() const { return message_; }
  const std::string& value() const { return value_; }
  // The fixed text, or goLn.PS of the identifier (the program's message
  // table when no goLn is installed).
  std::string resolve() const;

 private:
  std::string value_;
  bool message_ = false;
};

// The text of a message identifier: framework::msg("KRS30669").
inline Text msg(std::string id) { return Text::message(std::move(id)); }

// The text of a message identifier now, as Text::resolve does.
std::string messageText(std::string_view id);

namespace texts {
inline constexpr const char* kConflictHeading = "Došlo ke konfliktu:";
inline constexpr const char* kConflict = "Konflikt:";
inline constexpr const char* kNoGoLn = "Není zaveden objekt jazykových knihoven (goLn)";
// The session object's text as the report jobs, the operation info, the
// close hook and the discount dialogs write it...
inline constexpr const char* kNoGoVc = "Není zaveden objekt VornCommu (goVc)";
// ... and as the job-order services write it.
inline constexpr const char* kNoGoVC = "Není zaveden objekt VornCommu (goVC)";
inline constexpr const char* kNoGoEr = "Není zaveden objekt pro správu chybových stavů (goEr)";
// The heading of an error during initialisation.
inline constexpr const char* kInitHeading = "WYR20009";
// The heading of a failed step, made once.
inline const Text& conflictHeading() {
  static const Text heading(kConflictHeading);
  return heading;
}
}  // namespace texts

// The standard checks of an initialisation, in this order: goLn (then the
// message manager is created and loads the libraries), goVC, goEr (then the
// error writer is created). A missing object sets iResult -2 and its text.
struct HostChecks {
  // Whether goLn is tested and the message manager created; the brand data
  // extract editions, the VEACT export and one time-attendance class test
  // only goVC and goEr.
  bool goLn = true;
  std::vector<std::string> libraries = {"KRS"};
  Text goVcMissing = texts::kNoGoVc;   // kNoGoVC, or msg("KRS30647") in the discount engine
  Text goErMissing = texts::kNoGoEr;   // or msg("KRS30648")
  bool errorWriter = true;
};

class BusinessObject : public db::Object {
 public:
  // The class-name table oCL is made here, with the class's name; a class
  // that works without one (it uses the fixed framework names) passes false.
  explicit BusinessObject(std::string className, bool withClassLib = true);
  std::string className() const override { return className_; }

  // State properties of the frame.
  int iResult = 0;
  std::string cErrorMessage;
  bool lInitialized = false;
  std::shared_ptr<krs_class_lib> oCL;
  std::shared_ptr<com_mlt_manager> oMltMan;
  std::shared_ptr<com_zapis_error> oZapisError;

 protected:
  // Runs a step body inside the trap (see the top of this file). The body
  // returns nothing, or a bool: false ends the step with false, as a failure
  // the body has reported itself.
  template <typename Body>
  bool step(Body&& body, const Text& heading = texts::conflictHeading(),
            std::source_location where = std::source_location::current());

  // Runs an initialisation body inside the trap: a refusal ends it with
  // false and nothing more; any other error becomes the heading's text (none:
  // no heading), two CR LF and conflictText, cErrorMessage unless a message
  // is set, and goEr.Handle records it with its dialog suppressed, the
  // handler's lPreskocDialog put back afterwards.
  template <typename Body>
  bool initStep(Body&& body, Text heading = msg(texts::kInitHeading),
                std::source_location where = std::source_location::current());

  // The standard checks, to run inside initStep: they refuse on a missing
  // host object, and create the message manager and the error writer.
  void hostChecks(const HostChecks& checks = {});

  // The whole standard initialisation: initStep over hostChecks; on success
  // lInitialized is true and iResult 0.
  bool initialise(const HostChecks& checks = {}, Text heading = msg(texts::kInitHeading),
                  std::source_location where = std::source_location::current());

  // A failed check: iResult = code, cErrorMessage = text unless a message is
  // set, then the refusal.
  [[noreturn]] void refuseWith(const std::string& text, int code = -2,
                               std::source_location where = std::source_location::current());
  void require(bool condition, const std::string& text, int code = -2,
               std::source_location where = std::source_location::current()) {
    if (!condition) refuseWith(text, code, where);
  }

  // The first message of a call is the one reported.
  void setMessage(const std::string& text) {
    if (cErrorMessage.empty()) cErrorMessage = text;
  }

  // An entry call starts afresh, and ends with 1 when every step succeeded,
  // else with the code a step set during the call, or -1 when none did.
  void startCall() {
    iResult = 0;
    cErrorMessage.clear();
  }
  int finishCall(bool ok) {
    if (ok) iResult = 1;
    else if (iResult >= 0) iResult = -1;
    return iResult;
  }

  // A new data object of the class-name table's class (cls_data); error
  // 1924 when the class gives no data object.
  std::shared_ptr<com_data> newDataObject();
  // A data object of that class with these tables registered: a kept one
  // taken back when there is one (kept_data.h), else a new one. Give it back
  // with giveBackTableSet.
  std::shared_ptr<com_data> tableSetDataObject(const TableSet& tables);
  // Opens the tables a data object registered; on failure its message, else
  // `fallback`, becomes the first message and the answer is false.
  bool openDataTables(DataObject& data, const std::string& fallback);

  // This object as the error writer and goEr see it (a reference that does
  // not own it: they only read its class).
  db::ObjectPtr self() { return db::ObjectPtr(db::ObjectPtr(), this); }
  // The framework library of the class-name table (fixed names without one).
  std::string frameworkLibrary() const;

 private:
  void stepFailed(std::exception_ptr error, const Text& heading, const std::source_location& where);
  void initFailed(std::exception_ptr error, const Text& heading, const std::source_location& where);

  std::string className_;
  // The tables of the table sets it takes stay open while it lives.
  std::unique_ptr<KeptTablesOpen> keptOpen_;
};

template <typename Body>
bool BusinessObject::step(Body&& body, const Text& heading, std::source_location where) {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<Body>, bool>) {
      return body();
    } else {
      body();
      return true;
    }
  } catch (...) {
    stepFailed(std::current_exception(), heading, where);
    return false;
  }
}

template <typename Body>
bool BusinessObject::initStep(Body&& body, Text heading, std::source_location where) {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<Body>, bool>) {
      return body();
    } else {
      body();
      return true;
    }
  } catch (...) {
    initFailed(std::current_exception(), heading, where);
    return false;
  }
}

}  // namespace host::framework
