// What the sources of job-order creation share: the trap of its steps, the
// aliases of its tables and the readers of property bags.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "host/db/db.h"
#include "host/session/class_registry.h"
#include "joborder/create/zak_tvorba.h"

namespace joborder {

namespace alias {
inline constexpr const char* kAozak = "AOZAK";
inline constexpr const char* kArchive = "_AOZAK";
inline constexpr const char* kVzk = "VZK";
inline constexpr const char* kRestrictions = "ZAKAZKY_RESTRIKCE";
inline constexpr const char* kValues = "ZAK_VALUES";
inline constexpr const char* kGroups = "ASKUPINY";
inline constexpr const char* kTexts = "AOTEXT";
inline constexpr const char* kJournal = "SYSTZAK";
inline constexpr const char* kSettings = "ZAKAZKY";
inline constexpr const char* kTimeAttendance = "TPRO_ZAK";
}  // namespace alias

// The header table is held in pessimistic table buffering: the rows a job
// order changes are locked when they start to change, as in row buffering,
// but nothing is stored when the pointer moves to another row.
inline constexpr int kHeaderBuffering = db::buffering::kTablePessimistic;

// A member of a bag (a customer card applies a contact or address chosen
// through its own interface); null when missing.
db::Value member(const db::BagPtr& bag, std::string_view name);
std::int64_t integerMember(const db::BagPtr& bag, std::string_view name);
std::string textMember(const db::BagPtr& bag, std::string_view name);  // right-trimmed
void setMember(const db::BagPtr& bag, std::string_view name, db::Value v);

template <typename Body>
bool zak_tvorba::krok(Body&& body, std::source_location where) {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<Body>, bool>) {
      return body();
    } else {
      body();
      return true;
    }
  } catch (...) {
    auto e = host::caught(std::current_exception(), where);
    if (!host::isRefusal(e) && !error_) error_ = e;
    return false;
  }
}

}  // namespace joborder
