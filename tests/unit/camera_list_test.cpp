#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera_list.h"
#include "drivers/makers.h"

namespace {

using camera::Camera;
using camera::CameraList;

Camera camera(std::string id) {
    Camera r;
    r.id = std::move(id);
    return r;
}

std::vector<std::string> ids(const CameraList& cameras) {
    std::vector<std::string> out;
    for (const Camera& r : cameras) out.push_back(r.id);
    return out;
}

// An event sink that counts its references and is owned by the test, so a test can see
// whether the list touches them.
struct CountingSink : IPortableDeviceEventCallback {
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE OnEvent(IPortableDeviceValues*) override { return S_OK; }
};

TEST(CameraList, SelectCameraRules) {
    CameraList cameras;
    EXPECT_EQ(cameras.selectCamera(""), nullptr);
    EXPECT_EQ(cameras.selectCamera("any"), nullptr);

    cameras.append(camera("usb#vid_04a9#1"));
    Camera* only = &*cameras.begin();
    EXPECT_EQ(cameras.selectCamera("usb#vid_04a9#1"), only);
    EXPECT_EQ(cameras.selectCamera(""), only);
    EXPECT_EQ(cameras.selectCamera("unrelated"), only);

    cameras.append(camera("usb#vid_054c#2"));
    EXPECT_EQ(cameras.selectCamera("usb#vid_054c#2")->id, "usb#vid_054c#2");
    EXPECT_EQ(cameras.selectCamera("usb#vid_04a9#1")->id, "usb#vid_04a9#1");
    EXPECT_EQ(cameras.selectCamera(""), nullptr);
    EXPECT_EQ(cameras.selectCamera("usb#vid_054c#3"), nullptr);
}

TEST(CameraList, FindIsExactByteComparison) {
    CameraList cameras;
    cameras.append(camera("usb#VID_04A9#1"));
    cameras.append(camera(std::string("a\0b", 3)));
    EXPECT_NE(cameras.findCamera("usb#VID_04A9#1"), nullptr);
    EXPECT_EQ(cameras.findCamera("usb#vid_04a9#1"), nullptr);
    EXPECT_EQ(cameras.findCamera("usb#VID_04A9#"), nullptr);
    EXPECT_EQ(cameras.findCamera("usb#VID_04A9#10"), nullptr);
    EXPECT_EQ(cameras.findCamera("a"), nullptr);
    EXPECT_NE(cameras.findCamera(std::string_view("a\0b", 3)), nullptr);
    // With two cameras a case-only difference selects nothing.
    EXPECT_EQ(cameras.selectCamera("usb#vid_04a9#1"), nullptr);
}

// The detach pass: removing during a walk continues with the camera that followed.
TEST(CameraList, RemovalKeepsOrderAndWalkContinues) {
    CameraList cameras;
    for (const char* id : {"a", "b", "c", "d"}) cameras.append(camera(id));

    std::vector<std::string> visited;
    for (auto it = cameras.begin(); it != cameras.end();) {
        visited.push_back(it->id);
        if (it->id == "b" || it->id == "d") it = cameras.remove(it);
        else ++it;
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ids(cameras), (std::vector<std::string>{"a", "c"}));
    cameras.append(camera("b"));
    EXPECT_EQ(ids(cameras), (std::vector<std::string>{"a", "c", "b"}));
}

// Growing the list and closing gaps moves cameras; their handles must move with them
// without a single AddRef or Release.
TEST(CameraList, MovingRecordsLeavesReferenceCountsAlone) {
    CountingSink sink;
    {
        CameraList cameras;
        cameras.append(camera("first"));
        sink.AddRef();
        cameras.begin()->eventSink = wpd::ComPtr<IPortableDeviceEventCallback>::adopt(&sink);
        cameras.begin()->wantConnected = true;
        cameras.begin()->driver = drivers::driverFor("usb#vid_04a9#1");
        const camera::Driver* driver = cameras.begin()->driver.get();
        WCHAR* cookie = static_cast<WCHAR*>(CoTaskMemAlloc(8 * sizeof(WCHAR)));
        ASSERT_NE(cookie, nullptr);
        *cameras.begin()->eventCookie.put() = cookie;
        ASSERT_EQ(sink.refs, 2u);

        for (int i = 0; i < 100; ++i) cameras.append(camera("r" + std::to_string(i)));
        cameras.append(camera("last"));
        sink.AddRef();
        cameras.findCamera("last")->eventSink = wpd::ComPtr<IPortableDeviceEventCallback>::adopt(&sink);
        EXPECT_EQ(sink.refs, 3u);

        cameras.remove(cameras.begin() + 50);  // shifts "last" down by one
        EXPECT_EQ(sink.refs, 3u);

        const Camera* first = cameras.findCamera("first");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->eventSink.get(), &sink);
        EXPECT_EQ(first->eventCookie.get(), cookie);
        EXPECT_TRUE(first->wantConnected);
        EXPECT_EQ(first->driver.get(), driver);
        EXPECT_EQ(cameras.findCamera("last")->eventSink.get(), &sink);
        EXPECT_EQ(cameras.size(), 101u);
    }
    // The owners release what a camera still held once the camera itself is gone.
    EXPECT_EQ(sink.refs, 1u);
}

}  // namespace
