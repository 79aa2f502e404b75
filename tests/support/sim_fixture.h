// The fixture of every test on the simulated platform: COM initialised on the test thread,
// an empty world, and a check at the end that nothing the platform handed out during the
// test (COM objects, task-allocator blocks) is still alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sim/world.h>

#include "wpd/com_ptr.h"
#include "wpd/keys.h"

namespace testing_support {

class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a session on a plugged device the way the bridge does; the fixture closes it.
    IPortableDevice* openDevice(const std::wstring& deviceId);

    // An object of one of the platform's classes, asked for by interface.
    template <class I>
    static wpd::ComPtr<I> create(const CLSID& clsid, const IID& iid) {
        wpd::ComPtr<I> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.putVoid()), S_OK);
        return object;
    }
    static wpd::ComPtr<IPortableDeviceValues> newValues() {
        return create<IPortableDeviceValues>(wpd::CLSID_PortableDeviceValues, wpd::IID_IPortableDeviceValues);
    }

    // The MTP extension commands (12..17) the device saw, in order.
    std::vector<std::uint32_t> commands(const std::wstring& deviceId) const;
    // The byte counts asked for by the READ_DATA (15) or sent by the WRITE_DATA (16)
    // commands the device saw, in order.
    std::vector<std::uint32_t> chunkBytes(const std::wstring& deviceId, std::uint32_t command) const;
    // The PTP operations the device finished, in order.
    std::vector<std::uint32_t> opcodes(const std::wstring& deviceId) const;
    // What the device saw, as a short story: each call's name, except that a command starting
    // a PTP operation is shown as its opcode ("0x9114") and data-phase commands are left out.
    std::vector<std::string> story(const std::wstring& deviceId) const;

private:
    std::vector<wpd::ComPtr<IPortableDevice>> opened_;
    long liveAtStart_ = 0;
    long blocksAtStart_ = 0;
};

// A scripted answer: the device answers the operation with this response code.
sim::ReplyScript refusal(std::uint16_t opcode, std::uint32_t rc);

// A session on a plugged device (class PortableDeviceFTM), opened without client
// information, on any thread that initialised COM; closed when the caller lets it go.
wpd::ComPtr<IPortableDevice> openDevice(const std::wstring& deviceId);

}  // namespace testing_support
