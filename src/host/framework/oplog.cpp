/*
 * Writes and reads operation-log entries. The probe and DO() both pass through logEngine(), so
 * they fail on the same conditions in the same order: switched off, no engine, no table. DO() then
 * appends one row through an OwnWriter, while readOperationLog() skips that gate, reads the engine
 * it is given and answers an empty list when the table is missing.
 */
#include "host/framework/oplog.h"

#include "host/framework/zzid.h"
#include "host/platform/machine.h"
#include "host/schema/framework.h"
#include "host/session/host.h"

namespace host::framework {

namespace {

// A count, not a flag, so that with nested outages the log stays off until the last one ends.
int g_outages = 0;

// The engine whose log takes entries; raises when there is none.
std::shared_ptr<db::Engine> logEngine() {
  if (g_outages > 0) throw db::Error(db::err::kStorage, "The operation log is not available (switched off)");
  auto* h = currentHost();
  if (!h || !h->engine) throw db::Error(db::err::kFileNotFound, "The operation log is not available (no data root)");
  if (!h->engine->tableExists(schema::kOperationLogTable))
    throw db::Error(db::err::kFileNotFound, std::string("The operation log is not available (table ") +
                                                schema::kOperationLogTable + " is missing)");
  return h->engine;
}

}  // namespace

OperationLogOutage::OperationLogOutage() { ++g_outages; }
OperationLogOutage::~OperationLogOutage() { --g_outages; }

void vytvor_LOG(const db::Value& argument) {
  if (!argument.isText() || argument.text() != "TEST")
    throw db::Error(db::err::kFunctionArgument, "vytvor_LOG: only the probe \"TEST\" is offered");
  (void)logEngine();
}

void Ws_log::DO() {
  auto engine = logEngine();
  // Tested after logEngine(), so an unavailable log is reported ahead of a bad id.
  if (id_oper <= 0)
    throw db::Error(db::err::kFunctionArgument, "Ws_log.DO: the operation id " + std::to_string(id_oper) +
                                                    " is not valid");
  // Taken before the writer runs, so the entry carries the time of the call.
  auto now = host().clock->now();
  static constexpr const char* kAlias = "_ws_log_zapis";
  OwnWriter writer(engine);
  writer.run([&](db::DataSession& ds) {
    auto& wa = ds.use(schema::kOperationLogTable, kAlias, {.select = false});
    try {
      auto row = wa.blankBag();
      // Flags are normalised here: a logTabulka of 2 is stored as 1, but a result of 2 is stored
      // as 0, since only 1 counts as success.
      row->set("ol_cas", now)
          .set("id_oper", id_oper)
          .set("logtabulka", logTabulka == 0 ? 0 : 1)
          .set("result", result == 1 ? 1 : 0)
          .set("log", db::Value::memo(logTabulka == 0 ? std::string() : log))
          .set("uzivatel", uzivatel)
          .set("pocitac", platform::computerName());
      wa.append(*row);
    } catch (...) {
      // The alias is closed on the failing path too, so that it does not stay open in the writer's
      // session.
      ds.close(kAlias);
      throw;
    }
    ds.close(kAlias);
  });
}

std::vector<OperationLogEntry> readOperationLog(db::Engine& engine, std::int64_t idOper) {
  std::vector<OperationLogEntry> out;
  if (!engine.tableExists(schema::kOperationLogTable)) return out;
  // A session of its own keeps the caller's work areas and current alias untouched; both ways out
  // must release it.
  int sid = engine.createSession();
  try {
    auto& ds = engine.session(sid);
    auto& wa = ds.use(schema::kOperationLogTable, "oper_log", {.readOnly = true});
    wa.scan([&] {
      // Leaves only the callback for this row; the scan goes on with the next one.
      if (idOper > 0 && wa.get("id_oper").integer() != idOper) return;
      OperationLogEntry e;
      e.id = wa.get("ol_id").integer();
      e.time = wa.get("ol_cas").dateTime();
      e.idOper = wa.get("id_oper").integer();
      e.logTabulka = static_cast<int>(wa.get("logtabulka").integer());
      e.result = static_cast<int>(wa.get("result").integer());
      e.log = wa.get("log").text();
      // Cuts trailing blanks from user and computer; the log text is handed out as read.
      auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
      };
      e.user = trimmed(wa.get("uzivatel").text());
      e.computer = trimmed(wa.get("pocitac").text());
      out.push_back(std::move(e));
    });
  } catch (...) {
    engine.releaseSession(sid);
    throw;
  }
  engine.releaseSession(sid);
  return out;
}

}  // namespace host::framework
