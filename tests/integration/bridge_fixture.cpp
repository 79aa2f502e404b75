#include "integration/bridge_fixture.h"

#include <cstdio>
#include <mutex>
#include <sstream>

#include "app/command_loop.h"
#include "discovery/problem_scan.h"
#include "discovery/refresh.h"
#include "discovery/poll.h"
#include "session/session.h"

namespace testing_support {

void BridgeTest::SetUp() {
    SimTest::SetUp();
    discovery::resetReportedProblems();
    ASSERT_GE(CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDeviceManager, manager_.putVoid()),
              0);
}

void BridgeTest::TearDown() {
    {
        std::lock_guard lock(camera::listMutex());
        for (camera::Camera& r : registry_) session::closeSession(r);
        while (!registry_.empty()) registry_.remove(registry_.begin());
    }
    manager_.reset();
    SimTest::TearDown();
}

void BridgeTest::refresh() {
    std::lock_guard lock(camera::listMutex());
    discovery::refreshDevices(manager_.get(), registry_);
}

void BridgeTest::pollAll() {
    std::lock_guard lock(camera::listMutex());
    for (camera::Camera& r : registry_) {
        if (r.device) discovery::pollCamera(r);
    }
}

std::string BridgeTest::attach(const sim::CameraSpec& spec) {
    sim::world().plug(spec);
    refresh();
    const std::string id = utf8(spec.deviceId);
    EXPECT_NE(record(id), nullptr) << "not announced: " << id;
    return id;
}

void BridgeTest::connect(const std::string& id) {
    std::lock_guard lock(camera::listMutex());
    camera::Camera* r = registry_.findCamera(id);
    ASSERT_NE(r, nullptr) << id;
    session::connectCamera(*r);
}

void BridgeTest::disconnect(const std::string& id) {
    std::lock_guard lock(camera::listMutex());
    camera::Camera* r = registry_.findCamera(id);
    ASSERT_NE(r, nullptr) << id;
    session::disconnectCamera(*r);
}

camera::Camera* BridgeTest::record(const std::string& id) { return registry_.findCamera(id); }

void BridgeTest::runCommands(const std::string& input) {
    std::istringstream in(input);
    app::commandLoop(registry_, in);
    sim::world().drainEvents();
}

std::vector<std::pair<std::string, std::string>> BridgeTest::eventsAndCameras() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& line : capture_.lines()) {
        out.emplace_back(line.value("event", ""), line.value("camera_id", ""));
    }
    return out;
}

std::vector<std::uint32_t> BridgeTest::opcodes(const std::wstring& deviceId) const {
    std::vector<std::uint32_t> out;
    for (const auto& op : sim::world().ptpLog(deviceId)) out.push_back(op.opcode);
    return out;
}

std::vector<std::string> BridgeTest::story(const std::wstring& deviceId) const {
    std::vector<std::string> out;
    for (const auto& entry : sim::world().trace(deviceId)) {
        if (entry.call != "SendCommand") {
            out.push_back(entry.call);
        } else if (entry.commandId >= 12 && entry.commandId <= 14) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%04x", entry.opcode);
            out.emplace_back(text);
        }
    }
    return out;
}

std::string utf8(const std::wstring& text) { return sim::narrow(text); }

std::string jsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

const std::vector<HostileText>& hostileTexts() {
    static const std::vector<HostileText> texts = {
        {"quotes_and_backslashes", L"Cam \"Pro\" C:\\DCIM\\", "Cam \"Pro\" C:\\DCIM\\"},
        {"control_bytes", L"a\x01\x08\x1f\x7f\tz", "a\x01\x08\x1f\x7f\tz"},
        {"forged_line", L"x\r\n{\"event\":\"fatal\",\"message\":\"0x80004005\"}\n",
         "x\r\n{\"event\":\"fatal\",\"message\":\"0x80004005\"}\n"},
        {"non_ascii", L"Kamera \x00e9\x00df \x65e5\x672c \xD83D\xDCF7", "Kamera \xC3\xA9\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7"},
        {"unpaired_high_surrogate", L"x\xD800y", "x\xEF\xBF\xBDy"},
        {"unpaired_low_surrogate_at_end", L"z\xDC00", "z\xEF\xBF\xBD"},
    };
    return texts;
}

}  // namespace testing_support
