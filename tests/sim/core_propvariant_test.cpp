/*
 * Checks what copying and clearing a PROPVARIANT do to memory and references, and what an
 * initialiser leaves when allocation fails. A string, a GUID, a byte vector and an interface
 * pointer are each copied; pointers, contents, the reference count and the task-block count are
 * compared, and after clearing the counts must be back where they began.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core_test_fixture.h"

namespace {

using core_test::CoreTest;

TEST_F(CoreTest, PropVariantCopyIsDeepAndClearFreesEveryKind) {
    const long blocks = sim::detail::outstandingTaskBlockCount();
    auto object = newValues();
    GUID guid{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
    UCHAR bytes[3] = {0xAA, 0xBB, 0xCC};

    PROPVARIANT sources[4];
    for (auto& pv : sources) PropVariantInit(&pv);
    ASSERT_EQ(InitPropVariantFromString(L"text", &sources[0]), S_OK);
    // These three sources only borrow: two point at stack variables and the last holds the object
    // without an AddRef. They must not be cleared, which is why only sources[0] is cleared at the
    // end.
    sources[1].vt = VT_CLSID;
    sources[1].puuid = &guid;
    sources[2].vt = VT_VECTOR | VT_UI1;
    sources[2].caub = {3, bytes};
    sources[3].vt = VT_UNKNOWN;
    sources[3].punkVal = object.get();

    wpd::PropVariant copies[4];
    for (int i = 0; i < 4; ++i) ASSERT_EQ(PropVariantCopy(copies[i].get(), &sources[i]), S_OK);

    EXPECT_NE(copies[0].get()->pwszVal, sources[0].pwszVal);
    EXPECT_STREQ(copies[0].get()->pwszVal, L"text");
    EXPECT_NE(copies[1].get()->puuid, &guid);
    EXPECT_EQ(*copies[1].get()->puuid, guid);
    EXPECT_NE(copies[2].get()->caub.pElems, bytes);
    ASSERT_EQ(copies[2].get()->caub.cElems, 3u);
    EXPECT_EQ(std::memcmp(copies[2].get()->caub.pElems, bytes, 3), 0);
    EXPECT_EQ(copies[3].get()->punkVal, object.get());
    // The copy holds its own reference: ours, the copy's, and the one AddRef makes now.
    EXPECT_EQ(object->AddRef(), 3u);
    object->Release();

    // Three strings/buffers copied plus the original string.
    EXPECT_EQ(sim::detail::outstandingTaskBlockCount(), blocks + 4);
    for (auto& copy : copies) copy.clear();
    EXPECT_EQ(copies[0].get()->vt, VT_EMPTY);
    // With the copy's reference released, our own and the one made here are left.
    EXPECT_EQ(object->AddRef(), 2u);
    object->Release();
    EXPECT_EQ(PropVariantClear(&sources[0]), S_OK);
    EXPECT_EQ(sim::detail::outstandingTaskBlockCount(), blocks);
}

TEST_F(CoreTest, InitialisersAndAllocationFailure) {
    wpd::PropVariant number;
    ASSERT_EQ(InitPropVariantFromUInt32(0xFFFFFFFF, number.get()), S_OK);
    EXPECT_EQ(number.get()->vt, VT_UI4);
    EXPECT_EQ(number.get()->ulVal, 0xFFFFFFFFu);

    sim::detail::injectFault("CoTaskMemAlloc", 1, E_FAIL, false);
    wpd::PropVariant text;
    EXPECT_EQ(InitPropVariantFromString(L"x", text.get()), E_OUTOFMEMORY);
    // VT_EMPTY means the variant owns nothing, so clearing it later frees nothing.
    EXPECT_EQ(text.get()->vt, VT_EMPTY);
}

}  // namespace
