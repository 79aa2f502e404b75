// No camera waits for another, through the real binary on worlds of slow cameras (protocol
// 2): a long download on one camera holds up neither another camera's trigger nor list, a
// quick camera's capture ends while a slow camera is still busy with its command, and a host
// that stops reading holds up no camera. Order is asserted, not time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/world_bridge.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Json;

// The position of the first line with this event and request id among all the bridge wrote.
std::size_t positionOf(World& world, const std::string& event, const std::string& rid) {
    const std::vector<Line> all = world.bridge().all();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].event() == event && all[i].json.value("id", "") == rid) return i;
    }
    return SIZE_MAX;
}

// Waits for the command_done (or command_rejected) of each request id, in any order.
void waitForEnds(World& world, const std::vector<std::string>& rids, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto ended = [&](const std::string& rid) {
        return positionOf(world, "command_done", rid) != SIZE_MAX ||
               positionOf(world, "command_rejected", rid) != SIZE_MAX;
    };
    for (const std::string& rid : rids) {
        while (!ended(rid)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            ASSERT_TRUE(left > 0ms && world.bridge().next(left)) << "no end of " << rid << "\n"
                                                                 << world.bridge().rawOutput();
        }
    }
}

// A 300 MiB picture read from a camera at 4 ms a call: meanwhile another camera's trigger is
// released and list is answered, both before the download ends; the file is whole.
TEST(CamerasApart, ALongDownloadHoldsUpNeitherAnotherCameraNorList) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},
        {"maker":"nikon","serial":"NK01","call_delay_ms":4,"stream_optimal_transfer_size":262144}]})");
    for (const char* serial : {"CA01", "NK01"}) {
        ASSERT_TRUE(findEvent(world.call(std::string("c-") + serial, "connect", serial), "session_opened"));
    }
    constexpr std::uint64_t kBig = 300ull << 20;
    world.control(R"({"add_object":{"serial":"NK01","bytes":314572800,"object_id":"oBIG"}})");
    // The control line takes effect on its own time: the object is there once it is described.
    bool there = false;
    for (int i = 0; !there && i < 50; ++i) {
        there =
            findEvent(world.call("d" + std::to_string(i), "describe", "NK01", {{"item_id", "oBIG"}}), "object_info");
        if (!there) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(there);

    const fs::path big = world.path("big.jpg");
    world.send("dl", "download", "NK01", {{"item_id", "oBIG"}, {"path", big.string()}});
    // Once the download is under way (its first progress line), the other camera and list.
    ASSERT_TRUE(world.waitFor("NK01", "download_progress", "dl"));
    world.send("tr", "trigger", "CA01");
    world.bridge().send(R"({"id":"ls","command":"list"})");
    waitForEnds(world, {"tr", "ls", "dl"}, 120s);

    const std::size_t downloadEnd = positionOf(world, "command_done", "dl");
    EXPECT_LT(positionOf(world, "shutter_released", "tr"), downloadEnd);
    EXPECT_LT(positionOf(world, "command_done", "tr"), downloadEnd);
    EXPECT_LT(positionOf(world, "command_done", "ls"), downloadEnd);
    EXPECT_EQ(world.linesOf("NK01", "download_finished").size(), 1u);
    EXPECT_EQ(fs::file_size(big), kBig);
}

// A Sony at 150 ms a call in the middle of its shutter sequence (several seconds): a quick
// Canon's capture, sent after it, saves its picture before the Sony's trigger ends.
TEST(CamerasApart, AQuickCaptureEndsWhileASlowCameraIsBusy) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},
        {"maker":"sony","serial":"SY01","call_delay_ms":150}]})");
    for (const char* serial : {"CA01", "SY01"}) {
        ASSERT_TRUE(findEvent(world.call(std::string("c-") + serial, "connect", serial), "session_opened"));
    }
    world.send("slow", "trigger", "SY01");
    world.send("cap", "capture", "CA01", {{"path", world.path("shots").string() + "/"}});
    waitForEnds(world, {"cap", "slow"}, 60s);

    const auto saved = world.linesOf("CA01", "picture_saved");
    ASSERT_EQ(saved.size(), 1u) << world.bridge().rawOutput();
    expectJpeg(saved[0].value("path", ""));
    EXPECT_LT(positionOf(world, "picture_saved", "cap"), positionOf(world, "command_done", "slow"));
}

// The picture in the folder once it is whole (the bridge writes it beside, under a dot name,
// and puts it in place whole), or nothing.
std::optional<fs::path> pictureIn(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!entry.path().filename().string().starts_with(".")) return entry.path();
    }
    return std::nullopt;
}

// A host that reads nothing for 5 s while three cameras stream live view and capture into
// folders: once its pipe is full, the cameras go on all the same, and every picture is on
// disk before the host reads another line; then every line arrives whole, each capture's in
// order and each camera's frames in order.
TEST(CamerasApart, AHostThatReadsNothingHoldsUpNoCamera) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"SY01"},
        {"maker":"nikon","serial":"NK01"}]})");
    const std::vector<std::string> serials = {"CA01", "SY01", "NK01"};
    for (const std::string& serial : serials) {
        ASSERT_TRUE(findEvent(world.call("c-" + serial, "connect", serial), "session_opened"));
        ASSERT_TRUE(findEvent(world.call("lv-" + serial, "live_view_start", serial, {{"fps", 30}}), "command_done"));
    }
    for (const std::string& serial : serials) ASSERT_TRUE(world.waitFor(serial, "live_view_frame"));

    world.bridge().pauseReading();
    const auto paused = std::chrono::steady_clock::now();
    // The frames fill the pipe: from here on a write to standard output waits for the host.
    for (auto deadline = paused + 30s; !world.bridge().outputPipeFull();) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pipe never filled";
        std::this_thread::sleep_for(10ms);
    }
    for (const std::string& serial : serials) {
        world.send("cap-" + serial, "capture", serial, {{"path", world.path("shots-" + serial).string() + "/"}});
    }
    std::map<std::string, fs::path> saved;
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         saved.size() < serials.size() && std::chrono::steady_clock::now() < deadline;) {
        for (const std::string& serial : serials) {
            if (const auto picture = pictureIn(world.path("shots-" + serial))) saved[serial] = *picture;
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(saved.size(), serials.size()) << "the cameras waited for the host";
    // The host's 5 s without reading run out whatever the cameras did meanwhile.
    std::this_thread::sleep_until(paused + 5s);
    world.bridge().resumeReading();

    for (const std::string& serial : serials) {
        SCOPED_TRACE(serial);
        const auto done = world.lineOf("command_done", "cap-" + serial, 60s);
        ASSERT_TRUE(done) << world.bridge().rawOutput().substr(0, 2000);
        const std::vector<Json> pictures = world.linesOf(serial, "picture_saved");
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(fs::path(pictures[0].value("path", "")), saved[serial]);
        expectJpeg(saved[serial]);
    }
    std::map<std::string, std::vector<std::string>> capture;  // each capture's lines, by event
    std::map<std::string, std::uint64_t> lastSeq;
    for (const Line& line : world.bridge().all()) {
        ASSERT_TRUE(line.isObject()) << line.wire.substr(0, 200);
        const std::string id = line.json.value("id", "");
        if (id.starts_with("cap-")) capture[id].push_back(line.event());
        if (line.event() == "live_view_frame") {
            const std::string camera = line.json.value("camera_id", "");
            EXPECT_GT(line.json.value("seq", 0ull), lastSeq[camera]);
            lastSeq[camera] = line.json.value("seq", 0ull);
        }
    }
    for (const std::string& serial : serials) {
        const std::vector<std::string>& events = capture["cap-" + serial];
        const auto at = [&](const char* event) {
            return std::find(events.begin(), events.end(), event) - events.begin();
        };
        ASSERT_FALSE(events.empty());
        EXPECT_LT(at("shutter_released"), at("picture_saved")) << serial;
        EXPECT_EQ(events.back(), "command_done") << serial;
        EXPECT_EQ(std::count(events.begin(), events.end(), "picture_saved"), 1) << serial;
    }
}

}  // namespace
}  // namespace e2e
