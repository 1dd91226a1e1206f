// The ID allocator: new unique positive record ids from the host's counter
// table, one counter for the whole data root, safe between data sessions and
// processes. An allocator answers 0 when it cannot give an id at the moment
// (the counter is in use by another, the data file is busy); callers ask
// again through zzidRetry() up to their time limit.
//
//   auto id = framework::zzidRetry(std::chrono::seconds(15));   // host function zzid()
//   if (id == 0) fail("... nepodařilo přidělit jedinečné ID");
//
//   auto alloc = std::make_shared<framework::zzid>();             // the framework's class
//   auto id2 = framework::zzidRetry(std::chrono::seconds(30), [&] { return alloc->zzid_(); });
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/db/engine.h"

namespace host {

// The host function zzid(): a new unique id of the installed host's data
// root, or 0 when none can be given now (also when no host is installed).
std::int64_t zzid();

}  // namespace host

namespace host::framework {

// How long zzidRetry waits between two tries.
inline constexpr std::chrono::milliseconds kZzidRetryPause{20};

// Asks while the answer is 0 and less than `limit` has passed since the first
// try, pausing briefly between tries through the host's clock. Answers the
// first id above 0, or 0 when the limit passed.
std::int64_t zzidRetry(std::chrono::milliseconds limit, const std::function<std::int64_t()>& ask);
std::int64_t zzidRetry(std::chrono::milliseconds limit);  // asks host::zzid()

// A short write of the framework's own rows that lasts whatever the caller's
// transaction does: it runs in a data session of its own, in a transaction
// of its own. While the caller's current data session holds a transaction
// (and with it the data file's write lock, which no other connection can get
// before it ends) the write joins that transaction instead, as a nested one.
class OwnWriter {
 public:
  explicit OwnWriter(const std::shared_ptr<db::Engine>& engine);
  ~OwnWriter();
  OwnWriter(const OwnWriter&) = delete;
  OwnWriter& operator=(const OwnWriter&) = delete;

  // Runs fn inside the transaction; an error rolls it back and passes through.
  void run(const std::function<void(db::DataSession&)>& fn);
  std::shared_ptr<db::Engine> engine() const { return engine_.lock(); }

 private:
  std::weak_ptr<db::Engine> engine_;
  int session_ = 0;  // the private data session, made when first needed
};

// The allocator of one engine. It counts in the caller's current data
// session: outside a transaction in a transaction of its own, which commits
// only the counter (the caller's buffered rows stay pending, its locks stay
// held), inside one as a nested one. Its commit is thus no other
// connection's write to the caller's session, which would make that session
// read the table catalog again at its next openings.
class IdAllocator {
 public:
  explicit IdAllocator(const std::shared_ptr<db::Engine>& engine) : engine_(engine) {}
  // A new id, or 0 when none can be given now.
  std::int64_t next();
  std::shared_ptr<db::Engine> engine() const { return engine_.lock(); }

 private:
  std::weak_ptr<db::Engine> engine_;
  bool tableThere_ = false;  // the counter table was found; looked for again after a failure
};

// The framework's ID allocator class `zzid` (libraries _krs_tools and
// _com__krs_tools); its method zzid() is zzid_() here.
// The objects of one engine share one allocator, so that a new object costs
// no connection of its own to the data file.
class zzid : public db::Object {
 public:
  zzid();  // on the installed host's engine
  std::int64_t zzid_();
  std::string className() const override { return "zzid"; }

 private:
  std::shared_ptr<IdAllocator> alloc_;
};

}  // namespace host::framework
