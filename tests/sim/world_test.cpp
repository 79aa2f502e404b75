// The world as tests and the native binary drive it: the default cameras, unplugging in the
// middle of work, the trace hook, and the devices' call delay.
#include <regex>

#include "sim_test_support.h"
#include "support/sim_fixture.h"

namespace {

class World : public testing_support::SimTest {};

TEST_F(World, DefaultWorldHasCanonSonyNikonReadyToUse) {
    sim::world().installDefault();
    sim::world().installDefault();  // starts over, no duplicates
    const auto ids = sim::world().deviceIds();
    // The loop below indexes vendors by the position of the id, so any other count has to stop the
    // test here.
    ASSERT_EQ(ids.size(), 3u);
    // In the raw string each pair of backslashes stands for one literal backslash, so the pattern
    // begins with two backslashes, a question mark and one more backslash. It has no upper-case
    // letters outside the fixed GUID text either, and regex_match must cover the whole id, so an
    // id in upper case or with anything after the closing brace fails.
    const std::wregex windowsForm(
        LR"(\\\\\?\\usb#vid_[0-9a-f]{4}&pid_[0-9a-f]{4}#[0-9a-z]+#\{6ac27878-a6fa-4155-ba85-f98f491d4f33\})");
    // Listed in the order the ids are expected in, which makes the order of deviceIds part of what
    // is tested.
    const wchar_t* vendors[] = {L"vid_04a9", L"vid_054c", L"vid_04b0"};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(sim::narrow(ids[i]));
        EXPECT_TRUE(std::regex_match(ids[i], windowsForm));
        EXPECT_NE(ids[i].find(vendors[i]), std::wstring::npos);
    }
    EXPECT_EQ(ids[0], L"\\\\?\\usb#vid_04a9&pid_32d2#ca0000000001#{6ac27878-a6fa-4155-ba85-f98f491d4f33}");

    wpd::ComPtr<IPortableDeviceManager> manager;
    ASSERT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDeviceManager, manager.putVoid()),
              S_OK);
    for (const auto& id : ids) {
        SCOPED_TRACE(sim::narrow(id));
        DWORD length = 0;
        // With no buffer the call only reports the length needed. That length includes the
        // terminating null, so more than 1 means the name is not empty.
        EXPECT_EQ(manager->GetDeviceFriendlyName(id.c_str(), nullptr, &length), S_OK);
        EXPECT_GT(length, 1u);

        // A picture on the card to describe, download and delete.
        const auto objects = sim::world().objects(id);
        // Takes the first object that has data, passing over objects such as folders. The iterator
        // points into the local copy in objects, which has to live until the last use of picture.
        const auto picture = std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o.data; });
        ASSERT_NE(picture, objects.end());
        auto device = testing_support::openDevice(id);
        wpd::ComPtr<IPortableDeviceContent> content;
        ASSERT_EQ(device->Content(content.put()), S_OK);
        wpd::ComPtr<IPortableDeviceResources> resources;
        ASSERT_EQ(content->Transfer(resources.put()), S_OK);
        DWORD optimal = 0;
        wpd::ComPtr<IStream> stream;
        ASSERT_EQ(resources->GetStream(picture->objectId.c_str(), wpd::WPD_RESOURCE_DEFAULT, STGM_READ, &optimal,
                                       stream.put()),
                  S_OK);
        // One byte more than the picture holds, so a single Read takes all of it and still comes
        // up short. That is why S_FALSE is expected together with the full size.
        std::vector<std::uint8_t> bytes(picture->data->size() + 1);
        ULONG got = 0;
        EXPECT_EQ(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got), S_FALSE);
        EXPECT_EQ(got, picture->data->size());
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
    }
    // Their USB device nodes, in Windows' upper-case form.
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    std::vector<std::wstring> nodes;
    SP_DEVINFO_DATA data{};
    // SetupAPI checks this size to know the structure's layout, so it must be set before the first
    // enumeration call.
    data.cbSize = sizeof data;
    // The enumeration has no count to ask for; it ends when the call returns false for an index
    // past the last device.
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        WCHAR id[MAX_DEVICE_ID_LEN] = {};
        SetupDiGetDeviceInstanceIdW(set, &data, id, MAX_DEVICE_ID_LEN, nullptr);
        nodes.emplace_back(id);
    }
    SetupDiDestroyDeviceInfoList(set);
    // The same three identities as in the interface paths, written as instance ids:
    // usb#vid_04a9&pid_32d2#ca0000000001 becomes upper case with backslashes in place of the #
    // signs, and has no GUID at the end.
    for (const wchar_t* node : {L"USB\\VID_04A9&PID_32D2\\CA0000000001", L"USB\\VID_054C&PID_0C34\\SY0000000001",
                                L"USB\\VID_04B0&PID_0443\\NK0000000001"}) {
        EXPECT_NE(std::find(nodes.begin(), nodes.end(), node), nodes.end()) << sim::narrow(node);
    }
}

// Opens one object of each kind before the camera goes, then checks that every later call on them
// reports the same error.
TEST_F(World, UnplugFailsLaterCallsAndTellsTheSubscribers) {
    const auto cameraInfo = sim::CameraSpec::nikon();
    sim::world().plug(cameraInfo);
    auto device = testing_support::openDevice(cameraInfo.deviceId);
    auto sink = simtest::RecordingSink::make();
    wpd::TaskString cookie;
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);
    wpd::ComPtr<IPortableDeviceContent> content;
    ASSERT_EQ(device->Content(content.put()), S_OK);
    wpd::ComPtr<IPortableDeviceResources> resources;
    ASSERT_EQ(content->Transfer(resources.put()), S_OK);
    const auto picture = sim::world().objects(cameraInfo.deviceId).back();
    DWORD optimal = 0;
    wpd::ComPtr<IStream> stream;
    ASSERT_EQ(
        resources->GetStream(picture.objectId.c_str(), wpd::WPD_RESOURCE_DEFAULT, STGM_READ, &optimal, stream.put()),
        S_OK);

    sim::world().unplug(cameraInfo.deviceId);
    // The event comes on another thread, so the test has to wait for it before it may look at the
    // first entry.
    ASSERT_TRUE(sink->waitFor(1));
    const auto removed = sink->events().at(0);
    EXPECT_EQ(removed.eventId, wpd::WPD_EVENT_DEVICE_REMOVED);
    EXPECT_EQ(removed.deviceId, cameraInfo.deviceId);
    EXPECT_NE(removed.thread, std::this_thread::get_id());
    EXPECT_TRUE(sim::world().deviceIds().empty());

    const HRESULT gone = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
    std::uint8_t buffer[16];
    ULONG got = 0;
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &got), gone);
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).hr, gone);
    wpd::ComPtr<IPortableDeviceProperties> properties;
    EXPECT_EQ(content->Properties(properties.put()), gone);
    wpd::ComPtr<IPortableDeviceContent> again;
    EXPECT_EQ(device->Content(again.put()), gone);
    // The call fails, yet it still drops the sink: the one reference left is the test's own. A
    // caller must not take this error to mean that the subscription lives on.
    EXPECT_EQ(device->Unadvise(cookie.get()), gone);
    EXPECT_EQ(sink->references(), 1u) << "the subscription ended all the same";
    EXPECT_EQ(device->Close(), gone);

    // Plugged in again, it is a new device; the old session stays dead.
    sim::world().plug(cameraInfo);
    // The device id is present again, but the stream belongs to the session that ended with the
    // unplugging, so it must not come back to life.
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &got), gone);
    auto fresh = testing_support::openDevice(cameraInfo.deviceId);
    EXPECT_EQ(simtest::ptpNoData(fresh.get(), 0x100E, {0, 0}).response, 0x2001u);
}

// The hook calls back into the world from inside a traced call, which can only work if the world
// does not hold its lock while the hook runs.
TEST_F(World, TraceHookRunsWithoutTheWorldsLockAndCanUnplugMidTransfer) {
    auto cameraInfo = sim::CameraSpec::canon();
    cameraInfo.preloadObjects = false;
    sim::world().plug(cameraInfo);
    sim::SimObject big;
    // At 65536 bytes a chunk this takes 16 reads (15 full ones make 983,040), so the camera leaves
    // long before the transfer could finish.
    big.data = sim::syntheticJpeg(1'000'000, 1);
    const auto handle = sim::world().addObject(cameraInfo.deviceId, big);
    int reads = 0;
    sim::world().setTraceHook([&](const std::wstring& id, const sim::TraceEntry& entry) {
        // The count goes up only for matching entries, because the conditions before it are tested
        // first. It goes on after the unplugging: reads 1 and 2 bring data, read 3 fails but is
        // still traced, which gives the 3 expected below.
        if (entry.call == "SendCommand" && entry.commandId == 15 && ++reads == 2) sim::world().unplug(id);
    });
    auto device = testing_support::openDevice(cameraInfo.deviceId);
    const auto result = simtest::ptpRead(device.get(), 0x1009, {handle}, 65536);
    EXPECT_EQ(result.hr, HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(result.data.size(), 2u * 65536) << "the chunk in whose trace the device left still arrived";
    EXPECT_EQ(reads, 3);
    EXPECT_TRUE(sim::world().ptpLog(cameraInfo.deviceId).empty());
    // The hook refers to the local counter, so it is removed before the counter goes out of scope.
    sim::world().setTraceHook(nullptr);
}

TEST_F(World, EveryCallOnADeviceTakesItsCallDelay) {
    const auto canon = sim::world().plug(sim::CameraSpec::canon());
    sim::DeviceSettings settings;
    settings.callDelay = std::chrono::milliseconds(40);
    // Set before the device is opened, so that Open is delayed as well.
    sim::world().setDeviceSettings(canon, settings);
    const auto start = std::chrono::steady_clock::now();
    auto device = testing_support::openDevice(canon);
    simtest::ptpNoData(device.get(), 0x9114, {1});
    wpd::ComPtr<IPortableDeviceContent> content;
    device->Content(content.put());
    // Open, SendCommand and Content at 40 ms each make 120 ms. Only a lower bound is checked,
    // since a busy machine may take longer. The results of the calls do not matter here, just
    // their time and their trace.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
    const auto trace = sim::world().trace(canon);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].call, "Open");
    EXPECT_EQ(trace[1].call, "SendCommand");
    EXPECT_EQ(trace[1].opcode, 0x9114u);
    EXPECT_EQ(trace[2].call, "Content");
}

}  // namespace
