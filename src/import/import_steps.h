// What the sources of the import share among themselves.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/db/engine.h"
#include "host/db/hostfn.h"
#include "host/platform/winpath.h"
#include "import/import_063_krs.h"

namespace importer {

// The file name that the rows of the price lists carry.
inline constexpr const char* kLogFileName = "BH_FR50CZ_MASTER.TXT";
// The heading of a list's failure row, before the list's name.
inline constexpr const char* kListFailed = "Konflikt při importu ceníku ND a seznamu náhrad. Soubor ceníku: ";

// A folder of the host ("Import\\063") under a local base, its existing parts
// matched without regard to case.
inline std::filesystem::path underFolder(const std::string& base, std::string_view folder) {
  auto p = host::platform::resolveForWrite(folder, base);
  return p ? *p : std::filesystem::path(base) / std::string(folder);
}

// A folder's path as the rows name it, with its closing separator.
std::string withSeparator(const std::filesystem::path& folder);
// The key of a warehouse in oSklady: its id right-aligned in ten characters.
std::string warehouseKey(std::int64_t id);
// The regular file of a folder whose name is `name` in any letters (the name
// as written first, else the first by name); nullopt when there is none.
std::optional<std::filesystem::path> findFileIgnoringCase(const std::filesystem::path& folder, std::string_view name);

// While it lives, the data session hides deleted rows and compares text keys
// by the seek rule (SET DELETED ON, SET EXACT OFF); the switches come back
// after.
class SessionSwitches {
 public:
  explicit SessionSwitches(host::db::DataSession& ds) : ds_(ds), deleted_(ds.deletedHidden()), exact_(ds.exact()) {
    ds_.setDeletedHidden(true);
    ds_.setExact(false);
  }
  ~SessionSwitches() {
    ds_.setDeletedHidden(deleted_);
    ds_.setExact(exact_);
  }
  SessionSwitches(const SessionSwitches&) = delete;
  SessionSwitches& operator=(const SessionSwitches&) = delete;

 private:
  host::db::DataSession& ds_;
  bool deleted_;
  bool exact_;
};

// The fields of a price-list item that the import writes, in this order.
enum ItemField {
  kSjkpov, kSnazev, kSrabsk, kMinobmn, kSvaha, kSocena, kSprocena, kScena, kSgcena, kSsena,
  kZnacId, kTypdph, kSdan, kSjedno, kSmarkkod, kSnahrada, kItemFields
};
inline constexpr const char* kItemFieldNames[kItemFields] = {
    "sjkpov", "snazev", "srabsk", "minobmn", "svaha", "socena", "sprocena", "scena", "sgcena", "ssena",
    "znac_id", "typdph", "sdan", "sjedno", "smarkkod", "snahrada"};

// The waiting file as every list of a run receives it.
struct import_063_krs::Prepared {
  std::filesystem::path archive;  // the copy the run reads
  std::int64_t recordCount = 0;   // item records read, the header not counted
  std::string coefficient;        // the exchange-rate coefficient, as the rows show it
  // The file's records, and the prices of each readable one in hundredths.
  std::vector<MasterRecord> records;
  struct Item {
    std::size_t record;  // its last record
    std::int64_t retail, purchase, second;
    const std::string& part(const Prepared& p) const { return p.records[record].partNumber; }
  };
  // One item per part number, where it was first met, with its last record's values.
  std::vector<Item> items;
  // The part number of every record and its item; kUnread for a part whose
  // records cannot be read: such an item is neither written nor deleted.
  static constexpr std::size_t kUnread = static_cast<std::size_t>(-1);
  std::unordered_map<std::string, std::size_t> byPart;
  std::array<host::db::Value, 4> vatRates;  // by VAT type 1..3
  // The value of an item's field (not snahrada, which each list sets).
  host::db::Value value(const Item& item, int field) const;
  // Supersessions (part, superseding part as written) of the readable
  // records, each once, in file order; and the pairs of every record, which
  // stay in the supersession table (the superseding part without its
  // trailing blanks).
  std::vector<std::pair<std::string, std::string>> newPairs;
  std::set<std::pair<std::string, std::string>> filePairs;
  // "řádek N: why" of each record that cannot be read.
  std::vector<std::string> unreadable;
};

// Runs a step and answers, in `own`, the text of its own failure, while the
// first message of the run stays in `message` (the object's cErrorMessage).
template <typename Step>
bool ownFailure(std::string& message, Step&& step, std::string& own) {
  std::string first = std::move(message);
  message.clear();
  const bool ok = step();
  own = message;
  if (!first.empty()) message = std::move(first);
  return ok;
}

}  // namespace importer
