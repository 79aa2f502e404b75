// Shared by the platform core's tests: a fixture that initialises COM on the test thread and
// proves, at the end of every test, that no COM object or task block was left behind.
#pragma once

#include <gtest/gtest.h>

#include "core/counters.h"
#include "core/fault_registry.h"
#include "wpd/com_ptr.h"
#include "wpd/keys.h"

namespace core_test {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        objects_ = sim::detail::liveObjectCount();
        blocks_ = sim::detail::outstandingTaskBlockCount();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }

    void TearDown() override {
        sim::detail::clearFaults();
        CoUninitialize();
        EXPECT_EQ(sim::detail::liveObjectCount(), objects_) << "COM objects left alive";
        EXPECT_EQ(sim::detail::outstandingTaskBlockCount(), blocks_) << "task blocks left unfreed";
    }

    template <class I>
    static wpd::ComPtr<I> create(const CLSID& clsid, const IID& iid) {
        wpd::ComPtr<I> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object.putVoid()), S_OK);
        return object;
    }
    static wpd::ComPtr<IPortableDeviceValues> newValues() {
        return create<IPortableDeviceValues>(wpd::CLSID_PortableDeviceValues, wpd::IID_IPortableDeviceValues);
    }

private:
    long objects_ = 0;
    long blocks_ = 0;
};

// Keys of no meaning, for values sets.
constexpr GUID kTestFmtid{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
constexpr PROPERTYKEY testKey(DWORD pid) { return {kTestFmtid, pid}; }

}  // namespace core_test
