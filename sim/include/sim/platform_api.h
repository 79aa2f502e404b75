// Everything the simulated platform offers under the Windows names. Built for Windows (the
// COM server DLL), the platform's own code runs on the system's COM, PROPVARIANT and text
// functions instead, so it takes the same declarations as the program's Windows build.
#pragma once

#ifdef _WIN32
#include "wpd/win/windows_platform.h"
#else
#include "sim/win_types.h"
#include "sim/com.h"
#include "sim/wpd_api.h"
#include "sim/setupapi.h"
#endif
