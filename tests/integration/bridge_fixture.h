// The fixture of the tests that drive the bridge in process (support/in_process_bridge.h)
// from the test thread, the way the monitor cycle and the command reader drive it. Lines are
// captured as the host reads them; at the end every session left open is closed and the
// fixture checks that nothing leaked.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera_list.h"
#include "support/in_process_bridge.h"
#include "support/line_capture.h"
#include "support/sim_fixture.h"

namespace testing_support {

class BridgeTest : public SimTest {
protected:
    void SetUp() override;
    void TearDown() override;

    InProcessBridge& bridge() { return *bridge_; }
    // The harness's steps the tests take most, by their short names.
    void refresh() { bridge_->refresh(); }
    void pollAll() { bridge_->pollAll(); }
    std::string attach(const sim::CameraSpec& spec) { return bridge_->attach(spec); }
    void connect(const std::string& id) { bridge_->connect(id); }
    void disconnect(const std::string& id) { bridge_->disconnect(id); }
    camera::Camera* record(const std::string& id) { return bridge_->record(id); }
    void runCommands(const std::string& input) { bridge_->runCommands(input); }

    // (event, camera_id) of every captured line, in order.
    std::vector<std::pair<std::string, std::string>> eventsAndCameras() const;

    LineCapture capture_;

private:
    std::optional<InProcessBridge> bridge_;  // made once COM is initialised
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
