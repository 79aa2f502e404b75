// Protocol 2 in-process, where the default world of the real binary cannot show it: one
// camera and no single-camera fallback, and a run whose monitor never finds a device
// manager still answering its commands.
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

}  // namespace
