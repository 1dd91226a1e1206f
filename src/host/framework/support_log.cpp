/*
 * Composes one support log row from the call's arguments, the identity held by goVC and the host's
 * clock, stores it and may then show its description. The brand and the description are worked out
 * first, then the insert goes either to the caller's data session or to a temporary one. The order
 * of the last steps matters: insert, mark, box. An exception thrown at any of them leaves the
 * later ones undone.
 */
#include "host/framework/support_log.h"

#include "host/db/db.h"
#include "host/framework/wait.h"
#include "host/platform/winpath.h"
#include "host/schema/framework.h"
#include "host/session/app_object.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace host::framework {

namespace {

constexpr int kBoxTimeoutMs = 5000;
constexpr int kImportBrand = 63;
constexpr int kVeactBrand = 20;
constexpr int kNotAnObject = 1924;

// Does not convert: a number 5 gives an empty text, not "5", and so does null.
std::string textOr(const db::Value& v) { return v.isText() ? v.text() : std::string(); }

std::int64_t brandOf(SupportLogWriter writer, const SupportLogCall& call) {
  switch (writer) {
    case SupportLogWriter::SlovakExtract: return call.brand;
    case SupportLogWriter::Veact: return kVeactBrand;
    case SupportLogWriter::PriceListImport: {
      auto* app = host().goApp.get();
      // A missing application object, a missing oKomunik, an absent property and a value that is
      // not a number all end in kImportBrand. The call's own brand is not looked at here.
      auto komunik = app ? app->oKomunik() : nullptr;
      const db::Value id = komunik ? komunik->getOr("iZnackaID", db::Value()) : db::Value();
      return id.isNumeric() ? id.integer() : kImportBrand;
    }
  }
  // Reached only by a value outside the three enumerators.
  return 0;
}

// The caller's data session holds the support log in a buffered work area
// (where an appended row would wait for the caller's commit) and no
// transaction is open in it (another session could not write meanwhile).
bool heldBuffered(db::DataSession& session) {
  // Comes before the search, so an open transaction keeps the row in the caller's session even
  // when its work area is buffered.
  if (session.txnLevel() > 0) return false;
  // Compared by table name and not by alias, because a caller may have opened the log under any
  // alias or by its full path.
  const std::string name = db::Engine::tableName(schema::kSupportLogTable);
  for (const auto& alias : session.aliases()) {
    const auto& wa = session.area(alias);
    if (!wa.isCursor() && wa.tableName() == name && wa.buffering() != db::buffering::kNone) return true;
  }
  return false;
}

// A data session of the writer's own, released however the insert ends.
class OwnSession {
 public:
  explicit OwnSession(db::Engine& engine) : engine_(engine), id_(engine.createSession()) {}
  ~OwnSession() { engine_.releaseSession(id_); }
  // A copy would release the same session id a second time.
  OwnSession(const OwnSession&) = delete;
  OwnSession& operator=(const OwnSession&) = delete;
  db::DataSession& session() { return engine_.session(id_); }

 private:
  db::Engine& engine_;
  int id_;
};

}  // namespace

const char* supportLogCaption(SupportLogWriter writer) {
  return writer == SupportLogWriter::PriceListImport ? "Nelze importovat" : "Konflikt";
}

std::string supportLogDescription(const SupportLogCall& call) {
  std::string text = textOr(call.text);
  // Without an error the text stays as it is, with no CR LF added.
  if (!call.error) return text;
  const ErrorInfo& e = *call.error;
  // Written even after an empty text, so such a description begins with a line break.
  text += kCrLf;
  text += "E:  " + std::to_string(e.number) + " - " + e.message + kCrLf;
  text += "P:  " + (call.object ? call.object->className() + "." : std::string()) + e.procedure + kCrLf;
  text += "L:  " + std::to_string(e.line) + kCrLf;
  return text;
}

void writeSupportLogRow(SupportLogWriter writer, const SupportLogCall& call, int& logged) {
  auto& h = host();
  // Tested before the reference below is taken, and raised as an error so that the caller's trap
  // can report it.
  if (!h.goVC) raise(kNotAnObject, "GOVC is not an object");
  const auto& vc = *h.goVC;
  const std::int64_t flags = call.flags.isNumeric() ? call.flags.integer() : 0;
  // Composed once, so that the row and the box show the same text.
  const std::string description = supportLogDescription(call);

  auto row = db::Bag::make();
  row->set("p_soubor", writer == SupportLogWriter::PriceListImport ? std::string() : textOr(call.kind));
  row->set("p_znacka", brandOf(writer, call));
  row->set("p_stat", vc.cStatVychozi());
  row->set("p_aplik", vc.apl_id());
  row->set("p_datcas", h.clock->now());
  // A text such as "1" is not a number and is stored as 0, that is, as a failure.
  row->set("p_vysledek", call.result.isNumeric() ? call.result : db::Value(0));
  row->set("p_popis", db::Value::memo(description));
  row->set("p_uzi_id", vc.uzi_id());
  row->set("p_sta_id", vc.sta_id());
  // The import reads the property itself, so that a null name stays null in the row. The other
  // writers use the accessor, which gives a text.
  row->set("p_uzi_jm", writer == SupportLogWriter::PriceListImport ? vc.getOr("uzi_jmeno", db::Value())
                                                                   : db::Value(vc.uzi_jmeno()));
  row->set("p_sta_jm", vc.sta_jmeno());
  row->set("p_jmenos", textOr(call.fileName));
  const std::string table = platform::joinPath(vc.cfn_dataroot(), std::string(schema::kSupportLogTable) + ".dbf");
  if (heldBuffered(h.session())) {
    // Lives until the end of this block, so the session is released before the mark is set, and
    // also when the insert throws.
    OwnSession own(*h.engine);
    own.session().insertInto(table, *row);
  } else {
    h.session().insertInto(table, *row);
  }
  // Set before the box: if showing it throws, the caller still learns that the row is stored.
  logged = 1;

  if (flags & 1)
    messageBox(description, kMbOk | kMbIconExclamation, supportLogCaption(writer), kBoxTimeoutMs);
}

}  // namespace host::framework
