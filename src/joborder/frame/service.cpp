/*
 * Runs the life of a job-order service: initialise, open the tables, run the steps of an entry
 * call, then commit or discard what they buffered. construct initialises once unless the settings
 * ask for it at every call; entry opens the tables when oData is empty and runs the steps after
 * that. open_data records the aliases of the written tables, which _save and revert look up again
 * in the current data session. iResult links the calls: _save commits after 0 or 1 and discards
 * after any other value.
 */
#include "joborder/frame/service.h"

#include "host/db/deleted_rows.h"
#include "host/framework/class_lib.h"
#include "host/session/host.h"
#include "host/session/vorncommu.h"

namespace joborder {

namespace fw = host::framework;

namespace {

// Cuts the path after the last backslash, slash or colon and then the extension:
// servis\zakazky\aotext.dbf gives aotext.
std::string fileStem(const std::string& path) {
  auto slash = path.find_last_of("\\/:");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = file.find_last_of('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

}  // namespace

std::string texts::earlierWriteFailed(const std::string& word) {
  return "Předchozí zápis " + word +
         " do bufferů neproběhl úspěšně, související změny v datech nelze akceptovat";
}

// The base is built first, so classLib is read before settings is moved into settings_.
JobOrderService::JobOrderService(std::string className, FrameSettings settings)
    : BusinessObject(std::move(className), settings.classLib), settings_(std::move(settings)) {}

// The virtual call reaches this class's revert, as the derived part is already gone. The discard
// comes before oData is released because it needs the tables open. Each part has its own trap: an
// exception must not leave a destructor, and a failed revert must not keep oData from being
// released.
JobOrderService::~JobOrderService() {
  if (settings_.revertOnRelease) {
    try {
      revert();
    } catch (...) {
    }
  }
  try {
    oData.reset();
  } catch (...) {
  }
}

db::DataSession& JobOrderService::session() { return host::host().session(); }

void JobOrderService::construct() {
  if (settings_.init == Initialisation::EveryCall) return;
  inicializace_objektu();
  // Kept because entry repeats this failure at every later call.
  if (!lInitialized) {
    initResult_ = iResult;
    initMessage_ = cErrorMessage;
  }
}

bool JobOrderService::inicializace_objektu() {
  lInitialized = false;
  host::framework::HostChecks checks;
  checks.libraries = settings_.libraries;
  checks.goVcMissing = fw::texts::kNoGoVC;
  const bool ok = initStep([&] {
    hostChecks(checks);
    if (settings_.idAllocator)
      oZzid = fw::createFrameworkObjectAs<fw::zzid>(oCL ? oCL->cls_zzid : fw::names::kZzid, frameworkLibrary(),
                                                    "oZzid");
    frameworkObjects();
  });
  if (!ok) return false;
  // When opening at construction fails, this method still returns true with iResult 0; the failure
  // shows in lInitialized.
  lInitialized = settings_.init == Initialisation::AtConstruction ? open_data() : true;
  iResult = 0;
  return true;
}

bool JobOrderService::open_data() {
  const bool ok = step([&] {
    oData = fw::createFrameworkObjectAs<fw::DataObject>(oCL ? oCL->cls_data : fw::names::kData, frameworkLibrary(),
                                                        "oData");
    auto& engine = *host::host().engine;
    // The list is rebuilt at every opening, otherwise a second attempt would enter the aliases
    // twice.
    written_.clear();
    for (const auto& t : tables()) {
      if (t.optional && !engine.tableExists(t.path)) continue;
      const std::string alias = t.alias.empty() ? fileStem(t.path) : t.alias;
      // A buffering of 0 is passed as an empty value, which leaves the mode as it is found.
      oData->_add_table(db::Value(t.path), db::Value(alias), {}, db::Value(t.tag),
                        t.buffering > 0 ? db::Value(t.buffering) : db::Value());
      if (t.written) written_.push_back(alias);
    }
    if (oData->_open_tables() != 1)
      refuseWith(oData->cErrorMessage.empty() ? std::string(texts::kTablesNotOpened) : oData->cErrorMessage, -1);
  });
  // The next entry call tries again; what the data object opened is closed.
  if (!ok) oData.reset();
  return ok;
}

int JobOrderService::entry(const std::function<bool()>& steps) {
  // An entry mostly reads: its reads between writes share one read transaction.
  db::ReadsHeld reads(session());
  if (settings_.init == Initialisation::EveryCall) {
    startCall();
    if (!inicializace_objektu()) return finishCall(false);
  } else if (!lInitialized) {
    // Tables that failed to open at construction left initResult_ at 0, so that case answers -1
    // with the text saved then.
    iResult = initResult_ < 0 ? initResult_ : -1;
    cErrorMessage = initMessage_;
    return iResult;
  } else {
    startCall();
  }
  // A filled oData means the tables are open, so later calls go straight to the steps.
  const bool ok = (oData || open_data()) && steps();
  return finishCall(ok);
}

// Uses currentHost and tests it because the destructor gets here through revert, possibly without
// a host. Aliases not open in this session are left out.
std::vector<db::WorkArea*> JobOrderService::writtenAreas() const {
  std::vector<db::WorkArea*> areas;
  auto* h = host::currentHost();
  if (!h || !h->engine) return areas;
  auto& ds = h->session();
  for (const auto& alias : written_)
    if (auto* wa = ds.find(alias)) areas.push_back(wa);
  return areas;
}

// A value that is not logical counts as false. A cancelled save leaves iResult at -2, so a
// following _save with true discards as well until an entry call succeeds.
int JobOrderService::_save(const db::Value& tlUlozit) {
  const bool inTransaction = session().txnLevel() > 0;
  const bool save = tlUlozit.type() == db::Type::Logical && tlUlozit.logical();
  auto message = [&](const std::string& text) {
    if (settings_.saveTextReplaces) cErrorMessage = text;
    else setMessage(text);
  };
  if ((iResult == 0 || iResult == 1) && save) {
    // The tables are committed one after another. If the second fails outside a transaction, the
    // first is already stored and revert cannot take it back; all or nothing needs a transaction
    // of the caller.
    for (auto* wa : writtenAreas()) {
      if (wa->tableUpdate(db::Rows::All)) continue;
      iResult = -2;
      message(texts::kTableUpdateFailed + db::upperName(wa->alias()));
      if (!inTransaction) revert();
      return iResult;
    }
    iResult = 1;
    return iResult;
  }
  revert();
  iResult = -2;
  // A true tlUlozit gets here only after a failed call, hence the text about the earlier write.
  message(save ? texts::earlierWriteFailed(settings_.writtenWord) : std::string(texts::kCancelledByCaller));
  return iResult;
}

void JobOrderService::revert() {
  auto* h = host::currentHost();
  if (!h || !h->engine) return;
  // Unless the class asks for Always, rows stay buffered while a transaction is open.
  if (settings_.discard != Discard::Always && session().txnLevel() > 0) return;
  for (auto* wa : writtenAreas()) {
    if (settings_.discard == Discard::BufferedOutsideTransaction && wa->buffering() == db::buffering::kNone) continue;
    wa->tableRevert(db::Rows::All);
  }
}

bool JobOrderService::podporaznacky(const db::Value& tiIDZnacky) const {
  if (!tiIDZnacky.isNumeric()) return false;
  auto* h = host::currentHost();
  if (!h || !h->goVC) return false;
  const double n = tiIDZnacky.number();
  // A fractional code is no brand: 5.5 truncates to 5, differs from it and answers false.
  if (n != static_cast<double>(static_cast<std::int64_t>(n))) return false;
  return h->goVC->brandInstalled(static_cast<int>(n));
}

std::int64_t JobOrderService::newId(std::chrono::milliseconds limit) {
  // Without an allocator of its own the object asks the host for the id, under the same time
  // limit.
  return fw::zzidRetry(limit, [&] { return oZzid ? oZzid->zzid_() : host::zzid(); });
}

}  // namespace joborder
