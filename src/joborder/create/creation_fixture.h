// Test fixture of job-order creation: the host of the job-order services
// with the discount engine, time attendance and creation registered, the
// session user, VAT rates, the workshop settings, a numbering series, a
// variant "SP" of series 1, a person 1001 with a vehicle 6001 and a firm
// 1002; helpers for further variants, customers and vehicles, and stand-ins
// of a numbering object and of the engine's apply. The discount chooser is
// the real one, answered through the headless UI.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discount/engine/zak_slevy.h"
#include "host/schema/customers.h"
#include "host/schema/discount.h"
#include "host/schema/joborders.h"
#include "host/schema/session_tables.h"
#include "host/schema/vehicles.h"
#include "host/session/numbering.h"
#include "joborder/create/zak_tvorba.h"
#include "joborder/frame/service_fixture.h"
#include "timeattendance/custimepro.h"

namespace joborder::testing {

// A numbering object that answers what the test queues (then as the host's).
class ScriptedNumbering : public host::DocumentNumbering {
 public:
  struct Answer {
    db::Value result;  // what NoveCislo answers
    db::Value number;  // cCisloDokladu
  };
  using DocumentNumbering::DocumentNumbering;
  std::deque<Answer> answers;
  std::function<bool()> store;  // UlozCisla; the host's when empty
  int draws = 0;

  db::Value NoveCislo(const db::Value& series, const db::Value& mode, const db::Value& unused,
                      db::Value& result) override {
    ++draws;
    if (answers.empty()) return DocumentNumbering::NoveCislo(series, mode, unused, result);
    auto a = answers.front();
    answers.pop_front();
    auto bag = db::Bag::make();
    bag->set("cCisloDokladu", a.number);
    result = db::Value(bag);
    return a.result;
  }
  bool UlozCisla() override { return store ? store() : DocumentNumbering::UlozCisla(); }
};

// The engine with its real search and an apply that the test scripts: it
// records each call and, after a successful search since the last apply (as
// the engine wants), answers `result` with `message`.
class ScriptedEngine : public discount::zak_slevy {
 public:
  struct Call {
    std::string czak;
    std::int64_t source = 0;
    int txnLevel = 0;        // the transaction level of the caller's data session at the call
    bool headerStored = false;  // the header is in the table (committed in that transaction)
  };
  struct Script {
    int result = 1;
    std::string message;
    std::optional<int> stored;  // what _zak_ulozit_slevu answers; none: the apply's result
    std::vector<Call> calls;
  };
  explicit ScriptedEngine(std::shared_ptr<Script> s) : script_(std::move(s)) {}
  int _zak_uplatnit_slevu(const db::Value& tcCzak, const db::Value&) override;
  int _zak_ulozit_slevu(const db::Value&) override { return script_->stored.value_or(iResult); }

 private:
  std::shared_ptr<Script> script_;
};

class CreationFixture : public ServiceFixture {
 protected:
  void registerClasses(host::ClassRegistry& r) override;
  void SetUp() override;

  std::shared_ptr<zak_tvorba> creation(const db::Value& flags = {}) { return std::make_shared<zak_tvorba>(flags); }

  // A variant of order type 1, brand 63, series 1, that needs a vehicle.
  void variant(const std::string& code, Row fields = {});
  // A person with a main contact (id + 1000) and an address (id + 2000).
  void person(std::int64_t id, const std::string& surname, const std::string& first, Row fields = {},
              const std::string& title1 = "", const std::string& title2 = "");
  void firm(std::int64_t id, const std::string& name, Row fields = {});
  void vehicle(std::int64_t id, std::int64_t holder, Row fields = {});
  void series(std::int64_t id, std::int64_t last);
  // A contract of the customer (code C<id>, valid to the end of the year)
  // with a material row for every model and variant: the search finds the
  // contract entitlement.
  void contractFor(std::int64_t customer, std::int64_t contractId, Row contractFields = {});
  // A stored header (as an earlier job order).
  void header(const std::string& czak, Row fields = {});
  db::Value stored(std::string_view path, const std::string& czak, std::string_view field) {
    return storedValue(path, "czak", db::Value(czak), field);
  }
  int storedHeaders() { return storedCount(host::schema::kAozak); }
  // Everything that a discarded job order could leave pending, by alias.
  int pendingOfCreation() {
    return pending("AOZAK") + pending("ASKUPINY") + pending("AOTEXT") + pending("SYSTZAK") + pending("TPRO_ZAK");
  }
  // The numbering objects that the session hands out from now on.
  std::shared_ptr<ScriptedNumbering> scriptNumbering();

  std::shared_ptr<ScriptedEngine::Script> engineScript = std::make_shared<ScriptedEngine::Script>();
  std::shared_ptr<ScriptedNumbering> numbering;
};

}  // namespace joborder::testing
