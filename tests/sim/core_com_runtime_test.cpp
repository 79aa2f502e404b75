/*
 * Checks the COM runtime functions that the classes rest on: apartments, object creation and its
 * failures, object identity and lifetime, the last error, GUID text and the task allocator. State
 * that belongs to a thread is tested on new threads, joined before the test goes on, so the main
 * thread's apartment and last error play no part in it. The object and block counters are compared
 * with a reading taken in the same test, so only the change matters and not the starting value.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core_test_fixture.h"

namespace {

using core_test::CoreTest;

TEST(CoreApartment, CountsInitialisationsPerThreadAndRefusesAModelChange) {
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        // S_FALSE is a success and counts, so it needs its own CoUninitialize; the refused call
        // after it does not count. Two successes are therefore balanced by two CoUninitialize
        // calls.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        // Still initialised once: a model change is still refused.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        // Fully uninitialised: the thread may choose again.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        CoUninitialize();
    }).join();
}

TEST_F(CoreTest, CoCreateInstanceNeedsCoInitializeOnTheCallingThread) {
    std::thread([] {
        // The non-null start value shows that the failed call itself sets the pointer to null.
        IUnknown* object = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);

        // A balanced pair leaves the thread as it was before, so creation is refused again.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
        EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)),
                  CO_E_NOTINITIALIZED);
    }).join();
}

TEST_F(CoreTest, CoCreateInstanceFailures) {
    const CLSID unknownClass{0xDEADBEEF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    wpd::ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.putVoid()),
              REGDB_E_CLASSNOTREG);

    // Passing an outer object asks for aggregation, which the class refuses even though the class
    // and the interface are both known.
    auto outer = newValues();
    EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceValues, outer.get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                               object.putVoid()),
              CLASS_E_NOAGGREGATION);

    // A class that does not implement the interface asked for.
    EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDeviceValues, object.putVoid()),
              E_NOINTERFACE);
    EXPECT_FALSE(object);
}

TEST_F(CoreTest, CoreClassesAnswerToTheirInterfacesAndIUnknown) {
    struct Class {
        const CLSID& clsid;
        const IID& iid;
    };
    for (const Class& c :
         {Class{wpd::CLSID_PortableDeviceValues, wpd::IID_IPortableDeviceValues},
          Class{wpd::CLSID_PortableDeviceKeyCollection, wpd::IID_IPortableDeviceKeyCollection},
          Class{wpd::CLSID_PortableDevicePropVariantCollection, wpd::IID_IPortableDevicePropVariantCollection}}) {
        const long live = sim::detail::liveObjectCount();
        auto object = create<IUnknown>(c.clsid, c.iid);
        ASSERT_TRUE(object);
        EXPECT_EQ(sim::detail::liveObjectCount(), live + 1);
        wpd::ComPtr<IUnknown> same;
        EXPECT_EQ(object->QueryInterface(IID_IUnknown, same.putVoid()), S_OK);
        EXPECT_EQ(object->QueryInterface(IID_IStream, same.putVoid()), E_NOINTERFACE);
        same.reset();
        object.reset();
        // The object goes only when both pointers have let go of it; a reference leaked by either
        // QueryInterface would keep the count at live + 1.
        EXPECT_EQ(sim::detail::liveObjectCount(), live);
    }
}

TEST(CoreLastError, IsPerThread) {
    SetLastError(ERROR_NOT_FOUND);
    std::thread([] {
        // The new thread starts at ERROR_SUCCESS rather than inheriting ERROR_NOT_FOUND, and what
        // it sets next does not reach the main thread.
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        SetLastError(ERROR_GEN_FAILURE);
    }).join();
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

TEST(CoreGuidText, WritesTheBracedUpperCaseFormOrNothingWhenTooSmall) {
    const GUID guid{0x0C15D503, 0xD017, 0x47CE, {0x90, 0x16, 0x7B, 0x3F, 0x97, 0x87, 0x21, 0xCC}};
    // 32 hex digits, four hyphens and two braces make 38 characters; the terminator makes 39, and
    // the return value counts it too.
    wchar_t text[39];
    ASSERT_EQ(StringFromGUID2(guid, text, 39), 39);
    EXPECT_STREQ(text, L"{0C15D503-D017-47CE-9016-7B3F978721CC}");

    wchar_t small[38] = {L'x'};
    EXPECT_EQ(StringFromGUID2(guid, small, 38), 0);
    EXPECT_EQ(small[0], L'x');
}

TEST_F(CoreTest, TaskAllocatorCountsBlocksUntilFreed) {
    const long before = sim::detail::outstandingTaskBlockCount();
    void* a = CoTaskMemAlloc(16);
    // A request for zero bytes still gives a real block, which counts and has to be freed.
    void* empty = CoTaskMemAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(sim::detail::outstandingTaskBlockCount(), before + 2);

    // The block may move as it grows, but it stays one block in the count.
    a = CoTaskMemRealloc(a, 1 << 20);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(sim::detail::outstandingTaskBlockCount(), before + 2);
    EXPECT_EQ(CoTaskMemRealloc(empty, 0), nullptr);  // frees
    CoTaskMemFree(a);
    CoTaskMemFree(nullptr);
    EXPECT_EQ(sim::detail::outstandingTaskBlockCount(), before);
}

}  // namespace
