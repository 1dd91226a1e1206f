#include "host/ui/temp_cursor.h"

#include <atomic>

#include "host/db/error.h"

namespace host::ui {

db::DataSession* SessionRef::get() const {
  auto engine = engine_.lock();
  if (!engine) return nullptr;
  try {
    return &engine->session(id_);
  } catch (const db::Error&) {
    return nullptr;  // the session was released
  }
}

std::string uniqueSuffix() {
  static std::atomic<unsigned long long> counter{0};
  unsigned long long n = ++counter;
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s(9, '0');
  for (int i = 8; i >= 0 && n > 0; --i, n /= 36) s[static_cast<std::size_t>(i)] = digits[n % 36];
  return "_" + s;
}

TempCursor::TempCursor(std::string prefix, SessionRef session) : session_(std::move(session)) {
  db::DataSession* ds = session_.get();
  do {
    name_ = prefix + uniqueSuffix();
  } while (ds && ds->used(name_));
}

TempCursor::~TempCursor() { close(); }

db::WorkArea* TempCursor::area() const {
  db::DataSession* ds = session_.get();
  return ds ? ds->find(name_) : nullptr;
}

db::WorkArea& TempCursor::create(const db::Layout& layout) {
  db::DataSession* ds = session_.get();
  if (!ds) throw db::Error(db::err::kFunctionArgument, "The data session of cursor " + name_ + " is gone");
  return ds->createCursor(name_, layout);
}

void TempCursor::close() {
  if (db::DataSession* ds = session_.get(); ds && ds->used(name_)) ds->close(name_);
}

}  // namespace host::ui
