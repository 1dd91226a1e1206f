// Files that another program takes from a folder (a pick-up folder, an
// outgoing folder): such a file must appear complete or not at all, and a
// file that is still waiting there is never replaced.
//
//   NewFile out(folder / "XXXX_Customers_20260310091500.csv");  // a hidden file beside it
//   out.write(header);
//   out.write(line);
//   if (!out.commit()) ...        // a file of that name was there: it stays, nothing was written
//
// The content goes to a file of its own beside the target, named "." and the
// target's name, a tag of this process and moment and ".tmp" (a name that no
// mask of the target's kind matches), and takes the target's name only when
// it is complete, by a rename that fails rather than replace a file of that
// name. A writer that is given up (an error, no commit) leaves nothing behind.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/platform/files.h"

namespace host::platform {

// A tag that makes a file name of this process and moment its own
// ("<pid>_<8 hex digits>").
std::string uniqueFileTag();

class NewFile {
 public:
  // Creates the hidden file (the folder must exist). Throws std::runtime_error
  // naming the target when it cannot be created.
  explicit NewFile(std::filesystem::path target);
  // Removes the hidden file unless it took the target's name.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Appends bytes. Throws std::runtime_error naming the target.
  void write(std::string_view bytes);
  // Closes the file and gives it the target's name: false (the hidden file
  // removed) when a file of that name is there. Throws std::runtime_error
  // when the file cannot be completed.
  bool commit();
  // The same, replacing a file of that name (a state file of the writer's
  // own, which only the writer reads).
  void commitReplacing();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& hiddenName() const { return temp_; }

 private:
  [[noreturn]] void fail(const std::string& what, int error);
  void discard();
  void close();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace host::platform
