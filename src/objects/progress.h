// download_progress lines while a download runs. Protocol 1: at the interval of
// --progress-ms, none without it (then the one line after the copy is all there is).
// Protocol 2: one with done 0 as the transfer starts, then at that interval, about every
// 250 ms without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace objects {

class RunningProgress {
public:
    RunningProgress(std::string_view cameraId, std::string_view item);

    // Whether lines are written at all; when not, nothing else here does anything.
    bool enabled() const { return interval_.count() > 0; }
    // The transfer starts; total is the size the camera announced, 0 = not known.
    void start(std::uint64_t total);
    // The bytes written so far: a line when the interval has passed since the start or the
    // last line, as long as done is below a known total.
    void advance(std::uint64_t done);

private:
    std::string cameraId_;
    std::string item_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point next_;
    std::uint64_t total_ = 0;
};

}  // namespace objects
