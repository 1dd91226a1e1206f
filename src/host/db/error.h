// Errors of the host's data engine: a number as the host gives it and a message.
#pragma once

#include <stdexcept>
#include <string>

namespace host::db {

namespace err {
inline constexpr int kFileNotFound = 1;          // file does not exist
inline constexpr int kRecordOutOfRange = 5;      // record is out of range
inline constexpr int kTypeMismatch = 9;          // data type mismatch
inline constexpr int kSyntax = 10;               // syntax error
inline constexpr int kVariableNotFound = 12;     // variable not found
inline constexpr int kAliasNotFound = 13;        // alias not found
inline constexpr int kAliasInUse = 24;           // alias name already in use
inline constexpr int kNumericOverflow = 39;      // numeric overflow, data was lost
inline constexpr int kFunctionArgument = 11;     // function argument value, type or count invalid
inline constexpr int kFieldNotFound = 47;        // no fields found / field not found
inline constexpr int kNoTable = 52;              // no table is open in the current work area
inline constexpr int kTagNotFound = 1683;        // index tag not found
inline constexpr int kFileInUse = 108;           // file in use by another
inline constexpr int kRecordInUse = 109;         // record in use by another
inline constexpr int kReadOnly = 111;            // cannot update the cursor, it is read-only
inline constexpr int kNoOrder = 26;              // table has no index order set
inline constexpr int kNullNotAllowed = 1581;     // field does not accept null values
inline constexpr int kUniqueViolation = 1884;    // uniqueness of index is violated
inline constexpr int kUpdateConflict = 1585;     // update conflict
inline constexpr int kTooManyTransactions = 1549;  // nesting of transactions too deep
inline constexpr int kNoTransaction = 1550;      // no transaction is open
inline constexpr int kBufferingMode = 1545;      // buffering mode not allowed here
inline constexpr int kPropertyNotFound = 1734;   // property is not found
inline constexpr int kCollectionIndex = 2061;    // index or key not found in the collection
inline constexpr int kCollectionKey = 2062;      // key already exists in the collection
inline constexpr int kStorage = 1104;            // error reading or writing the store
inline constexpr int kTableBusy = 3;             // file is in use / store busy beyond the wait
}  // namespace err

class Error : public std::runtime_error {
 public:
  Error(int number, const std::string& message) : std::runtime_error(message), number_(number) {}
  int number() const { return number_; }

 private:
  int number_;
};

}  // namespace host::db
