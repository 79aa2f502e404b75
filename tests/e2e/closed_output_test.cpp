// A host that closes its end of the bridge's standard output loses the lines, not the
// bridge: every thread keeps writing into the broken pipe and the run ends normally. Nor does
// a protocol 2 host that stops reading for good keep the bridge from ending.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "e2e/host_view.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

TEST(ClosedOutput, BridgeCarriesOnAndExitsZero) {
    BridgeProcess bridge({"--interactive"});
    const DefaultCameras cameras = waitForDefaultCameras(bridge);
    for (const std::string& id : {cameras.canon, cameras.sony, cameras.nikon}) {
        bridge.send(command("connect", id));
        ASSERT_TRUE(bridge.waitFor([&](const Line& l) {
            return l.event() == "session_opened" && l.json.value("camera_id", "") == id;
        })) << bridge.rawOutput();
    }

    bridge.closeOutput();
    // Command replies (main thread), object_added (event thread) and poll data (monitor)
    // all go to the closed pipe now.
    for (int i = 0; i < 5; ++i) {
        bridge.send(command("trigger", cameras.nikon));
        bridge.send(command("trigger", cameras.canon));
        std::this_thread::sleep_for(200ms);
    }
    bridge.send(command("trigger", cameras.sony));
    bridge.send(command("disconnect", cameras.canon));
    bridge.send(command("connect", cameras.canon));
    std::this_thread::sleep_for(500ms);
    bridge.send(R"({"command":"shutdown"})");
    EXPECT_EQ(bridge.wait(10s), 0) << "128 + 13 would be SIGPIPE";
}

// Three cameras stream live view into a pipe the host no longer reads (nor closes); the host
// then asks the bridge to end, with shutdown or the end of its input: the bridge exits all
// the same, the lines it could not write being lost.
TEST(ClosedOutput, AProtocol2HostThatStopsReadingForGoodKeepsNoBridgeFromExiting) {
    for (const bool shutdown : {true, false}) {
        SCOPED_TRACE(shutdown ? "shutdown" : "end of input");
        BridgeProcess bridge({"--interactive", "--protocol", "2"});
        const DefaultCameras cameras = waitForDefaultCameras(bridge);
        for (const std::string& id : {cameras.canon, cameras.sony, cameras.nikon}) {
            ASSERT_TRUE(call(bridge, {{"id", "c"}, {"command", "connect"}, {"camera_id", id}}));
            ASSERT_TRUE(call(bridge, {{"id", "v"}, {"command", "live_view_start"}, {"camera_id", id}, {"fps", 30}}));
        }
        bridge.pauseReading();
        for (const auto deadline = std::chrono::steady_clock::now() + 30s; !bridge.outputPipeFull();) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pipe never filled";
            std::this_thread::sleep_for(10ms);
        }
        if (shutdown) {
            bridge.send(R"({"id":"q","command":"shutdown"})");
        } else {
            bridge.closeInput();
        }
        EXPECT_EQ(bridge.wait(30s), 0);
    }
}

}  // namespace
}  // namespace e2e
