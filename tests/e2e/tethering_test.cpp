// Pictures the bridge finds without maker knowledge, through the real binary on worlds with a
// control pipe: tethered cameras whose own shutter buttons are pressed (a Canon burst told of
// in one poll), and captures in trouble: unplugged while they wait or download.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host_view.h"
#include "e2e/world_bridge.h"
#include "support/files.h"
#include "support/jpeg_check.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Json;

const std::string kDetached = "0x8007048f";  // ERROR_DEVICE_NOT_CONNECTED

const Line* lineWithEvent(const std::vector<Line>& lines, const std::string& event) { return findEvent(lines, event); }

// Every maker's own shutter button, with its cameras tethered: the pictures arrive in the
// folders under the cameras' names, each told of once with picture_added; a Canon burst of
// three comes in one poll; auto_delete takes them off the camera.
TEST(Tethering, PicturesTakenWithTheCamerasOwnButtonsArriveInTheFolder) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"SY01"},
        {"maker":"nikon","serial":"NK01"},{"maker":"generic","serial":"GN01","pictures":0}]})");
    struct Tether {
        std::string serial;
        int pictures;  // pressed as one burst
        bool autoDelete;
    };
    const Tether tethers[] = {{"CA01", 3, true}, {"SY01", 2, false}, {"NK01", 1, true}, {"GN01", 1, false}};
    for (const Tether& t : tethers) {
        Json fields{{"auto_download", world.path(t.serial).string()}};
        if (t.autoDelete) fields["auto_delete"] = "true";
        ASSERT_TRUE(lineWithEvent(world.call("c-" + t.serial, "connect", t.serial, fields), "session_opened"));
    }
    // The first Canon poll of a session holds its property values; the burst comes after it.
    ASSERT_TRUE(world.waitFor("CA01", "canon_event_data"));
    for (const Tether& t : tethers) {
        world.control(R"({"press_shutter":{"serial":")" + t.serial + R"(","pictures":)" + std::to_string(t.pictures) +
                      "}}");
    }
    for (const Tether& t : tethers) {
        SCOPED_TRACE(t.serial);
        ASSERT_TRUE(world.waitForCount(t.serial, "picture_saved", static_cast<std::size_t>(t.pictures)));
    }

    for (const Tether& t : tethers) {
        SCOPED_TRACE(t.serial);
        const std::vector<Json> added = world.linesOf(t.serial, "picture_added");
        const std::vector<Json> saved = world.linesOf(t.serial, "picture_saved");
        ASSERT_EQ(added.size(), static_cast<std::size_t>(t.pictures));
        ASSERT_EQ(saved.size(), added.size());
        std::set<std::string> names;
        for (std::size_t i = 0; i < saved.size(); ++i) {
            EXPECT_EQ(saved[i].value("item_id", ""), added[i].value("item_id", "")) << "in the camera's order";
            const fs::path file = world.path(t.serial) / added[i].value("name", "");
            EXPECT_EQ(saved[i].value("path", ""), file.string());
            EXPECT_EQ(saved[i].value("size", 0u), fs::file_size(file));
            EXPECT_FALSE(saved[i].contains("id")) << "tethering answers no command";
            expectJpeg(file);
            names.insert(added[i].value("name", ""));
        }
        EXPECT_EQ(names.size(), added.size()) << "every picture its own file";
        const auto folder = fs::directory_iterator(world.path(t.serial));
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::begin(folder), fs::end(folder))), names.size());

        if (t.serial == "SY01") continue;  // its shots left camera memory with the download
        const std::string item = added.front().value("item_id", "");
        const std::vector<Line> described = world.call("d-" + t.serial, "describe", t.serial, {{"item_id", item}});
        EXPECT_EQ(lineWithEvent(described, "object_info") == nullptr, t.autoDelete) << "auto_delete";
    }

    // The Canon burst: one poll told of all three, in the order taken.
    int pollsWithPictures = 0;
    for (const Json& poll : world.linesOf("CA01", "canon_event_data")) {
        const auto records = parseCanonRecords(fromHex(poll.value("data_hex", "")));
        ASSERT_TRUE(records);
        std::vector<std::string> handles;
        for (const CanonRecord& r : *records) {
            if (r.code != 0xC181) continue;
            char item[16];
            std::snprintf(item, sizeof item, "0x%08x", readU32(r.payload, 0));
            handles.push_back(item);
        }
        if (handles.empty()) continue;
        ++pollsWithPictures;
        const std::vector<Json> added = world.linesOf("CA01", "picture_added");
        ASSERT_EQ(handles.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(added[i].value("item_id", ""), handles[i]);
    }
    EXPECT_EQ(pollsWithPictures, 1);
}

// A capture whose camera is unplugged while it waits for the picture ends at the wait, at
// once; one unplugged while its picture downloads ends at the download, with the platform's
// code, and leaves no file.
TEST(CaptureTrouble, UnpluggedWhileWaitingOrDownloadingFailsAtThatStep) {
    // NK01 cannot describe its new objects (every GetValues fails), so its picture never
    // comes; NK02's 64 MiB pictures take a second to read.
    World world(R"({"cameras":[{"maker":"nikon","serial":"NK01"},
        {"maker":"nikon","serial":"NK02","capture_bytes":67108864,"call_delay_ms":4,"stream_optimal_transfer_size":262144}]})");
    for (const char* serial : {"NK01", "NK02"}) {
        ASSERT_TRUE(lineWithEvent(world.call(std::string("c-") + serial, "connect", serial), "session_opened"));
    }

    world.failDescriptions("NK01");
    world.bridge().send(R"({"id":"wait","command":"capture","camera_id":)" + jsonString(world.id("NK01")) +
                        R"(,"path":)" + jsonString(world.path("out").string() + "/") + "}");
    ASSERT_TRUE(world.waitFor("NK01", "shutter_released", "wait"));
    // The camera's event may be written before the trigger's own line.
    ASSERT_TRUE(world.waitForCount("NK01", "object_added", 1));
    world.control(R"({"unplug":"NK01"})");
    const auto waited = world.waitFor("NK01", "capture_failed", "wait", 5s);
    ASSERT_TRUE(waited) << world.bridge().rawOutput();
    EXPECT_EQ(waited->json.value("step", ""), "wait");
    EXPECT_EQ(waited->json.value("message", ""), "The camera's session ended before the picture arrived");
    world.control(R"({"clear_faults":{}})");

    world.bridge().send(R"({"id":"download","command":"capture","camera_id":)" + jsonString(world.id("NK02")) +
                        R"(,"path":)" + jsonString(world.path("out").string() + "/") + "}");
    const auto started = world.waitFor("NK02", "download_progress", "download");
    ASSERT_TRUE(started) << world.bridge().rawOutput();
    EXPECT_EQ(started->json.value("done", -1), 0);
    world.control(R"({"unplug":"NK02"})");
    const auto failed = world.waitFor("NK02", "capture_failed", "download");
    ASSERT_TRUE(failed) << world.bridge().rawOutput();
    EXPECT_EQ(failed->json.value("step", ""), "download");
    EXPECT_EQ(failed->json.value("hresult", ""), kDetached);
    EXPECT_FALSE(failed->json.value("item_id", "").empty());
    const auto done = world.bridge().waitFor([](const Line& l) { return l.event() == "command_done"; }, 5s);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->json.value("id", ""), "download");
    EXPECT_FALSE(fs::exists(world.path("out"))) << "no file, and the folder made for it gone again";
}

// A capture whose picture comes too late (a camera at 20 ms a call cannot tell of it within
// 1 ms) ends at the wait; the late picture is still told of, and no file is made.
TEST(CaptureTrouble, CaptureThatTimesOutEndsAtTheWait) {
    World world(R"({"cameras":[{"maker":"nikon","serial":"NK01","call_delay_ms":20}]})");
    ASSERT_TRUE(lineWithEvent(world.call("c", "connect", "NK01"), "session_opened"));
    const std::vector<Line> lines =
        world.call("late", "capture", "NK01", {{"path", world.path("late").string() + "/"}, {"timeout_ms", 1}});
    const Line* failed = lineWithEvent(lines, "capture_failed");
    ASSERT_TRUE(failed) << world.bridge().rawOutput();
    EXPECT_EQ(failed->json.value("step", ""), "wait");
    EXPECT_EQ(failed->json.value("message", ""), "No picture arrived within 1 ms");
    EXPECT_FALSE(failed->json.contains("item_id"));
    ASSERT_TRUE(world.waitForCount("NK01", "picture_added", 1));
    EXPECT_TRUE(world.linesOf("NK01", "picture_added")[0].contains("item_id"));
    EXPECT_FALSE(fs::exists(world.path("late")));
}

}  // namespace
}  // namespace e2e
