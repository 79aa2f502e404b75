/*
 * Runs refresh passes, polls and command lines on the calling thread, one call at a time, against
 * one camera list. A refresh fills that list through the device manager; the other calls then find
 * a camera by the id that cameraId makes from its device id. A record with a device counts as
 * connected. The free functions build commands and handle files for the tests.
 */
#include "integration/bridge_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "app/command_loop.h"
#include "discovery/refresh.h"
#include "discovery/poll.h"
#include "session/session.h"
#include "wpd/ptp_executor.h"

namespace testing_support {

InProcessBridge::InProcessBridge() {
    const HRESULT hr = CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                        wpd::IID_IPortableDeviceManager, manager_.putVoid());
    // An ASSERT cannot return from a constructor, so a failure is only recorded here and refresh
    // tests manager_ before using it.
    EXPECT_GE(hr, 0) << "device manager";
}

InProcessBridge::~InProcessBridge() {
    for (camera::Camera& record : registry_) session::closeSession(record);
    manager_.reset();
}

void InProcessBridge::refresh() {
    if (!manager_) return;
    std::lock_guard lock(camera::listMutex());
    discovery::refreshDevices(manager_.get(), registry_);
}

void InProcessBridge::poll(const std::wstring& deviceId) {
    std::lock_guard lock(camera::listMutex());
    camera::Camera* found = registry_.findCamera(cameraId(deviceId));
    if (found != nullptr && found->device) discovery::pollCamera(*found);
}

// Takes no lock itself, unlike refresh and poll. The added newline ends the command, and a newline
// inside the text would start another.
void InProcessBridge::send(const std::string& line) {
    std::istringstream in(line + "\n");
    app::commandLoop(registry_, in);
}

camera::Camera* InProcessBridge::record(const std::wstring& deviceId) {
    return registry_.findCamera(cameraId(deviceId));
}

bool InProcessBridge::connected(const std::wstring& deviceId) {
    const camera::Camera* found = record(deviceId);
    return found != nullptr && found->device;
}

nlohmann::json command(const std::string& name, const std::wstring& deviceId) {
    return {{"command", name}, {"camera_id", cameraId(deviceId)}};
}

std::string cameraId(const std::wstring& deviceId) { return sim::narrow(deviceId); }

void takeSonyShot(IPortableDevice* device) {
    // The order matters: 2 is down and 1 is up, each sent low byte first, so down goes out as 02
    // 00.
    for (std::uint8_t value : {2, 1}) {
        const std::uint8_t data[2] = {value, 0};
        const wpd::PtpResult result = wpd::ptpCommandWriteData(device, 0x9207, {0xD2C2}, data);
        ASSERT_TRUE(result.hr >= 0 && result.responseCode() == 0x2001) << "Sony capture control";
    }
}

std::size_t openFileDescriptors() {
    // The listing holds a descriptor of its own while it runs, which is counted too, so compare
    // two results rather than reading one alone.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // An empty file passes this test and gives an empty vector; only one that cannot be opened
    // gives nothing.
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
