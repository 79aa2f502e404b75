/*
 * Exercises fault injection: a fault names a call, says which call of that name to fail counted
 * from the injection, and strikes once or, when its last argument is true, on each later call
 * until clearFaults(). Names are plain strings, such as an interface and method or a function, and
 * callCount() gives the calls counted under one. Counts are compared with a reading taken in the
 * same test. A fault shows in the form its call can express: an HRESULT from a method, null from
 * the allocator, or zero with a last error from a text conversion.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/faults.h"
#include "core_test_fixture.h"

namespace {

using core_test::CoreTest;
using core_test::testKey;
using sim::detail::callCount;
using sim::detail::injectFault;

// Returns the HRESULT instead of asserting on it, so that a test can expect the creation to fail.
HRESULT createValues(wpd::ComPtr<IPortableDeviceValues>& values) {
    return CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                            wpd::IID_IPortableDeviceValues, values.putVoid());
}

TEST_F(CoreTest, OneShotFaultFailsOnlyTheNthCallCountedFromInjection) {
    auto values = newValues();
    const char* call = "IPortableDeviceValues::SetUnsignedIntegerValue";
    ASSERT_EQ(values->SetUnsignedIntegerValue(testKey(1), 1), S_OK);  // before injection: not counted toward it
    const std::uint64_t before = callCount(call);
    // Counting starts here: the first call passes, the second fails, and the third passes because
    // a one-shot fault is spent once it has struck.
    injectFault(call, 2, E_ACCESSDENIED, false);

    EXPECT_EQ(values->SetUnsignedIntegerValue(testKey(1), 2), S_OK);
    EXPECT_EQ(values->SetUnsignedIntegerValue(testKey(1), 3), E_ACCESSDENIED);
    EXPECT_EQ(values->SetUnsignedIntegerValue(testKey(1), 4), S_OK);
    // The failed call is counted like the two that succeeded.
    EXPECT_EQ(callCount(call), before + 3);

    // The failed call changed nothing.
    ASSERT_EQ(values->SetUnsignedIntegerValue(testKey(2), 0), S_OK);
    ULONG read = 0;
    ASSERT_EQ(values->GetUnsignedIntegerValue(testKey(1), &read), S_OK);
    EXPECT_EQ(read, 4u);
}

TEST_F(CoreTest, ContinuingFaultFailsEveryCallFromTheNthUntilCleared) {
    auto values = newValues();
    ASSERT_EQ(values->SetStringValue(testKey(1), L"x"), S_OK);
    injectFault("IPortableDeviceValues::GetStringValue", 2, E_FAIL, true);

    wpd::TaskString text;
    EXPECT_EQ(values->GetStringValue(testKey(1), text.put()), S_OK);
    EXPECT_EQ(values->GetStringValue(testKey(1), text.put()), E_FAIL);
    EXPECT_EQ(values->GetStringValue(testKey(1), text.put()), E_FAIL);
    // The stored string was never touched by the failures, so the same key reads normally as soon
    // as the fault is lifted.
    sim::detail::clearFaults();
    EXPECT_EQ(values->GetStringValue(testKey(1), text.put()), S_OK);
}

TEST_F(CoreTest, FaultsForSeveralCallsArePendingAtOnce) {
    auto values = newValues();
    ASSERT_EQ(values->SetUnsignedIntegerValue(testKey(1), 1), S_OK);
    injectFault("IPortableDeviceValues::GetUnsignedIntegerValue", 1, E_ABORT, false);
    // Each fault counts calls of its own name only: the GetUnsignedIntegerValue call between the
    // two GetCount calls does not bring this one forward.
    injectFault("IPortableDeviceValues::GetCount", 2, E_HANDLE, false);

    DWORD count = 0;
    EXPECT_EQ(values->GetCount(&count), S_OK);
    ULONG read = 0;
    EXPECT_EQ(values->GetUnsignedIntegerValue(testKey(1), &read), E_ABORT);
    EXPECT_EQ(values->GetCount(&count), E_HANDLE);
    EXPECT_EQ(values->GetUnsignedIntegerValue(testKey(1), &read), S_OK);
}

TEST_F(CoreTest, CoCreateInstanceCountsUnderItsNameAndTheClassName) {
    const std::uint64_t all = callCount("CoCreateInstance");
    const std::uint64_t ofValues = callCount("CoCreateInstance:PortableDeviceValues");
    const std::uint64_t ofKeys = callCount("CoCreateInstance:PortableDeviceKeyCollection");

    // A fault on the class name hits that class only.
    injectFault("CoCreateInstance:PortableDeviceValues", 1, E_OUTOFMEMORY, false);
    wpd::ComPtr<IPortableDeviceKeyCollection> keys;
    ASSERT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDeviceKeyCollection, keys.putVoid()),
              S_OK);
    wpd::ComPtr<IPortableDeviceValues> values;
    EXPECT_EQ(createValues(values), E_OUTOFMEMORY);
    EXPECT_FALSE(values);

    // A fault on the plain name hits whatever class comes next.
    injectFault("CoCreateInstance", 1, E_ACCESSDENIED, false);
    EXPECT_EQ(createValues(values), E_ACCESSDENIED);
    EXPECT_EQ(createValues(values), S_OK);

    // Four creations were tried: one key collection and three values sets, two of which failed. A
    // failed creation still counts under both of its names, whichever of them carried the fault.
    EXPECT_EQ(callCount("CoCreateInstance"), all + 4);
    EXPECT_EQ(callCount("CoCreateInstance:PortableDeviceValues"), ofValues + 3);
    EXPECT_EQ(callCount("CoCreateInstance:PortableDeviceKeyCollection"), ofKeys + 1);
}

TEST_F(CoreTest, AllocatorFaultFailsTheCopiesHandedOut) {
    auto values = newValues();
    BYTE bytes[4] = {1, 2, 3, 4};
    ASSERT_EQ(values->SetStringValue(testKey(1), L"x"), S_OK);
    ASSERT_EQ(values->SetBufferValue(testKey(2), bytes, 4), S_OK);
    // Set only after both values are stored, so that the fault meets the copies made for the
    // caller and not the storing.
    injectFault("CoTaskMemAlloc", 1, E_FAIL, true);

    LPWSTR text = nullptr;
    // The allocator can report failure only as null, so the injected E_FAIL does not come through;
    // the reader turns the null into E_OUTOFMEMORY and leaves the caller's pointer null.
    EXPECT_EQ(values->GetStringValue(testKey(1), &text), E_OUTOFMEMORY);
    EXPECT_EQ(text, nullptr);
    BYTE* buffer = nullptr;
    DWORD size = 0;
    EXPECT_EQ(values->GetBufferValue(testKey(2), &buffer, &size), E_OUTOFMEMORY);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(CoTaskMemAlloc(1), nullptr);
    wchar_t guidText[39];
    EXPECT_EQ(StringFromGUID2(wpd::CLSID_PortableDevice, guidText, 39), 39);  // allocates nothing
}

TEST_F(CoreTest, InternalCallsAreNeitherCountedNorFailed) {
    auto values = newValues();
    const char* call = "IPortableDeviceValues::SetGuidValue";
    injectFault(call, 1, E_FAIL, true);
    const std::uint64_t before = callCount(call);
    {
        // The pending fault would hit this very call if it were counted. The scope ends with the
        // braces, and the next call outside them is the first to meet the fault.
        sim::detail::InternalCallScope internal;
        EXPECT_EQ(values->SetGuidValue(testKey(1), wpd::CLSID_PortableDevice), S_OK);
    }
    EXPECT_EQ(callCount(call), before);
    EXPECT_EQ(values->SetGuidValue(testKey(1), wpd::CLSID_PortableDevice), E_FAIL);
}

TEST_F(CoreTest, ConversionFaultsSetTheLastError) {
    // The conversion returns a length and not an HRESULT, so the fault shows as 0, and the Win32
    // code wrapped here comes back unwrapped from GetLastError().
    injectFault("MultiByteToWideChar", 1, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), false);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 0), 1);
}

}  // namespace
