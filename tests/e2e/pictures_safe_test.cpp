// Every picture to the capture that took it, and no saved picture lost, through the real
// binary on worlds (protocol 2): captures after a capture that timed out or after a trigger,
// a Sony shot in the way, two cameras tethered into one folder, destinations that cannot be
// written, a wanted camera that comes back, a capture on a tethered camera, and shutdown
// while a capture waits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/world_bridge.h"
#include "support/files.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Json;

const char* const kThreeMakers = R"({"cameras":[{"maker":"canon","serial":"CA01","call_delay_ms":20},
    {"maker":"sony","serial":"SY01","call_delay_ms":20},{"maker":"nikon","serial":"NK01","call_delay_ms":20}]})";

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

// On every maker: a capture after a capture that timed out (its picture came too late), and a
// capture right after a trigger, each save the picture of their own release: the second
// picture the camera told of. The earlier picture stays the host's (a Sony's, in the way of
// the capture, is saved into the capture's folder without an id).
TEST(PicturesSafe, ACaptureSavesThePictureOfItsOwnRelease) {
    World world(kThreeMakers);
    for (const char* serial : {"CA01", "SY01", "NK01"}) {
        SCOPED_TRACE(serial);
        const std::string s = serial;
        ASSERT_TRUE(findEvent(world.call("c-" + s, "connect", s), "session_opened"));
        for (const std::string first : {"timed out", "trigger"}) {
            SCOPED_TRACE(first);
            const std::size_t before = world.linesOf(s, "picture_added").size();
            const std::string tag = s + (first == "trigger" ? "-t" : "-o");
            if (first == "trigger") {
                world.send("first" + tag, "trigger", s);
            } else {
                world.send("first" + tag, "capture", s,
                           {{"path", world.path("late" + tag).string() + "/"}, {"timeout_ms", 1}});
                const auto failed = world.lineOf("capture_failed", "first" + tag);
                ASSERT_TRUE(failed) << world.bridge().rawOutput();
                EXPECT_EQ(failed->json.value("step", ""), "wait");
            }
            const fs::path folder = world.path("own" + tag);
            world.send("own" + tag, "capture", s, {{"path", folder.string() + "/"}});
            ASSERT_TRUE(world.lineOf("command_done", "own" + tag, 30s)) << world.bridge().rawOutput();
            const auto saved = world.lineOf("picture_saved", "own" + tag, 0ms);
            ASSERT_TRUE(saved) << world.bridge().rawOutput();
            const std::vector<Json> added = world.linesOf(s, "picture_added");
            ASSERT_GE(added.size(), before + 2);
            EXPECT_EQ(fileName(saved->json.value("path", "")), added[before + 1].value("name", "")) << "not its own";
            expectJpeg(saved->json.value("path", ""));
            if (s == "SY01") {
                // The earlier shot, in the capture's way, saved beside it without an id.
                const fs::path earlier = folder / added[before].value("name", "");
                EXPECT_TRUE(fs::exists(earlier)) << earlier;
            }
            EXPECT_FALSE(fs::exists(world.path("late" + tag))) << "the late picture went to the capture that timed out";
        }
    }
}

// Two cameras of one maker, tethered into one folder, both pressed: both name their picture
// IMG_0003.JPG, and both files are there, whole.
TEST(PicturesSafe, TwoCamerasTetheredIntoOneFolderKeepBothPictures) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"canon","serial":"CA02"}]})");
    const fs::path folder = world.path("booth");
    for (const char* serial : {"CA01", "CA02"}) {
        ASSERT_TRUE(
            findEvent(world.call(std::string("c-") + serial, "connect", serial, {{"auto_download", folder.string()}}),
                      "session_opened"));
    }
    world.control(R"({"press_shutter":"CA01"})");
    world.control(R"({"press_shutter":"CA02"})");
    ASSERT_TRUE(world.waitForCount("CA01", "picture_saved", 1));
    ASSERT_TRUE(world.waitForCount("CA02", "picture_saved", 1));
    std::set<std::string> names;
    for (const char* serial : {"CA01", "CA02"}) {
        const std::string path = world.linesOf(serial, "picture_saved")[0].value("path", "");
        expectJpeg(path);
        names.insert(fileName(path));
    }
    EXPECT_EQ(names, (std::set<std::string>{"IMG_0003.JPG", "IMG_0003-1.JPG"}));
}

// A destination below a regular file cannot be made: on every maker the capture fails at its
// download with the system's error (path not found), not a success code.
TEST(PicturesSafe, ADestinationThatCannotBeMadeFailsWithItsCause) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"SY01"},
        {"maker":"nikon","serial":"NK01"}]})");
    testing_support::writeFile(world.path("blocker"), {1, 2, 3});
    for (const char* serial : {"CA01", "SY01", "NK01"}) {
        SCOPED_TRACE(serial);
        const std::string s = serial;
        ASSERT_TRUE(findEvent(world.call("c-" + s, "connect", s), "session_opened"));
        const std::vector<Line> lines =
            world.call("cap-" + s, "capture", s, {{"path", world.path("blocker").string() + "/below/"}}, 30s);
        const Line* failed = findEvent(lines, "capture_failed");
        ASSERT_TRUE(failed) << world.bridge().rawOutput();
        EXPECT_EQ(failed->json.value("step", ""), "download");
        EXPECT_EQ(failed->json.value("message", ""), "Could not write destination file");
        EXPECT_EQ(failed->json.value("hresult", ""), "0x80070003");
    }
}

// A connected camera unplugged and plugged back is wanted again: its session is reopened
// without a command, list says so, and a capture works.
TEST(PicturesSafe, AWantedCameraThatComesBackIsConnectedAgain) {
    World world(R"({"cameras":[{"maker":"nikon","serial":"NK01"}]})");
    ASSERT_TRUE(findEvent(world.call("c", "connect", "NK01"), "session_opened"));
    world.control(R"({"unplug":"NK01"})");
    // WPD's device-removed event says so first, then the device list's refresh: the camera
    // has left the list once both have.
    ASSERT_TRUE(world.waitForCount("NK01", "camera_detached", 2));
    world.control(R"({"plug":{"maker":"nikon","serial":"NK01"}})");
    ASSERT_TRUE(world.waitForCount("NK01", "camera_attached", 2));
    ASSERT_TRUE(world.waitForCount("NK01", "session_opened", 2)) << world.bridge().rawOutput();
    EXPECT_FALSE(world.linesOf("NK01", "session_opened").back().contains("id")) << "no command asked for it";

    world.bridge().send(R"({"id":"l","command":"list"})");
    const auto listed = world.lineOf("camera", "l");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->json.value("wanted", false), true);
    EXPECT_EQ(listed->json.value("session_open", false), true);
    const std::vector<Line> lines = world.call("cap", "capture", "NK01", {{"path", world.path("back").string() + "/"}});
    const Line* saved = findEvent(lines, "picture_saved");
    ASSERT_TRUE(saved) << world.bridge().rawOutput();
    expectJpeg(saved->json.value("path", ""));
}

// A capture on a tethered camera saves at the capture's path, not in the tether folder.
TEST(PicturesSafe, ACaptureOnATetheredCameraSavesAtItsOwnPath) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"}]})");
    ASSERT_TRUE(findEvent(world.call("c", "connect", "CA01", {{"auto_download", world.path("tether").string()}}),
                          "session_opened"));
    const std::vector<Line> lines = world.call("cap", "capture", "CA01", {{"path", world.path("mine").string() + "/"}});
    const Line* saved = findEvent(lines, "picture_saved");
    ASSERT_TRUE(saved) << world.bridge().rawOutput();
    EXPECT_EQ(fs::path(saved->json.value("path", "")).parent_path(), world.path("mine"));
    expectJpeg(saved->json.value("path", ""));
    EXPECT_FALSE(fs::exists(world.path("tether")) && !fs::is_empty(world.path("tether")));
}

// shutdown while a capture waits (a picture that can never be described): capture_failed, the
// capture's command_done, then shutdown's command_done, last.
TEST(PicturesSafe, ShutdownEndsAWaitingCaptureBeforeItsOwnDone) {
    World world(R"({"cameras":[{"maker":"nikon","serial":"NK01"}]})");
    ASSERT_TRUE(findEvent(world.call("c", "connect", "NK01"), "session_opened"));
    world.failDescriptions("NK01");
    world.send("cap", "capture", "NK01", {{"path", world.path("never").string() + "/"}});
    ASSERT_TRUE(world.lineOf("shutter_released", "cap"));
    world.bridge().send(R"({"id":"end","command":"shutdown"})");
    ASSERT_EQ(world.bridge().wait(20s), 0);
    std::vector<std::string> ends;
    for (const Line& l : world.bridge().all()) {
        const std::string rid = l.json.value("id", "");
        if (rid == "end" || (rid == "cap" && (l.event() == "capture_failed" || l.event() == "command_done"))) {
            ends.push_back(l.event() + ":" + rid);
        }
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"capture_failed:cap", "command_done:cap", "command_done:end"}));
}

}  // namespace
}  // namespace e2e
