/*
 * Answers from compile-time choices alone: the version macro, without which the build stops, and
 * the _WIN32 branch that picks the platform's names.
 */
#include "app/version.h"

#ifndef BRINDLE_VERSION
#error "BRINDLE_VERSION comes from CMake's project version"
#endif

namespace app {

std::string_view version() { return BRINDLE_VERSION; }

#ifdef _WIN32
std::string_view platformName() { return "wpd"; }
std::string_view buildKind() { return "Windows WPD"; }
#else
std::string_view platformName() { return "simulated"; }
std::string_view buildKind() { return "simulated platform"; }
#endif

}  // namespace app
