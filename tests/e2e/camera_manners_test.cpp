// What real cameras and drivers do that the bridge must take in its stride, through the real
// binary on worlds: a poll answered DeviceBusy, an idle EOS body's terminator-only event data,
// and object events that name the new object by its persistent unique id alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host_view.h"
#include "e2e/world_bridge.h"
#include "support/bridge_process.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::BridgeProcess;
using testing_support::Json;

// A capture into the folder of the camera's serial: its lines, which must end with the
// picture saved there.
void expectCaptureSaves(World& world, const std::string& serial) {
    SCOPED_TRACE(serial);
    const std::vector<Line> lines =
        world.call("cap-" + serial, "capture", serial, {{"path", world.path(serial).string() + "/"}});
    const Line* saved = findEvent(lines, "picture_saved");
    ASSERT_TRUE(saved) << world.bridge().rawOutput();
    expectJpeg(saved->json.value("path", ""));
}

// A Canon and a Sony answer one poll each with DeviceBusy, as a camera writing its card
// does: no error, the sessions stay, and a capture on each afterwards saves its picture.
TEST(BusyCameras, KeepTheirSessionsAndALaterCaptureWorks) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"SY01"}],
        "timeline":[
          {"at_ms":0,"ptp_response":{"serial":"CA01","operation":"0x9116","code":"0x2019","occurrence":1}},
          {"at_ms":0,"ptp_response":{"serial":"SY01","operation":"0x9209","code":"0x2019","occurrence":1}}]})");
    for (const std::string serial : {"CA01", "SY01"}) {
        ASSERT_TRUE(findEvent(world.call("c-" + serial, "connect", serial), "session_opened"));
    }
    // The Canon's property values come with the poll after the busy one (in either order with
    // the Sony's data).
    ASSERT_TRUE(world.waitForCount("CA01", "canon_event_data", 1));
    ASSERT_TRUE(world.waitForCount("SY01", "sony_prop_data", 1));
    for (const std::string serial : {"CA01", "SY01"}) expectCaptureSaves(world, serial);
    for (const std::string serial : {"CA01", "SY01"}) {
        EXPECT_TRUE(world.linesOf(serial, "error").empty()) << world.bridge().rawOutput();
        EXPECT_TRUE(world.linesOf(serial, "session_closed").empty()) << world.bridge().rawOutput();
    }
}

// An EOS body with nothing to tell answers its event poll with the terminator record alone.
// Protocol 2 passes on no such block (protocol 1 passes on every block, as it always has).
TEST(IdleCanon, WritesNoEventDataInProtocol2) {
    const std::string canon = R"({"cameras":[{"maker":"canon","serial":"CA01","idle_event_terminator":true}]})";
    {
        World world(canon);
        ASSERT_TRUE(findEvent(world.call("c", "connect", "CA01"), "session_opened"));
        // The first poll after the event mode is set brings the camera's property values.
        ASSERT_TRUE(world.waitFor("CA01", "canon_event_data"));
        std::this_thread::sleep_for(2s);  // idle: five cycles' polls, each answered with the terminator alone
        ASSERT_TRUE(findEvent(world.call("l", "list", "CA01"), "command_done"));
        EXPECT_EQ(world.linesOf("CA01", "canon_event_data").size(), 1u) << world.bridge().rawOutput();
    }
    {
        Scratch scratch;
        BridgeProcess bridge({"--interactive", "--world", scratch.file("world.json", canon).string()});
        const auto attached = bridge.waitForEvent("camera_attached");
        ASSERT_TRUE(attached);
        bridge.send(command("connect", attached->json.value("camera_id", "")));
        ASSERT_TRUE(bridge.waitForEvent("canon_event_data"));
        const auto idle = bridge.waitForEvent("canon_event_data");
        ASSERT_TRUE(idle);
        EXPECT_EQ(idle->json.value("data_hex", ""), "0800000000000000");
        bridge.send(R"({"command":"shutdown"})");
        EXPECT_EQ(bridge.wait(), 0);
    }
}

// A Nikon and a generic camera whose object events carry only the persistent unique id (and
// the parent's): the bridge resolves it on the camera's worker, so a capture and a tethered
// camera's own shutter button save their pictures.
TEST(PersistentIdEvents, CaptureAndTetheringSaveThePictures) {
    World world(R"({"cameras":[
        {"maker":"nikon","serial":"NK01","event_object_keys":"persistent_id"},
        {"maker":"generic","serial":"GN01","pictures":0,"event_object_keys":"persistent_id"}]})");
    for (const std::string serial : {"NK01", "GN01"}) {
        ASSERT_TRUE(findEvent(world.call("c-" + serial, "connect", serial), "session_opened"));
        expectCaptureSaves(world, serial);
    }
    for (const std::string serial : {"NK01", "GN01"}) {
        const std::string folder = world.path("tether-" + serial).string();
        ASSERT_TRUE(
            findEvent(world.call("t-" + serial, "connect", serial, {{"auto_download", folder}}), "session_opened"));
        world.control(R"({"press_shutter":")" + serial + R"("})");
    }
    for (const std::string serial : {"NK01", "GN01"}) {
        SCOPED_TRACE(serial);
        ASSERT_TRUE(world.waitForCount(serial, "picture_saved", 2)) << world.bridge().rawOutput();
        const Json saved = world.linesOf(serial, "picture_saved").back();
        EXPECT_EQ(fs::path(saved.value("path", "")).parent_path(), world.path("tether-" + serial));
        expectJpeg(saved.value("path", ""));
        // Each picture told of once, by its object id. A Nikon may tell of its picture in its
        // own event queue before WPD's event of it comes, so the second line may follow the
        // picture it names.
        ASSERT_TRUE(world.waitForCount(serial, "object_added", 2)) << world.bridge().rawOutput();
        const std::vector<Json> added = world.linesOf(serial, "object_added");
        ASSERT_EQ(added.size(), 2u);
        for (const Json& line : added) EXPECT_EQ(line.value("item_id", "").rfind('o', 0), 0u) << line.dump();
    }
}

}  // namespace
}  // namespace e2e
