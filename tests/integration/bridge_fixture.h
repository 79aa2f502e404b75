// The bridge's discovery and session code on the simulated world, driven from the test
// thread the way the monitor cycle and the command reader drive it: a refresh pass or a
// polling walk under camera::listMutex, or command lines through the real command loop. Lines
// are captured as the host reads them; at the end every session left open is closed and the
// fixture checks that nothing leaked.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera_list.h"
#include "support/line_capture.h"
#include "support/sim_fixture.h"

namespace testing_support {

class BridgeTest : public SimTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // One refresh pass, as a monitor cycle starts it.
    void refresh();
    // The monitor cycle's walk: every camera with an open session is polled.
    void pollAll();
    // Plugs the camera and runs a refresh pass that announces it; returns its camera id.
    std::string attach(const sim::CameraSpec& spec);
    // connectCamera / disconnectCamera for the known camera with this id.
    void connect(const std::string& id);
    void disconnect(const std::string& id);
    // The record of a known camera, or null (test thread only, between operations).
    camera::Camera* record(const std::string& id);
    // Feeds the text to the command loop as the host's standard input.
    void runCommands(const std::string& input);

    // (event, camera_id) of every captured line, in order.
    std::vector<std::pair<std::string, std::string>> eventsAndCameras() const;
    // The PTP operations the device finished, in order.
    std::vector<std::uint32_t> opcodes(const std::wstring& deviceId) const;
    // What the device saw, as a short story: each call's name, except that a command starting
    // a PTP operation is shown as its opcode ("0x9114") and data-phase commands are left out.
    std::vector<std::string> story(const std::wstring& deviceId) const;

    LineCapture capture_;
    camera::CameraList registry_;
    wpd::ComPtr<IPortableDeviceManager> manager_;
};

// UTF-8 of a wide text the way the platform converts it (U+FFFD for unpaired surrogates).
std::string utf8(const std::wstring& text);
// The text as it stands inside a JSON string in a host command (quotes and backslashes
// escaped), so that extractStringField gives it back.
std::string jsonEscaped(const std::string& text);

// Device-controlled texts that try to break or forge a line, with the UTF-8 each must reach
// the host as.
struct HostileText {
    const char* name;
    std::wstring wide;
    std::string utf8;
};
const std::vector<HostileText>& hostileTexts();

}  // namespace testing_support
