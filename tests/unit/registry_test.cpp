/*
 * Exercises the registry through append, find, select, remove and iteration, mostly with records
 * that carry nothing but an id. Three tests compare lookup results and the order of ids. The last
 * gives two records a COM handle to a sink owned by the test, whose counter shows whether moving a
 * record adds or drops a reference. Appending and removing may move records, so the tests fetch
 * pointers and iterators again after such a change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/registry.h"

namespace {

using discovery::CameraRecord;
using discovery::CameraRegistry;

CameraRecord record(std::string id) {
    CameraRecord r;
    r.id = std::move(id);
    return r;
}

std::vector<std::string> ids(const CameraRegistry& registry) {
    std::vector<std::string> out;
    for (const CameraRecord& r : registry) out.push_back(r.id);
    return out;
}

// An event sink that counts its references and is owned by the test, so a test can see
// whether the registry touches them.
struct CountingSink : IPortableDeviceEventCallback {
    // Starts at 1 for the test's own reference. Release only counts down and deletes nothing,
    // because the sink lives on the test's stack.
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE OnEvent(IPortableDeviceValues*) override { return S_OK; }
};

TEST(CameraRegistry, SelectCameraRules) {
    CameraRegistry registry;
    EXPECT_EQ(registry.selectCamera(""), nullptr);
    EXPECT_EQ(registry.selectCamera("any"), nullptr);

    registry.append(record("usb#vid_04a9#1"));
    CameraRecord* only = &*registry.begin();
    EXPECT_EQ(registry.selectCamera("usb#vid_04a9#1"), only);
    // A lone record is chosen whatever id is asked for, even an empty or unknown one. The second
    // append ends this fallback: from then on only an exact id selects.
    EXPECT_EQ(registry.selectCamera(""), only);
    EXPECT_EQ(registry.selectCamera("unrelated"), only);

    registry.append(record("usb#vid_054c#2"));
    EXPECT_EQ(registry.selectCamera("usb#vid_054c#2")->id, "usb#vid_054c#2");
    EXPECT_EQ(registry.selectCamera("usb#vid_04a9#1")->id, "usb#vid_04a9#1");
    EXPECT_EQ(registry.selectCamera(""), nullptr);
    EXPECT_EQ(registry.selectCamera("usb#vid_054c#3"), nullptr);
}

TEST(CameraRegistry, FindIsExactByteComparison) {
    CameraRegistry registry;
    registry.append(record("usb#VID_04A9#1"));
    // The explicit length keeps the byte after the NUL; a plain literal would be cut to "a", which
    // must not match here.
    registry.append(record(std::string("a\0b", 3)));
    EXPECT_NE(registry.findCamera("usb#VID_04A9#1"), nullptr);
    EXPECT_EQ(registry.findCamera("usb#vid_04a9#1"), nullptr);
    // Neither a shortened id nor one with an extra character matches, so prefixes do not count.
    EXPECT_EQ(registry.findCamera("usb#VID_04A9#"), nullptr);
    EXPECT_EQ(registry.findCamera("usb#VID_04A9#10"), nullptr);
    EXPECT_EQ(registry.findCamera("a"), nullptr);
    EXPECT_NE(registry.findCamera(std::string_view("a\0b", 3)), nullptr);
    // With two records a case-only difference selects nothing.
    EXPECT_EQ(registry.selectCamera("usb#vid_04a9#1"), nullptr);
}

// The detach pass: removing during a walk continues with the record that followed.
TEST(CameraRegistry, RemovalKeepsOrderAndWalkContinues) {
    CameraRegistry registry;
    for (const char* id : {"a", "b", "c", "d"}) registry.append(record(id));

    std::vector<std::string> visited;
    for (auto it = registry.begin(); it != registry.end();) {
        visited.push_back(it->id);
        // Advancing after a removal as well would skip "c", and after "d" would step past end().
        if (it->id == "b" || it->id == "d") it = registry.remove(it);
        else ++it;
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ids(registry), (std::vector<std::string>{"a", "c"}));
    registry.append(record("b"));
    EXPECT_EQ(ids(registry), (std::vector<std::string>{"a", "c", "b"}));
}

// Growing the list and closing gaps moves records; their handles must move with them
// without a single AddRef or Release.
TEST(CameraRegistry, MovingRecordsLeavesReferenceCountsAlone) {
    CountingSink sink;
    {
        // The inner scope destroys the registry while the sink still exists, so the count can be
        // seen falling from 3 back to 1.
        CameraRegistry registry;
        registry.append(record("first"));
        // adopt takes over a reference without adding one, so the test adds it first: 1 becomes 2.
        sink.AddRef();
        registry.begin()->eventSink = wpd::ComPtr<IPortableDeviceEventCallback>::adopt(&sink);
        registry.begin()->wantConnected = true;
        registry.begin()->isCanon = true;
        WCHAR* cookie = static_cast<WCHAR*>(CoTaskMemAlloc(8 * sizeof(WCHAR)));
        ASSERT_NE(cookie, nullptr);
        *registry.begin()->eventCookie.put() = cookie;
        ASSERT_EQ(sink.refs, 2u);

        for (int i = 0; i < 100; ++i) registry.append(record("r" + std::to_string(i)));
        registry.append(record("last"));
        sink.AddRef();
        registry.findCamera("last")->eventSink = wpd::ComPtr<IPortableDeviceEventCallback>::adopt(&sink);
        EXPECT_EQ(sink.refs, 3u);

        // Index 50 holds "r49", since "first" sits at 0. Of 102 records 101 remain, and the count
        // stays 3: the test's reference plus one each for "first" and "last".
        registry.remove(registry.begin() + 50);  // shifts "last" down by one
        EXPECT_EQ(sink.refs, 3u);

        const CameraRecord* first = registry.findCamera("first");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->eventSink.get(), &sink);
        EXPECT_EQ(first->eventCookie.get(), cookie);
        EXPECT_TRUE(first->wantConnected);
        EXPECT_TRUE(first->isCanon);
        EXPECT_FALSE(first->isSony);
        EXPECT_EQ(registry.findCamera("last")->eventSink.get(), &sink);
        EXPECT_EQ(registry.size(), 101u);
    }
    // The owners release what a record still held once the record itself is gone.
    EXPECT_EQ(sink.refs, 1u);
}

}  // namespace
