// Everything the simulated platform offers under the Windows names.
#pragma once

#include "sim/win_types.h"
#include "sim/com.h"
#include "sim/wpd_api.h"
#include "sim/setupapi.h"
