// Live view through the real binary (protocol 2): frames from every maker's virtual camera
// with seq rising, each a whole JPEG of the size the line states; a capture during live view
// and frames going on after it; the stop, after which no frame comes; frames written to a
// file that is a whole JPEG whenever it is read; a streaming camera unplugged; three streams
// that go on while a fourth camera downloads 300 MiB; the host's rate kept; a failed fetch
// that ends nothing. What arrives and in what order is asserted, not how fast.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/world_bridge.h"
#include "support/files.h"
#include "support/jpeg_check.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Json;

std::vector<std::uint8_t> fromBase64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        const std::size_t v = alphabet.find(c);
        if (v == std::string::npos) return {};
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

// The frame lines of the camera so far.
std::vector<Json> frames(const World& world, const std::string& serial) {
    return world.linesOf(serial, "live_view_frame");
}

// Waits until the camera has `n` frames in all.
bool waitForFrames(World& world, const std::string& serial, std::size_t n) {
    return world.waitForCount(serial, "live_view_frame", n, 30s);
}

// Every frame is a whole JPEG of the size its line states, and seq rises (a frame the host
// was too slow for is dropped, so it may skip).
void expectWholeFramesInOrder(const std::vector<Json>& lines) {
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(lines[i].value("seq", 0ull), last);
        last = lines[i].value("seq", 0ull);
        const auto image = testing_support::decodeJpeg(fromBase64(lines[i].value("jpeg", "")));
        ASSERT_TRUE(image) << "not a whole JPEG";
        EXPECT_EQ(image->width, lines[i].value("width", 0));
        EXPECT_EQ(image->height, lines[i].value("height", 0));
        EXPECT_FALSE(lines[i].contains("id")) << "frames come from the camera, not from a command";
    }
}

// On the Canon, the Sony and the Nikons (a Z body and a DSLR, each with its own frame
// operation and header): frames with seq rising, a capture during live view that saves its
// picture while frames go on, then the stop and no frame after it. The generic camera has no
// live view.
TEST(LiveView, EveryMakerStreamsShootsWhileStreamingAndStops) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"SY01"},
        {"maker":"nikon","serial":"NK01"},{"maker":"nikon","serial":"NK02","live_view_header":384},
        {"maker":"generic","serial":"GN01"}]})");
    for (const char* serial : {"CA01", "SY01", "NK01", "NK02"}) {
        SCOPED_TRACE(serial);
        const std::string s = serial;
        ASSERT_TRUE(findEvent(world.call("c-" + s, "connect", s), "session_opened"));
        const std::vector<Line> started = world.call("lv-" + s, "live_view_start", s, {{"fps", 20}});
        ASSERT_TRUE(findEvent(started, "command_done")) << world.bridge().rawOutput();
        ASSERT_TRUE(waitForFrames(world, s, 5));

        const std::vector<Line> captured =
            world.call("cap-" + s, "capture", s, {{"path", world.path("shots-" + s).string() + "/"}}, 30s);
        const Line* saved = findEvent(captured, "picture_saved");
        ASSERT_TRUE(saved) << world.bridge().rawOutput();
        expectJpeg(saved->json.value("path", ""));
        const std::size_t atCapture = frames(world, s).size();
        ASSERT_TRUE(waitForFrames(world, s, atCapture + 3)) << "frames went on after the picture";

        const std::vector<Line> stopped = world.call("stop-" + s, "live_view_stop", s);
        const Line* end = findEvent(stopped, "live_view_stopped");
        ASSERT_TRUE(end);
        EXPECT_EQ(end->json.value("reason", ""), "host");
        const std::size_t atStop = frames(world, s).size();
        expectWholeFramesInOrder(frames(world, s));
        // A later command's end: by then a frame after the stop would have been written.
        ASSERT_TRUE(findEvent(world.call("l-" + s, "list", s), "command_done"));
        EXPECT_EQ(frames(world, s).size(), atStop) << "a frame after live_view_stopped";
        const std::vector<Line> all = world.bridge().all();
        bool afterStop = false;
        for (const Line& l : all) {
            ASSERT_TRUE(l.isObject()) << l.raw.substr(0, 200);
            if (l.event() == "live_view_stopped" && l.json.value("camera_id", "") == world.id(s)) afterStop = true;
            if (afterStop) {
                EXPECT_FALSE(l.event() == "live_view_frame" && l.json.value("camera_id", "") == world.id(s));
            }
        }
    }
    ASSERT_TRUE(findEvent(world.call("c-GN01", "connect", "GN01"), "session_opened"));
    const std::vector<Line> generic = world.call("lv-GN01", "live_view_start", "GN01");
    const Line* rejected = findEvent(generic, "command_rejected");
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->json.value("reason", ""), "not_supported");
}

// With a path, each frame is written there, and the file read again and again while frames
// arrive is a whole JPEG every time.
TEST(LiveView, AFrameFileIsAlwaysOneWholeJpeg) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01","live_view_size":"320x240"}]})");
    ASSERT_TRUE(findEvent(world.call("c", "connect", "CA01"), "session_opened"));
    const fs::path file = world.path("screen.jpg");
    ASSERT_TRUE(
        findEvent(world.call("lv", "live_view_start", "CA01", {{"fps", 30}, {"path", file.string()}}), "command_done"));
    ASSERT_TRUE(waitForFrames(world, "CA01", 1));
    int reads = 0;
    while (frames(world, "CA01").size() < 40) {
        const auto bytes = testing_support::readFile(file);
        ASSERT_TRUE(bytes);
        const auto image = testing_support::decodeJpeg(*bytes);
        ASSERT_TRUE(image) << "a torn frame file after " << reads << " reads";
        EXPECT_EQ(image->width, 320);
        ++reads;
        world.bridge().next(50ms);
    }
    const Json last = frames(world, "CA01").back();
    EXPECT_EQ(last.value("path", ""), file.string());
    EXPECT_FALSE(last.contains("jpeg"));
    EXPECT_GT(last.value("size", 0), 0);
    EXPECT_GT(reads, 5);
}

// A frame whose file cannot take its place (a folder has its name; on Windows a viewer
// holding the file does the same) is dropped without a line and costs nothing else: another
// camera's frames to a file go on, the camera's next frames to a file that can be written
// come, and nothing is left beside the refused file.
TEST(LiveView, AFrameItsFileRefusesIsDroppedWithoutALine) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"nikon","serial":"NK01"}]})");
    for (const std::string s : {"CA01", "NK01"}) {
        ASSERT_TRUE(findEvent(world.call("c-" + s, "connect", s), "session_opened"));
    }
    const fs::path refused = world.path("refused.jpg");
    fs::create_directories(refused);
    testing_support::writeFile(refused / "inside", {7});
    const fs::path other = world.path("other.jpg");
    ASSERT_TRUE(findEvent(world.call("lv-CA01", "live_view_start", "CA01", {{"fps", 20}, {"path", refused.string()}}),
                          "command_done"));
    ASSERT_TRUE(findEvent(world.call("lv-NK01", "live_view_start", "NK01", {{"fps", 20}, {"path", other.string()}}),
                          "command_done"));
    ASSERT_TRUE(waitForFrames(world, "NK01", 10)) << world.bridge().rawOutput();

    const fs::path screen = world.path("screen.jpg");
    ASSERT_TRUE(findEvent(world.call("lv2-CA01", "live_view_start", "CA01", {{"fps", 20}, {"path", screen.string()}}),
                          "command_done"));
    ASSERT_TRUE(waitForFrames(world, "CA01", 1)) << "no frame came after the refused ones";
    for (const Json& line : frames(world, "CA01")) EXPECT_EQ(line.value("path", ""), screen.string());
    expectJpeg(screen);
    ASSERT_TRUE(findEvent(world.call("stop-CA01", "live_view_stop", "CA01"), "live_view_stopped"));
    ASSERT_TRUE(findEvent(world.call("stop-NK01", "live_view_stop", "NK01"), "live_view_stopped"));

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(refused.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("refused", 0) == 0 || name.rfind(".brindle-", 0) == 0) left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{"refused.jpg"}) << "a frame kept elsewhere, or a staged file left";
    EXPECT_EQ(std::distance(fs::directory_iterator(refused), fs::directory_iterator()), 1);
}

// A streaming camera unplugged: its live view ends with the reason unplugged.
TEST(LiveView, AnUnpluggedCameraEndsItsLiveView) {
    World world(R"({"cameras":[{"maker":"nikon","serial":"NK01"}]})");
    ASSERT_TRUE(findEvent(world.call("c", "connect", "NK01"), "session_opened"));
    ASSERT_TRUE(findEvent(world.call("lv", "live_view_start", "NK01"), "command_done"));
    ASSERT_TRUE(waitForFrames(world, "NK01", 2));
    world.control(R"({"unplug":"NK01"})");
    const auto stopped = world.waitFor("NK01", "live_view_stopped");
    ASSERT_TRUE(stopped) << world.bridge().rawOutput();
    EXPECT_EQ(stopped->json.value("reason", ""), "unplugged");
}

// A Canon's picture of 20 MiB, taken while it streams, comes in pieces with the frames that
// are due in between: frames do not wait for the download.
TEST(LiveView, FramesGoOnWhileTheCamerasOwnPictureDownloads) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01","capture_bytes":20971520,"call_delay_ms":4}]})");
    ASSERT_TRUE(findEvent(world.call("c", "connect", "CA01"), "session_opened"));
    ASSERT_TRUE(findEvent(world.call("lv", "live_view_start", "CA01", {{"fps", 20}}), "command_done"));
    ASSERT_TRUE(waitForFrames(world, "CA01", 2));
    const std::vector<Line> lines =
        world.call("cap", "capture", "CA01", {{"path", world.path("big").string() + "/"}}, 60s);
    ASSERT_TRUE(findEvent(lines, "picture_saved")) << world.bridge().rawOutput();
    std::size_t during = 0;
    bool downloading = false;
    for (const Line& l : world.bridge().all()) {
        if (l.event() == "download_progress" && l.json.value("id", "") == "cap") downloading = true;
        if (l.event() == "picture_saved" && l.json.value("id", "") == "cap") break;
        if (downloading && l.event() == "live_view_frame") ++during;
    }
    EXPECT_GE(during, 2u) << "the frames waited for the download";
}

// Three cameras stream while a fourth downloads a 300 MiB picture at 4 ms a call: frames
// keep arriving from all three while the download runs.
TEST(LiveView, StreamsGoOnWhileAnotherCameraDownloads) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"SY01"},
        {"maker":"nikon","serial":"NK01"},
        {"maker":"nikon","serial":"NK02","call_delay_ms":4,"stream_optimal_transfer_size":262144}]})");
    for (const char* serial : {"CA01", "SY01", "NK01", "NK02"}) {
        ASSERT_TRUE(findEvent(world.call(std::string("c-") + serial, "connect", serial), "session_opened"));
    }
    world.control(R"({"add_object":{"serial":"NK02","bytes":314572800,"object_id":"oBIG"}})");
    bool there = false;
    for (int i = 0; !there && i < 50; ++i) {
        there =
            findEvent(world.call("d" + std::to_string(i), "describe", "NK02", {{"item_id", "oBIG"}}), "object_info");
        if (!there) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(there);
    for (const char* serial : {"CA01", "SY01", "NK01"}) {
        ASSERT_TRUE(findEvent(world.call(std::string("lv-") + serial, "live_view_start", serial), "command_done"));
    }
    world.send("dl", "download", "NK02", {{"item_id", "oBIG"}, {"path", world.path("big.jpg").string()}});
    ASSERT_TRUE(world.lineOf("download_progress", "dl"));
    std::map<std::string, std::size_t> atStart;
    for (const char* serial : {"CA01", "SY01", "NK01"}) atStart[serial] = frames(world, serial).size();
    ASSERT_TRUE(world.lineOf("command_done", "dl", 180s));
    for (const char* serial : {"CA01", "SY01", "NK01"}) {
        // Frames written before the download's end, after its start.
        std::size_t during = 0;
        for (const Line& l : world.bridge().all()) {
            if (l.event() == "command_done" && l.json.value("id", "") == "dl") break;
            if (l.event() == "live_view_frame" && l.json.value("camera_id", "") == world.id(serial)) ++during;
        }
        EXPECT_GE(during - atStart[serial], 5u) << serial << " stood still while another camera downloaded";
    }
    EXPECT_EQ(fs::file_size(world.path("big.jpg")), 314572800u);
}

// The host's rate is kept, however fast the camera makes frames (a Nikon makes up to 30 a
// second): at 2 a second, the frames' reads (frame_time) lie half a second apart, the first
// one's lateness aside. Each read is made no sooner than it is due, so this holds on a slow
// machine too.
TEST(LiveView, TheHostsRateIsKept) {
    World world(R"({"cameras":[{"maker":"nikon","serial":"NK01"}]})");
    ASSERT_TRUE(findEvent(world.call("c", "connect", "NK01"), "session_opened"));
    ASSERT_TRUE(findEvent(world.call("lv", "live_view_start", "NK01", {{"fps", 2}}), "command_done"));
    ASSERT_TRUE(waitForFrames(world, "NK01", 5));
    const std::vector<Json> five = frames(world, "NK01");
    std::int64_t last = 0;
    for (const Json& frame : five) {
        ASSERT_TRUE(frame.contains("frame_time") && frame["frame_time"].is_number_integer())
            << frame.dump(1).substr(0, 200);
        EXPECT_GE(frame["frame_time"].get<std::int64_t>(), last);
        last = frame["frame_time"].get<std::int64_t>();
    }
    // Five frames at 20 a second would take a quarter of a second.
    EXPECT_GE(five[4]["frame_time"].get<std::int64_t>() - five[0]["frame_time"].get<std::int64_t>(), 1500);
}

// A fetch the camera answers with an error does not end the stream: frames go on after it.
// Three failed fetches in a row do, with the reason camera.
TEST(LiveView, OneFailedFetchDoesNotEndTheStream) {
    struct Case {
        const char* name;
        const char* when;  // which of the camera's frame reads fail
        bool ends;
    };
    const Case cases[] = {
        {"the third read fails", R"("occurrence":3)", false},
        {"every read from the third fails", R"("from_occurrence":3)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world(std::string(R"({"cameras":[{"maker":"nikon","serial":"NK01"}],"timeline":[{"at_ms":0,)") +
                    R"("ptp_response":{"serial":"NK01","operation":"0x9428","code":"0x2002",)" + c.when + "}}]}");
        ASSERT_TRUE(findEvent(world.call("c", "connect", "NK01"), "session_opened"));
        ASSERT_TRUE(findEvent(world.call("lv", "live_view_start", "NK01", {{"fps", 20}}), "command_done"));
        if (c.ends) {
            const auto stopped = world.waitFor("NK01", "live_view_stopped");
            ASSERT_TRUE(stopped) << world.bridge().rawOutput();
            EXPECT_EQ(stopped->json.value("reason", ""), "camera");
            EXPECT_LE(frames(world, "NK01").size(), 2u);
        } else {
            // Six frames: the failed read, the third, is long past.
            ASSERT_TRUE(waitForFrames(world, "NK01", 6));
            EXPECT_TRUE(world.linesOf("NK01", "live_view_stopped").empty());
            expectWholeFramesInOrder(frames(world, "NK01"));
        }
    }
}

}  // namespace
}  // namespace e2e
