// The bridge's version (one number, set in CMake) and which platform this build serves.
#pragma once

#include <string_view>

namespace app {

// For example "1.1.0".
std::string_view version();
// "simulated" on the native build, "wpd" on the Windows build: the platform member of
// protocol 2's ready line.
std::string_view platformName();
// What --version prints after the version: "simulated platform" or "Windows WPD".
std::string_view buildKind();

}  // namespace app
