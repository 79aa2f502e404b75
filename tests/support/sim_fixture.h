// Test fixture on the simulated world: COM initialised on the test thread, an empty world,
// and a check at the end that nothing the platform handed out is still alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sim/world.h>

#include "wpd/com_ptr.h"

namespace testing_support {

class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a session on a plugged device the way the bridge does; the fixture closes it.
    IPortableDevice* openDevice(const std::wstring& deviceId);

    // The MTP extension commands (12..17) the device saw, in order.
    std::vector<std::uint32_t> commands(const std::wstring& deviceId) const;
    // The byte counts asked for by the READ_DATA (15) or sent by the WRITE_DATA (16)
    // commands the device saw, in order.
    std::vector<std::uint32_t> chunkBytes(const std::wstring& deviceId, std::uint32_t command) const;

private:
    std::vector<wpd::ComPtr<IPortableDevice>> opened_;
    long liveAtStart_ = 0;
    long blocksAtStart_ = 0;
};

}  // namespace testing_support
