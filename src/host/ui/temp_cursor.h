// Cursors that belong to a control: the data session a control works in,
// reached only while its engine lives, and a temporary cursor of an object
// that may live twice at the same time, named by a fixed prefix and a suffix
// unique to the instance, closed when its owner goes.
//
//   ui::TempCursor prace("ccSlevaPrace_3", ui::SessionRef::current(h.engine));
//   auto& wa = prace.create(db::Layout().I("p_id").C("p_popis", 30));   // empty, replacing one left open
//   ... prace.name() is "ccSlevaPrace_3_0000000k1" ...
//   // the cursor is closed with `prace`
#pragma once

#include <memory>
#include <string>

#include "host/db/engine.h"

namespace host::ui {

// A data session by its number, for as long as its engine lives.
class SessionRef {
 public:
  SessionRef() = default;
  SessionRef(const std::shared_ptr<db::Engine>& engine, int sessionId) : engine_(engine), id_(sessionId) {}
  // The engine's current data session.
  static SessionRef current(const std::shared_ptr<db::Engine>& engine) {
    return engine ? SessionRef(engine, engine->currentSessionId()) : SessionRef();
  }
  // Null when the engine or the session is gone.
  db::DataSession* get() const;
  int id() const { return id_; }

 private:
  std::weak_ptr<db::Engine> engine_;
  int id_ = 0;
};

// A suffix that no earlier call of this program gave: "_" and nine letters
// or digits, as the host's SYS(2015) makes them.
std::string uniqueSuffix();

class TempCursor {
 public:
  // The name is drawn now: the prefix and a suffix unique to this instance
  // that no work area of the session uses.
  TempCursor(std::string prefix, SessionRef session);
  ~TempCursor();
  TempCursor(const TempCursor&) = delete;
  TempCursor& operator=(const TempCursor&) = delete;

  const std::string& name() const { return name_; }
  const SessionRef& session() const { return session_; }
  // The cursor's work area; null while it is not open.
  db::WorkArea* area() const;
  // Creates the cursor empty, replacing one left open under the name.
  db::WorkArea& create(const db::Layout& layout);
  void close();

 private:
  std::string name_;
  SessionRef session_;
};

}  // namespace host::ui
