// The one include through which the bridge reaches COM, WPD, SetupAPI, the configuration
// manager and the system's text conversion. The Windows build takes the system headers
// plus our own declarations of what mingw-w64 lacks; every other build takes the simulated
// platform, which declares the same names with the same signatures.
#pragma once

#ifdef _WIN32
#include "wpd/win/windows_platform.h"
#else
#include <sim/platform_api.h>
#endif

#include "wpd/keys.h"
