// The demo dealership's workshop-planner bookings and what the PRISM
// bookings and consent feed needs beside them: a consent withdrawn after it
// was given, and the feed's settings files with nothing filled in.
#pragma once

#include <string>
#include <vector>

#include "app/demo_data.h"

namespace app::demo {

// Bookings of both branches around `today` (made, changed and due in the
// last days), and further consent rows.
std::vector<TableRows> bookings(host::db::Date today);

// The settings files of the feed's work folder, relative to the folder 106:
// the upload endpoint (address, user, password) empty, for the user to fill
// in, the source codes and the send window at their defaults.
struct SettingsFile {
  std::string path;
  std::string content;
};
std::vector<SettingsFile> bookingsSettingsFiles();

}  // namespace app::demo
