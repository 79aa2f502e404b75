// A host that closes its end of the bridge's standard output loses the lines, not the
// bridge: every thread keeps writing into the broken pipe and the run ends normally.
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

}  // namespace
}  // namespace e2e
