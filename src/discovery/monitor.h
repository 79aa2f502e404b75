// The monitor thread's body: owns the WPD device manager and runs the discovery cycle
// (refresh, polls, pause) until asked to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "camera/camera_list.h"

namespace discovery {

inline constexpr std::chrono::milliseconds kCyclePause{400};

// firstCycleDone is called once: when the first cycle has written its lines (before its
// pause), or when the loop ends without a cycle (no device manager: after the fatal line).
void monitorLoop(camera::CameraList& cameras, std::atomic<bool>& stopRequested,
                 std::function<void()> firstCycleDone = {});

}  // namespace discovery
