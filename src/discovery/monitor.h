// The monitor thread's body: owns the WPD device manager and runs the discovery cycle
// (refresh, vendor polls, pause) until asked to stop.
#pragma once

#include <atomic>
#include <chrono>

#include "discovery/registry.h"

namespace discovery {

inline constexpr std::chrono::milliseconds kCyclePause{400};

void monitorLoop(CameraRegistry& registry, std::atomic<bool>& stopRequested);

}  // namespace discovery
