// The frame of the job-order services: every class that creates job orders
// or writes their items stands on it. It gives the state properties, the
// initialisation against the host's objects, the tables opened through the
// framework's data object, the chain of steps of an entry method, the
// two-phase write of buffered tables (_save commits, revert discards), the
// release and the installed-brand test.
//
//   class zapis_textu : public joborder::JobOrderService {
//    public:
//     zapis_textu() : JobOrderService("zapis_textu", {.init = joborder::Initialisation::Lazily,
//                                                     .idAllocator = true, .writtenWord = "textu"}) {
//       construct();                                  // the initialisation, after the class's properties
//     }
//     int _write(const db::Value& toText) {
//       return entry([&] { return test_parametru(toText) && zapis(toText); });
//     }
//    private:
//     std::vector<joborder::ServiceTable> tables() const override {
//       return {{.path = "servis\\zakazky\\aotext", .tag = "CZAK", .buffering = 5, .written = true}};
//     }
//     bool test_parametru(const db::Value& t) {
//       return step([&] { require(t.isObject(), "Nebyl předán text"); });   // a refusal: -2, not logged
//     }
//     bool zapis(const db::Value& t) {
//       return step([&] { auto id = newId(std::chrono::seconds(15)); ... });
//     }
//   };
//
//   auto w = std::make_shared<zapis_textu>();
//   w->_write(text);              // the row waits in the buffer of the caller's data session
//   w->_save(db::Value(true));    // 1 committed; -2 when a write failed, the commit failed or .F.
//
// Everything runs in the caller's current data session: buffers belong to
// it, so _save commits and revert discards every pending row of the class's
// written tables there, not only the class's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/db/db.h"
#include "host/framework/data_object.h"
#include "host/framework/step.h"
#include "host/framework/zzid.h"

namespace joborder {

namespace db = host::db;

// When a class initialises: the constructor initialises and opens its
// tables; the constructor initialises and the first entry call opens them;
// or every entry call initialises afresh and the first one opens them.
enum class Initialisation { AtConstruction, Lazily, EveryCall };

// What revert discards: the pending rows of the buffered written tables
// while no transaction is open; the same without testing the buffering; or
// also inside a transaction.
enum class Discard { BufferedOutsideTransaction, OutsideTransaction, Always };

// A table that a class registers with its data object.
struct ServiceTable {
  std::string path{};     // under the data root, as the host writes it
  std::string alias{};    // empty: the file stem
  std::string tag{};      // the order set when the table is open
  int buffering = 0;      // 1 to 5; 0 leaves the mode as it is found
  bool written = false;   // the class writes it: _save commits it, revert discards it
  bool optional = false;  // registered only when the table exists
};

struct FrameSettings {
  Initialisation init = Initialisation::AtConstruction;
  // Message libraries loaded by the message manager.
  std::vector<std::string> libraries = {"KRS"};
  // The class-name table oCL names the framework classes; without it the
  // fixed names of the common library are used.
  bool classLib = true;
  // The unique-id allocator oZzid is created by the initialisation.
  bool idAllocator = false;
  // Releasing the object runs revert() before the data object is released.
  bool revertOnRelease = true;
  Discard discard = Discard::BufferedOutsideTransaction;
  // The class's word for what it writes, in the text of a _save after a
  // failed write ("Předchozí zápis <word> do bufferů ...").
  std::string writtenWord{};
  // The texts of _save replace an earlier message rather than keep it.
  bool saveTextReplaces = true;
};

namespace texts {
inline constexpr const char* kTablesNotOpened = "Nepodařilo se otevřít potřebné datové soubory";
inline constexpr const char* kTableUpdateFailed = "Nepodařilo se provést TABLEUPDATE na tabulce ";
inline constexpr const char* kCancelledByCaller = "Nadřazená procedura předala pokyn ke zrušení změn";
// "Předchozí zápis <word> do bufferů neproběhl úspěšně, ..."
std::string earlierWriteFailed(const std::string& word);
}  // namespace texts

class JobOrderService : public host::framework::BusinessObject {
 public:
  ~JobOrderService() override;

  // State properties of the frame (iResult, cErrorMessage, oZapisError,
  // oMltMan, lInitialized and oCL are the business object's).
  db::ObjectPtr oError;   // a caught error, where the class keeps one
  int iDataSession = 0;   // not used: the services work in the caller's data session
  std::shared_ptr<host::framework::DataObject> oData;
  db::BagPtr oVzk;        // the variant record, where the class reads one
  std::shared_ptr<host::framework::zzid> oZzid;

  // The standard initialisation: true when the host objects are there and
  // the framework objects were made. A missing host object leaves -2 with
  // its text; an error is recorded with the host's error handler (no
  // dialog) under the heading WYR20009.
  bool inicializace_objektu();
  // Registers the class's tables with a new data object and opens them:
  // true when every one is open; otherwise the data object's text, or the
  // frame's when it gave none.
  virtual bool open_data();
  // Commits the pending rows of the written tables, without overriding
  // other users' changes, when the last entry call succeeded (or none was
  // made) and tlUlozit is true; otherwise discards them. 1, or -2 with the
  // text of what failed. A failed commit outside a transaction discards the
  // rows; inside the caller's transaction the caller rolls back and reverts.
  virtual int _save(const db::Value& tlUlozit);
  // Discards the pending rows of the written tables (see Discard).
  virtual void revert();
  // True when the brand code is one of the installation's brand modules.
  bool podporaznacky(const db::Value& tiIDZnacky) const;

  const FrameSettings& settings() const { return settings_; }

 protected:
  JobOrderService(std::string className, FrameSettings settings);

  // Runs the initialisation the settings ask for; the derived constructor
  // calls it after its own properties.
  void construct();
  // The class's tables, in the order they are opened.
  virtual std::vector<ServiceTable> tables() const = 0;
  // The class's further framework objects, made by the initialisation after
  // the error writer (inside its trap).
  virtual void frameworkObjects() {}

  // An entry method: the initialisation (or, for Initialisation::EveryCall,
  // a fresh one), the tables unless oData holds them, then `steps`. Each runs
  // only while the earlier ones succeeded. Answers iResult: 1 when all
  // succeeded, else the code set during this call, or -1 when none was. A
  // class whose initialisation failed answers its code (-2 for a missing
  // host object, else -1) and text at every call.
  int entry(const std::function<bool()>& steps);

  // A new unique id: the allocator is asked again, with its pause, until it
  // answers or `limit` has passed; 0 then.
  std::int64_t newId(std::chrono::milliseconds limit);

  // The caller's current data session.
  static db::DataSession& session();
  // The written tables open in the caller's data session, in their order.
  std::vector<db::WorkArea*> writtenAreas() const;

 private:
  FrameSettings settings_;
  std::vector<std::string> written_;  // aliases of the written tables, as registered
  int initResult_ = 0;                // iResult and text of a failed initialisation
  std::string initMessage_;
};

}  // namespace joborder
