// The workstation and the module file as the host sees them.
#pragma once

#include <string>

namespace host::platform {

// The computer's name: COMPUTERNAME from the environment when set and not
// empty, else the host name of the machine ("" when neither is known).
std::string computerName();

// The version of the module's executable as its version information gives
// it: the project version the build was made with, as `brandmod --version`
// prints it ("0.1.0").
std::string moduleFileVersion();

// The module file's version, four numbers joined by dots ("1.2.0.0"): the
// project version the build was made with, padded with zeros.
std::string moduleVersion();

// A version text padded or cut to four numeric parts ("0.1" -> "0.1.0.0");
// parts that are not numbers count as 0.
std::string fourPartVersion(const std::string& version);

}  // namespace host::platform
