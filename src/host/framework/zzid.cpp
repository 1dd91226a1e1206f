#include "host/framework/zzid.h"

#include "host/framework/kept_data.h"
#include "host/schema/framework.h"
#include "host/schema/schema.h"
#include "host/session/host.h"

namespace host {

std::int64_t zzid() {
  auto* h = currentHost();
  if (!h || !h->engine) return 0;
  // One allocator per engine, kept for the next calls.
  static std::unique_ptr<framework::IdAllocator> cached;
  if (!cached || cached->engine() != h->engine) {
    cached.reset();
    cached = std::make_unique<framework::IdAllocator>(h->engine);
  }
  return cached->next();
}

}  // namespace host

namespace host::framework {

std::int64_t zzidRetry(std::chrono::milliseconds limit, const std::function<std::int64_t()>& ask) {
  const Clock& clock = *host().clock;
  auto start = clock.steady();
  while (true) {
    auto id = ask();
    if (id > 0) return id;
    if (clock.steady() - start >= limit) return 0;
    clock.pause(kZzidRetryPause);
  }
}

std::int64_t zzidRetry(std::chrono::milliseconds limit) { return zzidRetry(limit, [] { return host::zzid(); }); }

// ------------------------------------------------------------- OwnWriter

OwnWriter::OwnWriter(const std::shared_ptr<db::Engine>& engine) : engine_(engine) {}

OwnWriter::~OwnWriter() {
  if (auto e = engine_.lock(); e && session_) {
    try {
      e->releaseSession(session_);
    } catch (...) {
    }
  }
}

void OwnWriter::run(const std::function<void(db::DataSession&)>& fn) {
  auto engine = engine_.lock();
  if (!engine) throw db::Error(db::err::kStorage, "The data engine is gone");
  db::DataSession* ds = &engine->session();
  if (ds->txnLevel() == 0) {
    if (!session_) session_ = engine->createSession();
    ds = &engine->session(session_);
  }
  bool own = ds->txnLevel() < 5;  // at the deepest level the write simply joins
  if (own) ds->begin();
  try {
    fn(*ds);
    if (own) ds->end();
  } catch (...) {
    if (own) {
      try {
        ds->rollback();
      } catch (...) {
      }
    }
    throw;
  }
}

// ----------------------------------------------------------- IdAllocator

std::int64_t IdAllocator::next() {
  static constexpr const char* kAlias = "_zzid_citac";
  std::int64_t id = 0;
  try {
    auto engine = engine_.lock();
    if (!engine) return 0;
    if (!tableThere_ && !engine->tableExists(schema::kZzidTable)) schema::ensure(*engine, schema::kZzidTable);
    tableThere_ = true;
    db::DataSession& ds = engine->session();
    auto& wa = ds.use(schema::kZzidTable, kAlias, {.select = false});
    // While tables are kept open the counter's table waits parked for the next id.
    auto done = [&] {
      if (auto holder = keptTablesHolder().lock()) ds.park(kAlias, *holder);
      else ds.close(kAlias);
    };
    try {
      const bool own = ds.txnLevel() < 5;  // at the deepest level the write simply joins
      if (own) ds.begin();
      try {
        wa.goTop();  // read inside the transaction, which holds the data file's write lock
        // The counter row is locked for the write (and given back as the
        // work area closes or is parked); a counter that another holds is
        // busy: nothing is written, nothing rolled back.
        if (!wa.eof() && !wa.lock()) {
          done();
          if (own) ds.end();
          return 0;
        }
        if (wa.eof()) {
          id = 1;
          wa.appendValues({db::Value(id)});
        } else {
          id = wa.get("zz_posl").integer() + 1;
          wa.replace("zz_posl", db::Value(id));
        }
        done();
        if (own) ds.end();
      } catch (...) {
        if (own) {
          try {
            ds.rollback();
          } catch (...) {
          }
        }
        throw;
      }
    } catch (...) {
      if (ds.used(kAlias)) ds.close(kAlias);
      throw;
    }
  } catch (const db::Error&) {
    tableThere_ = false;
    return 0;  // busy, locked or not writable now: the caller asks again
  }
  return id;
}

// ------------------------------------------------------------------ zzid

namespace {

// The allocator of the engine the last object was made on.
std::shared_ptr<IdAllocator> sharedAllocator(const std::shared_ptr<db::Engine>& engine) {
  static std::shared_ptr<IdAllocator> last;
  if (!last || last->engine() != engine) last = std::make_shared<IdAllocator>(engine);
  return last;
}

}  // namespace

zzid::zzid() : alloc_(sharedAllocator(host().engine)) {}

std::int64_t zzid::zzid_() { return alloc_->next(); }

}  // namespace host::framework
