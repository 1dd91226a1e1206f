#include "host/session/host.h"

#include <ctime>
#include <stdexcept>
#include <thread>

namespace host {

namespace {
Host* g_current = nullptr;
}

db::DateTime Clock::now() const {
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  return db::DateTime::of(db::Date::ymd(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday), lt.tm_hour, lt.tm_min,
                          lt.tm_sec);
}

std::int64_t Clock::nowMilliseconds() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  const auto local = db::DateTime::of(db::Date::ymd(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday), lt.tm_hour,
                                      lt.tm_min, lt.tm_sec);
  return local.seconds() * 1000 + ts.tv_nsec / 1000000;
}

void Clock::pause(std::chrono::milliseconds d) const { std::this_thread::sleep_for(d); }

Host* currentHost() { return g_current; }

Host& host() {
  if (!g_current) throw std::logic_error("no host is installed");
  return *g_current;
}

HostScope::HostScope(Host& h) : previous_(g_current) { g_current = &h; }
HostScope::~HostScope() { g_current = previous_; }

}  // namespace host
