// What the time-attendance writers share: the slots of a labour position, the
// mechanic of an id, the rows of a job order, the host's today and the
// recording of errors with the host's error handler.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/db/db.h"
#include "host/session/errors.h"

namespace timeattendance::detail {

// A mechanic id that the mechanics table does not hold, and one without his
// personal number.
inline constexpr const char* kNoMechanic = "Mechanik s předaným ID v evidenci Movaru neexistuje";
inline constexpr const char* kNoPersonalNumber = "V evidenci Movaru není korektně vyplněno osobní číslo mechanika";

// The three mechanic slots of a position: personal number, date, clocked
// time and share of the charged hours.
struct SlotFields {
  const char* mechanic;
  const char* date;
  const char* time;
  const char* share;
};
inline constexpr std::array<SlotFields, 3> kSlots{{{"bcmech1", "bdatum1", "bskutm1", "bskut1"},
                                                   {"bcmech2", "bdatum2", "bskutm2", "bskut2"},
                                                   {"bcmech3", "bdatum3", "bskutm3", "bskut3"}}};

// The first slot (1 to 3) whose mechanic is the personal number; 0 when none.
int slotOf(const host::db::WorkArea& position, std::int64_t mechanic);
// Whether any of bskutm, bskutm1, bskutm2, bskutm3 is not 0.
bool hasClockedTime(const host::db::WorkArea& position);
// Categories that take no part in spreading clocked time: whole-amount items
// (95, 96) and the small-consumables carrier (97).
bool isWholeAmountCategory(const host::db::WorkArea& position);

// The job-order number as the czak field holds it (eight characters).
std::string orderKey(std::string_view czak);
bool sameOrder(const host::db::Value& czakField, std::string_view czak);
// SEEK of a key that may be a prefix of the tag's keys, whatever the
// session's exact switch (it is put back).
bool seekPrefix(host::db::WorkArea& wa, const std::string& key, std::string_view tag);
// Runs body on each row of the job order in the work area's current order,
// which must be one whose keys start with czak (CZAK, CZAKBPOL).
void forEachOfOrder(host::db::WorkArea& positions, std::string_view czak, const std::function<void()>& body);

// Moves the mechanics table to the first record from the top whose p_id is
// the id; false (at the end of the table) when there is none.
bool findMechanic(host::db::WorkArea& mechanics, const host::db::Value& id);

// A day argument: its date, the empty date when it is null or empty.
host::db::Date dayOf(const host::db::Value& v);
// The workstation's date.
host::db::Date today();

// Records an error with goEr, its dialog suppressed around the call. With
// restore the handler's previous switch is put back, else it is left false.
void recordError(const host::db::ObjectPtr& obj, const host::ErrorInfo& e, bool restore);

// The session flag lNeprovadetChgJrl of goVC (added when missing): true
// tells the host to keep no change journal for the automatic writes.
void journalOff(bool on);

// The workshop setting that switches off the split of charged hours (bit 5
// of z_flags of goApp.oObecneNastaveni).
bool splitSwitchedOff();

}  // namespace timeattendance::detail
