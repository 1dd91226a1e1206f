// The host application as the module sees it: its global objects goVC, goLn,
// goEr, goApp and goap, the data engine, the UI, the class registry and the
// clock. Each global object may be missing (a null pointer), as the host may
// not have created it; business objects test them when they initialise.
//
// Tests make a fresh Host per test and install it with HostScope; brandmod
// makes one from the settings file of its data root.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "host/db/engine.h"

namespace host {

class VornCommu;       // goVC, the session object
class MessageLibrary;  // goLn
class ErrorHandler;    // goEr
class AppObject;       // goApp
class VatDefaults;     // goap
class ClassRegistry;   // classes of the module and of the maker's framework
namespace ui {
class Ui;
}

// Wall time and waiting. Tests replace it to move time on without sleeping.
class Clock {
 public:
  virtual ~Clock() = default;
  // The workstation's local date and time.
  virtual db::DateTime now() const;
  // The same reading to the millisecond: milliseconds since 1970-01-01
  // 00:00:00 local time (the second part is now()'s).
  virtual std::int64_t nowMilliseconds() const;
  // A monotonic reading for time limits (retry loops).
  virtual std::chrono::steady_clock::time_point steady() const { return std::chrono::steady_clock::now(); }
  // A short pause between tries of a retry loop.
  virtual void pause(std::chrono::milliseconds d) const;
};

// A clock that stands still until a test moves it; pause() moves it.
class ManualClock : public Clock {
 public:
  explicit ManualClock(db::DateTime start) : now_(start) {}
  db::DateTime now() const override { return now_ + static_cast<std::int64_t>(elapsed_.count() / 1000); }
  std::int64_t nowMilliseconds() const override { return now_.seconds() * 1000 + elapsed_.count(); }
  std::chrono::steady_clock::time_point steady() const override {
    return std::chrono::steady_clock::time_point(elapsed_);
  }
  void pause(std::chrono::milliseconds d) const override { elapsed_ += d; }
  void advance(std::chrono::milliseconds d) { elapsed_ += d; }
  void set(db::DateTime t) {
    now_ = t;
    elapsed_ = {};
  }

 private:
  db::DateTime now_;
  mutable std::chrono::milliseconds elapsed_{0};
};

struct Host {
  std::shared_ptr<db::Engine> engine;
  std::shared_ptr<VornCommu> goVC;
  std::shared_ptr<MessageLibrary> goLn;
  std::shared_ptr<ErrorHandler> goEr;
  std::shared_ptr<AppObject> goApp;
  std::shared_ptr<VatDefaults> goap;
  std::shared_ptr<ui::Ui> ui;
  std::shared_ptr<ClassRegistry> classes;
  std::shared_ptr<Clock> clock = std::make_shared<Clock>();

  // The current data session of the engine.
  db::DataSession& session() const { return engine->session(); }
  int dataSessionId() const { return engine->currentSessionId(); }
};

// The installed host; null when none is installed.
Host* currentHost();
// The installed host; throws std::logic_error when none is installed.
Host& host();

// Installs a host for its lifetime and puts the previous one back.
class HostScope {
 public:
  explicit HostScope(Host& h);
  ~HostScope();
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;

 private:
  Host* previous_;
};

}  // namespace host
