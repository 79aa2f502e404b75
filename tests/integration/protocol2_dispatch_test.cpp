// Protocol 2 in-process, where the default world of the real binary cannot show it: one
// camera and no single-camera fallback, a run whose monitor never finds a device manager
// still answering its commands, and the serial of a camera whose id holds none.
#include <sstream>
#include <string>
#include <vector>

#include "app/bridge.h"
#include "app/version.h"
#include "events/output_options.h"
#include "integration/bridge_fixture.h"

namespace {

using nlohmann::json;
using testing_support::BridgeTest;

// Protocol 2 for one test; protocol 1 again after it.
struct Protocol2 {
    Protocol2() { events::setOutputOptions({2, {}}); }
    ~Protocol2() { events::setOutputOptions({}); }
};

TEST_F(BridgeTest, Protocol2HasNoSingleCameraFallback) {
    const Protocol2 protocol;
    const sim::CameraSpec canon = sim::CameraSpec::canon();
    connect(attach(canon));
    capture_.clear();
    sim::world().clearTrace();

    runCommands(R"({"id":"1","command":"trigger"})"
                "\n"
                R"({"id":"2","command":"trigger","camera_id":"nope"})"
                "\n");

    EXPECT_EQ(capture_.lines(),
              (std::vector<json>{
                  {{"event", "command_rejected"}, {"command", "trigger"}, {"reason", "missing_camera"}, {"id", "1"}},
                  {{"event", "command_rejected"}, {"command", "trigger"}, {"reason", "unknown_camera"}, {"id", "2"}}}));
    EXPECT_TRUE(story(canon.deviceId).empty());
}

TEST_F(BridgeTest, Protocol2RunWithoutADeviceManagerIsReadyAndAnswers) {
    sim::world().installDefault();
    sim::world().injectFault("CoCreateInstance:PortableDeviceManager", 1, E_ACCESSDENIED);
    // Written before the run starts: read only once the fatal line is out.
    std::istringstream in(R"({"id":"1","command":"list"})"
                          "\n"
                          R"({"id":"2","command":"connect","camera_id":"x"})"
                          "\n");
    app::Options options;
    options.interactive = true;
    options.protocol = 2;
    const struct Restore {
        ~Restore() { events::setOutputOptions({}); }
    } restore;

    EXPECT_EQ(app::runBridge(options, in), 0);

    EXPECT_EQ(capture_.raw(),
              (std::vector<std::string>{
                  R"({"event":"fatal","message":"0x80070005"})",
                  R"({"event":"ready","version":")" + std::string(app::version()) +
                      R"(","protocol":2,"platform":"simulated","cameras":0})",
                  R"({"event":"command_done","command":"list","id":"1"})",
                  R"({"event":"command_rejected","command":"connect","reason":"unknown_camera","id":"2"})"}));
}

// A camera without a USB serial number has an instance id Windows made up (with `&`): its
// lines carry no serial until its first session has read the device object's, and from then
// on that one, up to its camera_detached.
TEST_F(BridgeTest, ACameraWhoseIdHoldsNoSerialIsKnownByItsDevicesOnceConnected) {
    const Protocol2 protocol;
    sim::CameraSpec nikon = sim::CameraSpec::nikon();
    nikon.deviceId = L"\\\\?\\usb#vid_04b0&pid_0443#6&2a4f6c36&0&1#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";
    // The virtual camera's serial number (WPD_DEVICE_SERIAL_NUMBER) is its node's last part.
    nikon.instanceId = L"USB\\VID_04B0&PID_0443\\NK0000000009";
    const std::string id = attach(nikon);
    connect(id);
    sim::world().unplug(nikon.deviceId);
    refresh();
    sim::world().drainEvents();  // WPD's own camera_detached too

    std::vector<std::pair<std::string, std::string>> serials;  // event, serial ("" for none)
    for (const std::string& line : capture_.wire()) {
        const json parsed = json::parse(line);
        serials.emplace_back(parsed.value("event", ""), parsed.value("serial", ""));
    }
    ASSERT_GE(serials.size(), 3u);
    EXPECT_EQ(serials[0], (std::pair<std::string, std::string>{"camera_attached", ""}));
    EXPECT_EQ(serials[1], (std::pair<std::string, std::string>{"session_opened", "NK0000000009"}));
    for (std::size_t i = 2; i < serials.size(); ++i) {
        EXPECT_EQ(serials[i], (std::pair<std::string, std::string>{"camera_detached", "NK0000000009"}));
    }
}

}  // namespace
