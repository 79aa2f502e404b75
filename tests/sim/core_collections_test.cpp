/*
 * Exercises the key collection and the PROPVARIANT collection through their COM interfaces, each
 * test on a collection it creates for itself. Both are read by zero-based index, and an index
 * equal to the count is refused with E_INVALIDARG. The second test also follows who owns the
 * stored values, and the type the collection reports as its contents change.
 */
#include <gtest/gtest.h>

#include "core_test_fixture.h"

namespace {

using core_test::CoreTest;
using core_test::testKey;

TEST_F(CoreTest, KeyCollectionKeepsKeysInOrder) {
    auto keys = create<IPortableDeviceKeyCollection>(wpd::CLSID_PortableDeviceKeyCollection,
                                                     wpd::IID_IPortableDeviceKeyCollection);
    ASSERT_TRUE(keys);
    for (DWORD pid : {3u, 1u, 2u}) ASSERT_EQ(keys->Add(testKey(pid)), S_OK);
    // Keys 3, 1, 2 went in, so this takes out key 1 and moves key 2 down to index 1; a collection
    // that sorted its keys would be left with 1 and 3 instead.
    ASSERT_EQ(keys->RemoveAt(1), S_OK);

    DWORD count = 0;
    ASSERT_EQ(keys->GetCount(&count), S_OK);
    ASSERT_EQ(count, 2u);
    PROPERTYKEY key{};
    ASSERT_EQ(keys->GetAt(0, &key), S_OK);
    EXPECT_EQ(key, testKey(3));
    ASSERT_EQ(keys->GetAt(1, &key), S_OK);
    EXPECT_EQ(key, testKey(2));
    EXPECT_EQ(keys->GetAt(2, &key), E_INVALIDARG);
    EXPECT_EQ(keys->RemoveAt(2), E_INVALIDARG);
    ASSERT_EQ(keys->Clear(), S_OK);
    ASSERT_EQ(keys->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST_F(CoreTest, PropVariantCollectionStoresAndHandsOutCopies) {
    auto collection = create<IPortableDevicePropVariantCollection>(wpd::CLSID_PortableDevicePropVariantCollection,
                                                                   wpd::IID_IPortableDevicePropVariantCollection);
    ASSERT_TRUE(collection);
    // The executor's pattern: make a value, add it, clear it.
    for (ULONG parameter : {0xFFFFC001u, 0u}) {
        wpd::PropVariant value;
        ASSERT_EQ(InitPropVariantFromUInt32(parameter, value.get()), S_OK);
        ASSERT_EQ(collection->Add(value.get()), S_OK);
    }
    {
        wpd::PropVariant id;
        ASSERT_EQ(InitPropVariantFromString(L"o1234", id.get()), S_OK);
        ASSERT_EQ(collection->Add(id.get()), S_OK);
    }

    DWORD count = 0;
    ASSERT_EQ(collection->GetCount(&count), S_OK);
    ASSERT_EQ(count, 3u);
    wpd::PropVariant first;
    ASSERT_EQ(collection->GetAt(0, first.get()), S_OK);
    EXPECT_EQ(first.get()->vt, VT_UI4);
    EXPECT_EQ(first.get()->ulVal, 0xFFFFC001u);
    wpd::PropVariant a;
    wpd::PropVariant b;
    ASSERT_EQ(collection->GetAt(2, a.get()), S_OK);
    ASSERT_EQ(collection->GetAt(2, b.get()), S_OK);
    EXPECT_STREQ(a.get()->pwszVal, L"o1234");
    // Each read hands out a string of its own, so clearing one variant leaves the other, and the
    // stored value, intact.
    EXPECT_NE(a.get()->pwszVal, b.get()->pwszVal);
    wpd::PropVariant none;
    EXPECT_EQ(collection->GetAt(3, none.get()), E_INVALIDARG);

    VARTYPE vt = VT_NULL;
    // Starting from VT_NULL shows that the call itself writes VT_EMPTY.
    ASSERT_EQ(collection->GetType(&vt), S_OK);
    EXPECT_EQ(vt, VT_EMPTY);  // mixed
    ASSERT_EQ(collection->RemoveAt(2), S_OK);
    ASSERT_EQ(collection->GetType(&vt), S_OK);
    EXPECT_EQ(vt, VT_UI4);
    ASSERT_EQ(collection->ChangeType(VT_UI8), S_OK);
    ASSERT_EQ(collection->GetType(&vt), S_OK);
    EXPECT_EQ(vt, VT_UI8);
    // Numbers widen from VT_UI4 to VT_UI8, but a change to strings is refused.
    EXPECT_EQ(collection->ChangeType(VT_LPWSTR), DISP_E_TYPEMISMATCH);
}

}  // namespace
