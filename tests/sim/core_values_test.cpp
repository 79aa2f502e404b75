/*
 * Checks what an IPortableDeviceValues set stores, what it hands back and which HRESULT it gives
 * when a call can't be met. Values go in through typed setters or SetValue and come out through
 * typed getters, GetValue or, by position, GetAt. A test begins with a fresh, empty set from the
 * fixture, so key numbers can be reused between tests. Memory and references cross the interface,
 * so some tests also count task blocks or COM references to pin down who owns what. The last test
 * shares one set between threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/variant_codes.h"
#include "core_test_fixture.h"

namespace {

using core_test::CoreTest;
using core_test::testKey;

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

// The set is made after the base fixture is up and released before it goes down, so its whole life
// lies inside the base fixture's.
class CoreValues : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        values_ = newValues();
        // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
        // values_ without checking it.
        ASSERT_TRUE(values_);
    }
    void TearDown() override {
        values_.reset();
        CoreTest::TearDown();
    }
    wpd::ComPtr<IPortableDeviceValues> values_;
};

TEST_F(CoreValues, TypedValuesRoundTrip) {
    // All sixteen bytes differ, so swapped or lost fields would show in the comparison.
    const GUID guid{0xA1B2C3D4, 0xE5F6, 0x0718, {0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F, 0x90}};
    const PROPERTYKEY keyValue = testKey(77);
    ASSERT_EQ(values_->SetStringValue(testKey(1), L"Brindle \u00E9"), S_OK);
    ASSERT_EQ(values_->SetUnsignedIntegerValue(testKey(2), 0xFFFFFFFFu), S_OK);
    ASSERT_EQ(values_->SetUnsignedLargeIntegerValue(testKey(3), 0x123456789ABCDEFull), S_OK);
    ASSERT_EQ(values_->SetSignedIntegerValue(testKey(4), -5), S_OK);
    // -(2^40) has 32 zero bits at the bottom: cut to a LONG it would read back as 0.
    ASSERT_EQ(values_->SetSignedLargeIntegerValue(testKey(5), -(1ll << 40)), S_OK);
    ASSERT_EQ(values_->SetBoolValue(testKey(6), TRUE), S_OK);
    ASSERT_EQ(values_->SetErrorValue(testKey(7), E_ABORT), S_OK);
    ASSERT_EQ(values_->SetGuidValue(testKey(8), guid), S_OK);
    ASSERT_EQ(values_->SetKeyValue(testKey(9), keyValue), S_OK);
    // 1.5 is exact in binary, so plain equality is enough when it is read back.
    ASSERT_EQ(values_->SetFloatValue(testKey(10), 1.5f), S_OK);

    wpd::TaskString text;
    ASSERT_EQ(values_->GetStringValue(testKey(1), text.put()), S_OK);
    EXPECT_STREQ(text.get(), L"Brindle \u00E9");
    ULONG u32 = 0;
    EXPECT_EQ(values_->GetUnsignedIntegerValue(testKey(2), &u32), S_OK);
    EXPECT_EQ(u32, 0xFFFFFFFFu);
    ULONGLONG u64 = 0;
    EXPECT_EQ(values_->GetUnsignedLargeIntegerValue(testKey(3), &u64), S_OK);
    EXPECT_EQ(u64, 0x123456789ABCDEFull);
    LONG i32 = 0;
    EXPECT_EQ(values_->GetSignedIntegerValue(testKey(4), &i32), S_OK);
    EXPECT_EQ(i32, -5);
    LONGLONG i64 = 0;
    EXPECT_EQ(values_->GetSignedLargeIntegerValue(testKey(5), &i64), S_OK);
    EXPECT_EQ(i64, -(1ll << 40));
    BOOL flag = FALSE;
    EXPECT_EQ(values_->GetBoolValue(testKey(6), &flag), S_OK);
    EXPECT_EQ(flag, TRUE);
    HRESULT error = S_OK;
    EXPECT_EQ(values_->GetErrorValue(testKey(7), &error), S_OK);
    EXPECT_EQ(error, E_ABORT);
    GUID readGuid{};
    EXPECT_EQ(values_->GetGuidValue(testKey(8), &readGuid), S_OK);
    EXPECT_EQ(readGuid, guid);
    PROPERTYKEY readKey{};
    EXPECT_EQ(values_->GetKeyValue(testKey(9), &readKey), S_OK);
    EXPECT_EQ(readKey, keyValue);
    FLOAT real = 0;
    EXPECT_EQ(values_->GetFloatValue(testKey(10), &real), S_OK);
    EXPECT_EQ(real, 1.5f);

    // What GetValue reports for the types WPD gives them.
    const VARTYPE expected[] = {VT_LPWSTR, VT_UI4, VT_UI8, VT_I4, VT_I8, VT_BOOL, VT_ERROR, VT_CLSID};
    // Entry i belongs to key i + 1, so the table must stay in the order of the setters above. It
    // covers keys 1 to 8; the key and float values are checked through their typed getters alone.
    for (DWORD i = 0; i < std::size(expected); ++i) {
        wpd::PropVariant pv;
        ASSERT_EQ(values_->GetValue(testKey(i + 1), pv.get()), S_OK);
        EXPECT_EQ(pv.get()->vt, expected[i]) << "key " << i + 1;
    }
}

TEST_F(CoreValues, AbsentKeyIsNotFoundAndLeavesOutParametersAlone) {
    ULONG u32 = 42;
    // 0x1 and 42 are markers that no successful read would leave behind. The pointers are compared
    // but not dereferenced or freed; finding them unchanged proves that a failed getter writes
    // nothing.
    LPWSTR text = reinterpret_cast<LPWSTR>(0x1);
    BYTE* buffer = reinterpret_cast<BYTE*>(0x1);
    DWORD size = 42;
    IUnknown* unknown = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(values_->GetUnsignedIntegerValue(testKey(1), &u32), kNotFound);
    EXPECT_EQ(values_->GetStringValue(testKey(1), &text), kNotFound);
    EXPECT_EQ(values_->GetBufferValue(testKey(1), &buffer, &size), kNotFound);
    EXPECT_EQ(values_->GetIUnknownValue(testKey(1), &unknown), kNotFound);
    EXPECT_EQ(values_->RemoveValue(testKey(1)), kNotFound);
    EXPECT_EQ(u32, 42u);
    EXPECT_EQ(text, reinterpret_cast<LPWSTR>(0x1));
    EXPECT_EQ(buffer, reinterpret_cast<BYTE*>(0x1));
    EXPECT_EQ(size, 42u);
    EXPECT_EQ(unknown, reinterpret_cast<IUnknown*>(0x1));

    // Same key, other property id: a different key.
    ASSERT_EQ(values_->SetUnsignedIntegerValue(testKey(2), 1), S_OK);
    // The set is no longer empty here, so this miss comes from comparing keys and not from an
    // empty set.
    EXPECT_EQ(values_->GetUnsignedIntegerValue(testKey(1), &u32), kNotFound);
}

TEST_F(CoreValues, IntegersWidenAndNarrowWhenTheyFitOtherTypesMismatch) {
    ASSERT_EQ(values_->SetUnsignedIntegerValue(testKey(1), 7), S_OK);
    ASSERT_EQ(values_->SetUnsignedLargeIntegerValue(testKey(2), 9), S_OK);
    // 2^32 is one more than a ULONG can hold, while the 9 stored above in the same 64-bit type
    // still fits and narrows.
    ASSERT_EQ(values_->SetUnsignedLargeIntegerValue(testKey(3), 0x100000000ull), S_OK);
    ASSERT_EQ(values_->SetStringValue(testKey(4), L"7"), S_OK);
    ASSERT_EQ(values_->SetSignedIntegerValue(testKey(5), -1), S_OK);

    ULONGLONG u64 = 0;
    EXPECT_EQ(values_->GetUnsignedLargeIntegerValue(testKey(1), &u64), S_OK);
    EXPECT_EQ(u64, 7u);
    ULONG u32 = 0;
    EXPECT_EQ(values_->GetUnsignedIntegerValue(testKey(2), &u32), S_OK);
    EXPECT_EQ(u32, 9u);
    // The 5 must outlive three failed reads: 2^32 is too large, -1 has no unsigned form and gives
    // overflow instead of 0xFFFFFFFF, and the string "7" is not parsed as a number.
    u32 = 5;
    EXPECT_EQ(values_->GetUnsignedIntegerValue(testKey(3), &u32), sim::detail::DISP_E_OVERFLOW);
    EXPECT_EQ(values_->GetUnsignedIntegerValue(testKey(5), &u32), sim::detail::DISP_E_OVERFLOW);
    EXPECT_EQ(values_->GetUnsignedIntegerValue(testKey(4), &u32), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(u32, 5u);
    wpd::TaskString text;
    EXPECT_EQ(values_->GetStringValue(testKey(1), text.put()), DISP_E_TYPEMISMATCH);
    GUID guid{};
    EXPECT_EQ(values_->GetGuidValue(testKey(4), &guid), DISP_E_TYPEMISMATCH);
    BYTE* buffer = nullptr;
    DWORD size = 0;
    EXPECT_EQ(values_->GetBufferValue(testKey(1), &buffer, &size), DISP_E_TYPEMISMATCH);
}

// Order is part of the contract. Key 1 keeps position 0 although its type changes from integer to
// string, and removing key 2 closes the gap, so key 3 moves from position 2 to 1.
TEST_F(CoreValues, SettingAnExistingKeyReplacesItInPlace) {
    ASSERT_EQ(values_->SetUnsignedIntegerValue(testKey(1), 1), S_OK);
    ASSERT_EQ(values_->SetUnsignedIntegerValue(testKey(2), 2), S_OK);
    ASSERT_EQ(values_->SetUnsignedIntegerValue(testKey(3), 3), S_OK);
    ASSERT_EQ(values_->SetStringValue(testKey(1), L"one"), S_OK);
    ASSERT_EQ(values_->RemoveValue(testKey(2)), S_OK);

    DWORD count = 0;
    ASSERT_EQ(values_->GetCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    PROPERTYKEY key{};
    wpd::PropVariant value;
    ASSERT_EQ(values_->GetAt(0, &key, value.get()), S_OK);
    EXPECT_EQ(key, testKey(1));
    EXPECT_EQ(value.get()->vt, VT_LPWSTR);
    EXPECT_STREQ(value.get()->pwszVal, L"one");
    // The value pointer may be null when just the key is wanted.
    ASSERT_EQ(values_->GetAt(1, &key, nullptr), S_OK);
    EXPECT_EQ(key, testKey(3));
    // Positions run from 0 to count - 1, so with two entries left, 2 is the first one out of
    // range.
    EXPECT_EQ(values_->GetAt(2, &key, nullptr), E_INVALIDARG);

    ASSERT_EQ(values_->Clear(), S_OK);
    ASSERT_EQ(values_->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(CoreValues, SetValueAndGetValueCopy) {
    wpd::PropVariant in;
    ASSERT_EQ(InitPropVariantFromString(L"abc", in.get()), S_OK);
    ASSERT_EQ(values_->SetValue(testKey(1), in.get()), S_OK);
    in.get()->pwszVal[0] = L'X';  // the set holds its own copy

    wpd::PropVariant out1;
    wpd::PropVariant out2;
    ASSERT_EQ(values_->GetValue(testKey(1), out1.get()), S_OK);
    ASSERT_EQ(values_->GetValue(testKey(1), out2.get()), S_OK);
    EXPECT_STREQ(out1.get()->pwszVal, L"abc");
    // Two reads must give two allocations, or the two variants would free the same string.
    EXPECT_NE(out1.get()->pwszVal, out2.get()->pwszVal);

    // A plain PROPVARIANT is enough here: the bad type tag owns nothing that would have to be
    // freed.
    PROPVARIANT bad;
    PropVariantInit(&bad);
    bad.vt = 0x7FFF;
    EXPECT_EQ(values_->SetValue(testKey(2), &bad), sim::detail::DISP_E_BADVARTYPE);
}

TEST_F(CoreValues, BuffersAreCopiedInAndOutAndTheCallerOwnsWhatItGets) {
    // Later checks are relative to this count, so blocks that were already outstanding don't
    // matter.
    const long blocks = sim::detail::outstandingTaskBlockCount();
    std::vector<BYTE> bytes(300000);
    // The pattern starts 0, 7, 14 and wraps at 256. Byte 0 is therefore 0 in the set, and still 0
    // there after the flip below makes it 0xFF in the vector; this is why the memcmp starts at
    // byte 1.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
    ASSERT_EQ(values_->SetBufferValue(testKey(1), bytes.data(), static_cast<DWORD>(bytes.size())), S_OK);
    bytes[0] ^= 0xFF;  // the set copied the bytes in
    // Storing values costs the program no task blocks; only what it is handed does.
    EXPECT_EQ(sim::detail::outstandingTaskBlockCount(), blocks);

    wpd::TaskMem<BYTE> out;
    DWORD size = 0;
    ASSERT_EQ(values_->GetBufferValue(testKey(1), out.put(), &size), S_OK);
    ASSERT_EQ(size, bytes.size());
    EXPECT_EQ(out.get()[0], 0);
    EXPECT_EQ(std::memcmp(out.get() + 1, bytes.data() + 1, bytes.size() - 1), 0);
    EXPECT_EQ(sim::detail::outstandingTaskBlockCount(), blocks + 1);
    out.get()[1] ^= 0xFF;  // and hands out a copy
    wpd::TaskMem<BYTE> again;
    ASSERT_EQ(values_->GetBufferValue(testKey(1), again.put(), &size), S_OK);
    // The flip turned 7 into 0xF8 in the first copy; the second copy must still hold 7.
    EXPECT_EQ(again.get()[1], bytes[1]);
    out.reset();
    again.reset();
    EXPECT_EQ(sim::detail::outstandingTaskBlockCount(), blocks);

    // A buffer of no bytes is a value too.
    ASSERT_EQ(values_->SetBufferValue(testKey(2), nullptr, 0), S_OK);
    // Success must overwrite this marker, since the pointer goes to CoTaskMemFree afterwards. Null
    // would do as well as a real block, because CoTaskMemFree accepts null.
    BYTE* empty = reinterpret_cast<BYTE*>(0x1);
    size = 5;
    ASSERT_EQ(values_->GetBufferValue(testKey(2), &empty, &size), S_OK);
    EXPECT_EQ(size, 0u);
    CoTaskMemFree(empty);
    wpd::PropVariant pv;
    ASSERT_EQ(values_->GetValue(testKey(2), pv.get()), S_OK);
    EXPECT_EQ(pv.get()->vt, VT_VECTOR | VT_UI1);
    EXPECT_EQ(pv.get()->caub.cElems, 0u);
}

TEST_F(CoreValues, StoredObjectsAreReferencedOnSetAndOnGet) {
    auto inner = newValues();
    auto params = create<IPortableDevicePropVariantCollection>(wpd::CLSID_PortableDevicePropVariantCollection,
                                                               wpd::IID_IPortableDevicePropVariantCollection);
    ASSERT_EQ(values_->SetIPortableDeviceValuesValue(testKey(1), inner.get()), S_OK);
    // The MTP extension parameters travel as a plain IUnknown value.
    ASSERT_EQ(values_->SetIUnknownValue(testKey(2), params.get()), S_OK);
    // AddRef returns the new count, which makes it a way to read the count; the Release that
    // follows undoes it.
    EXPECT_EQ(inner->AddRef(), 3u);  // ours, the set's, this one
    inner->Release();

    wpd::ComPtr<IPortableDeviceValues> readInner;
    ASSERT_EQ(values_->GetIPortableDeviceValuesValue(testKey(1), readInner.put()), S_OK);
    EXPECT_EQ(readInner.get(), inner.get());
    wpd::ComPtr<IPortableDevicePropVariantCollection> readParams;
    // Stored as a plain IUnknown, the object can still be read through the typed getter, and it is
    // the same object.
    ASSERT_EQ(values_->GetIPortableDevicePropVariantCollectionValue(testKey(2), readParams.put()), S_OK);
    EXPECT_EQ(readParams.get(), params.get());
    wpd::ComPtr<IUnknown> unknown;
    ASSERT_EQ(values_->GetIUnknownValue(testKey(1), unknown.put()), S_OK);
    EXPECT_EQ(inner->AddRef(), 5u);  // + the two read references
    inner->Release();

    wpd::ComPtr<IPortableDeviceKeyCollection> wrong;
    // The stored object is a values set, so asking for a key collection fails on the interface and
    // not on the value's type.
    EXPECT_EQ(values_->GetIPortableDeviceKeyCollectionValue(testKey(1), wrong.put()), E_NOINTERFACE);
    EXPECT_EQ(values_->SetIUnknownValue(testKey(3), nullptr), E_POINTER);

    // Removing the value drops the set's reference.
    readInner.reset();
    unknown.reset();
    ASSERT_EQ(values_->RemoveValue(testKey(1)), S_OK);
    // Left are our own reference and the one just added.
    EXPECT_EQ(inner->AddRef(), 2u);
    inner->Release();
}

TEST_F(CoreValues, NullOutPointersAreRefused) {
    ASSERT_EQ(values_->SetUnsignedIntegerValue(testKey(1), 1), S_OK);
    EXPECT_EQ(values_->GetCount(nullptr), E_POINTER);
    EXPECT_EQ(values_->GetUnsignedIntegerValue(testKey(1), nullptr), E_POINTER);
    // Key 1 holds an integer, so E_POINTER here shows that the null check wins over the type
    // mismatch.
    EXPECT_EQ(values_->GetStringValue(testKey(1), nullptr), E_POINTER);
    EXPECT_EQ(values_->GetValue(testKey(1), nullptr), E_POINTER);
    EXPECT_EQ(values_->GetIUnknownValue(testKey(1), nullptr), E_POINTER);
    EXPECT_EQ(values_->SetStringValue(testKey(2), nullptr), E_POINTER);
    // Null data is refused because the size is 4; with size 0 the same null is a valid empty
    // buffer.
    EXPECT_EQ(values_->SetBufferValue(testKey(2), nullptr, 4), E_POINTER);
}

TEST_F(CoreValues, ConcurrentWritersAndReadersSeeWholeValues) {
    constexpr int kThreads = 4;
    constexpr ULONG kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The loop variable t is captured by value because it changes while the threads run.
        threads.emplace_back([this, t] {
            const PROPERTYKEY own = testKey(100 + t);
            for (ULONG i = 0; i < kRounds; ++i) {
                values_->SetUnsignedIntegerValue(own, i);
                // All threads write the same text, so whichever write came last, a reader must get
                // "shared" whole, even while the string is being replaced.
                values_->SetStringValue(testKey(1), L"shared");
                ULONG read = 0;
                // ASSERT returns from the lambda, so a failure ends this thread's rounds while the
                // other threads carry on.
                ASSERT_EQ(values_->GetUnsignedIntegerValue(own, &read), S_OK);
                ASSERT_EQ(read, i);
                wpd::TaskString text;
                ASSERT_EQ(values_->GetStringValue(testKey(1), text.put()), S_OK);
                ASSERT_STREQ(text.get(), L"shared");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    DWORD count = 0;
    ASSERT_EQ(values_->GetCount(&count), S_OK);
    // One shared key and four own keys make 5, however many of the 8000 rounds replaced them.
    EXPECT_EQ(count, 1u + kThreads);
}

}  // namespace
