#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_list.h"
#include "drivers/makers.h"

namespace {

using camera::Camera;
using camera::CameraList;

std::shared_ptr<Camera> camera(std::string id) {
    auto r = std::make_shared<Camera>();
    r->id = std::move(id);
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
        if (it->id == "b" || it->id == "d")
            it = cameras.remove(it);
        else
            ++it;
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ids(cameras), (std::vector<std::string>{"a", "c"}));
    cameras.append(camera("b"));
    EXPECT_EQ(ids(cameras), (std::vector<std::string>{"a", "c", "b"}));
}

// A camera stays where it is while the list grows and shrinks around it, its handles
// untouched; one taken out is out of sight at once and let go of once its worker has ended,
// and the owners then release what it still held.
TEST(CameraList, CamerasStayPutAndRemovedOnesGoWhenTheirWorkersEnd) {
    CountingSink sink;
    {
        CameraList cameras;
        cameras.append(camera("first"));
        Camera* first = &*cameras.begin();
        sink.AddRef();
        first->eventSink = wpd::ComPtr<IPortableDeviceEventCallback>::adopt(&sink);
        first->driver = drivers::driverFor("usb#vid_04a9#1");
        WCHAR* cookie = static_cast<WCHAR*>(CoTaskMemAlloc(8 * sizeof(WCHAR)));
        ASSERT_NE(cookie, nullptr);
        *first->eventCookie.put() = cookie;

        for (int i = 0; i < 100; ++i) cameras.append(camera("r" + std::to_string(i)));
        auto last = camera("last");
        last->worker = std::make_unique<camera::Worker>();
        sink.AddRef();
        last->eventSink = wpd::ComPtr<IPortableDeviceEventCallback>::adopt(&sink);
        std::weak_ptr<Camera> lastAlive = last;
        cameras.append(std::move(last));
        EXPECT_EQ(sink.refs, 3u);
        EXPECT_EQ(cameras.findCamera("first"), first);
        EXPECT_EQ(first->eventCookie.get(), cookie);

        auto it = cameras.begin();
        while (it->id != "last") ++it;
        camera::Worker& worker = *it->worker;
        std::promise<void> release;
        ASSERT_TRUE(worker.post([gate = release.get_future().share()] { gate.wait(); }));
        cameras.remove(it);
        EXPECT_EQ(cameras.findCamera("last"), nullptr);
        EXPECT_EQ(cameras.size(), 101u);
        worker.close();
        cameras.reapDeparted();
        EXPECT_FALSE(lastAlive.expired()) << "its worker is still busy";
        release.set_value();
        worker.join();
        cameras.reapDeparted();
        EXPECT_TRUE(lastAlive.expired());
        EXPECT_EQ(sink.refs, 2u);
    }
    EXPECT_EQ(sink.refs, 1u);
}

}  // namespace
