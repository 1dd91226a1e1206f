// Writing files the system makes: all of a text at once, and moves that
// never replace a file.
#pragma once

#include <filesystem>
#include <string_view>

namespace host::platform {

// Writes all the bytes to an open descriptor (retrying short and
// interrupted writes), leaving it open: 0, or the errno of what failed.
int writeFully(int fd, std::string_view bytes);

// The same, and closes the descriptor in either case.
int writeAll(int fd, std::string_view bytes);

// Renames `from` to `to` unless `to` exists: true when moved, false when the
// name is taken (nothing changes then). One step where the file system
// allows it; otherwise a new link, which fails as well on a taken name.
// Throws std::runtime_error (a Czech text naming the file) on any other
// failure.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace host::platform
