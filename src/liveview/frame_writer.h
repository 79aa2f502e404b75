// The thread that turns live view frames into their lines (and files) off the cameras'
// workers: each camera has one slot for its newest frame; a frame that arrives before the one
// in its slot was taken takes its place, and the older one is dropped (and counted). Its
// lines go to the output as frame lines (events::emitFrame), where again only each camera's
// newest waits for the host: a frame never waits for the host here.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace liveview {

struct FrameLine {
    std::string cameraId;
    std::uint64_t seq = 0;
    std::int64_t frameTime = 0;  // when its read from the camera returned, UTC milliseconds
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> jpeg;
    std::string path;  // empty: the JPEG goes into the line
};

class FrameWriter {
public:
    using CameraKey = std::uint64_t;

    FrameWriter();
    // Writes what is left, then ends the thread.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // The camera's newest frame, to be written when the output is free.
    void post(CameraKey camera, FrameLine frame);
    // The camera's stream has ended: its frame not yet written is dropped (here and in the
    // output), and once no frame of it is being written, how many were dropped in all is
    // returned and forgotten.
    std::uint64_t retire(CameraKey camera);

private:
    struct Slot {
        std::optional<FrameLine> pending;
        std::uint64_t dropped = 0;
    };

    void run();
    static void write(CameraKey camera, const FrameLine& frame);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<CameraKey, Slot> slots_;
    std::optional<CameraKey> writing_;
    CameraKey nextTurn_ = 0;  // the camera whose frame is written next, in turn
    bool stopping_ = false;
    std::thread thread_;
};

// The width and height a JPEG's frame header gives (SOF0 to SOF15 but for DHT, JPG and
// DAC), or nothing when the bytes hold none.
std::optional<std::pair<int, int>> jpegSize(const std::vector<std::uint8_t>& jpeg);

}  // namespace liveview
