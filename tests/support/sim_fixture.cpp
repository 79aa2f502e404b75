#include "support/sim_fixture.h"

#include <cstdio>

namespace testing_support {

void SimTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    sim::world().reset();
    liveAtStart_ = sim::world().liveComObjects();
    blocksAtStart_ = sim::world().outstandingTaskBlocks();
}

void SimTest::TearDown() {
    for (auto& device : opened_) device->Close();
    opened_.clear();
    sim::world().drainEvents();
    sim::world().reset();
    EXPECT_EQ(sim::world().liveComObjects(), liveAtStart_) << "COM objects left alive";
    EXPECT_EQ(sim::world().outstandingTaskBlocks(), blocksAtStart_) << "task-allocator blocks not freed";
    CoUninitialize();
}

wpd::ComPtr<IPortableDevice> openDevice(const std::wstring& deviceId) {
    wpd::ComPtr<IPortableDevice> device;
    EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceFTM, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDevice,
                               device.putVoid()),
              S_OK);
    if (device) {
        EXPECT_EQ(device->Open(deviceId.c_str(), nullptr), S_OK);
    }
    return device;
}

IPortableDevice* SimTest::openDevice(const std::wstring& deviceId) {
    auto device = testing_support::openDevice(deviceId);
    if (!device) return nullptr;
    opened_.push_back(device);
    return device.get();
}

std::vector<std::uint32_t> SimTest::commands(const std::wstring& deviceId) const {
    std::vector<std::uint32_t> out;
    for (const auto& entry : sim::world().trace(deviceId)) {
        if (entry.call == "SendCommand") out.push_back(entry.commandId);
    }
    return out;
}

std::vector<std::uint32_t> SimTest::chunkBytes(const std::wstring& deviceId, std::uint32_t command) const {
    std::vector<std::uint32_t> out;
    for (const auto& entry : sim::world().trace(deviceId)) {
        if (entry.call == "SendCommand" && entry.commandId == command) out.push_back(entry.bytes);
    }
    return out;
}

std::vector<std::uint32_t> SimTest::opcodes(const std::wstring& deviceId) const {
    std::vector<std::uint32_t> out;
    for (const auto& op : sim::world().ptpLog(deviceId)) out.push_back(op.opcode);
    return out;
}

std::vector<std::string> SimTest::story(const std::wstring& deviceId) const {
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

sim::ReplyScript refusal(std::uint16_t opcode, std::uint32_t rc) {
    sim::ReplyScript r;
    r.opcode = opcode;
    r.responseCode = rc;
    return r;
}

}  // namespace testing_support
