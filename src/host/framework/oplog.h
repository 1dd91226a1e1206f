// The host's operation log: one entry per operation run (report jobs, their
// deliveries), stored in the operation-log table with the date and time.
//
//   framework::vytvor_LOG("TEST");          // raises when the log is not available
//   auto e = std::make_shared<framework::Ws_log>();
//   e->id_oper = 3501; e->logTabulka = 1; e->result = 1;
//   e->log = "OK - XML byla odeslána"; e->uzivatel = "novak";
//   e->DO();
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/engine.h"

namespace host::framework {

// The probe program of the operation log. With "TEST" it checks that the log
// can take entries and raises a db::Error (1: the log table is not there,
// 1104: the log is switched off) when it cannot; any other argument is
// refused with error 11.
void vytvor_LOG(const db::Value& argument);

// One operation-log entry (class Ws_log of library frmwww2).
class Ws_log : public db::Object {
 public:
  std::int64_t id_oper = 0;  // operation id
  int logTabulka = 1;        // 1: the detailed entry; 0: only a note that the operation ran (no text kept)
  int result = 0;            // 1 success, 0 failure
  std::string log;           // the text
  std::string uzivatel;      // login name of the user

  // Stores the entry with the workstation's date and time and the computer's
  // name, in a write of its own (it stays when the caller's transaction is
  // rolled back). Raises as vytvor_LOG does when the log is not available,
  // and error 11 for an id_oper that is not above 0.
  void DO();
  std::string className() const override { return "Ws_log"; }
};

// An entry as it was stored.
struct OperationLogEntry {
  std::int64_t id = 0;
  db::DateTime time;
  std::int64_t idOper = 0;
  int logTabulka = 0;
  int result = 0;
  std::string log;
  std::string user;
  std::string computer;
};

// The entries of an engine's operation log in the order they were stored;
// with idOper above 0 only that operation's entries.
std::vector<OperationLogEntry> readOperationLog(db::Engine& engine, std::int64_t idOper = 0);

// While an object of this class lives the operation log counts as not
// available in this process (the probe and DO() raise error 1104).
class OperationLogOutage {
 public:
  OperationLogOutage();
  ~OperationLogOutage();
  OperationLogOutage(const OperationLogOutage&) = delete;
  OperationLogOutage& operator=(const OperationLogOutage&) = delete;
};

}  // namespace host::framework
