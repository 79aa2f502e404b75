// IPortableDeviceManager: the device list as a snapshot, and the sizing rules of its calls.
#include "support/sim_fixture.h"

namespace {

class DeviceManager : public testing_support::SimTest {
protected:
    // Uses EXPECT because ASSERT needs a function that returns void. If creation fails, the caller
    // gets whatever the pointer then holds.
    wpd::ComPtr<IPortableDeviceManager> makeManager() {
        wpd::ComPtr<IPortableDeviceManager> manager;
        EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                   wpd::IID_IPortableDeviceManager, manager.putVoid()),
                  S_OK);
        return manager;
    }

    // The ids GetDevices hands out for an array of `capacity` entries, and its HRESULT.
    static std::pair<HRESULT, std::vector<std::wstring>> list(IPortableDeviceManager* manager, DWORD capacity) {
        // One entry more than the manager is told about. It starts as null and must still be null
        // afterwards, which catches a write past the capacity.
        std::vector<LPWSTR> array(capacity + 1, nullptr);
        DWORD count = capacity;
        const HRESULT hr = manager->GetDevices(array.data(), &count);
        std::vector<std::wstring> ids;
        // The strings belong to the caller, so each is copied and then freed. After the call,
        // count is the number filled, not the capacity passed in.
        for (DWORD i = 0; i < count; ++i) {
            ids.emplace_back(array[i]);
            CoTaskMemFree(array[i]);
        }
        EXPECT_EQ(array[count], nullptr) << "nothing written past the count";
        return {hr, ids};
    }
};

TEST_F(DeviceManager, GetDevicesSizesFillsAndReportsATooSmallArray) {
    const auto canon = sim::world().plug(sim::CameraSpec::canon());
    const auto sony = sim::world().plug(sim::CameraSpec::sony());
    const auto nikon = sim::world().plug(sim::CameraSpec::nikon());
    auto manager = makeManager();

    DWORD count = 0;
    EXPECT_EQ(manager->GetDevices(nullptr, &count), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(manager->GetDevices(nullptr, nullptr), E_POINTER);

    EXPECT_EQ(list(manager.get(), 3), (std::pair<HRESULT, std::vector<std::wstring>>{S_OK, {canon, sony, nikon}}));
    EXPECT_EQ(list(manager.get(), 5), (std::pair<HRESULT, std::vector<std::wstring>>{S_OK, {canon, sony, nikon}}))
        << "the count is lowered to what was filled";
    // With room for two of three, the call still succeeds with S_FALSE and fills the first two in
    // the order they were plugged in.
    EXPECT_EQ(list(manager.get(), 2), (std::pair<HRESULT, std::vector<std::wstring>>{S_FALSE, {canon, sony}}));
}

TEST_F(DeviceManager, TheListIsASnapshotUntilRefreshed) {
    const auto canon = sim::world().plug(sim::CameraSpec::canon());
    // The manager must be created between the two plugs: its list then holds the Canon, which is
    // unplugged below, and lacks the Nikon until RefreshDeviceList.
    auto manager = makeManager();
    const auto nikon = sim::world().plug(sim::CameraSpec::nikon());
    sim::world().unplug(canon);

    EXPECT_EQ(list(manager.get(), 4).second, std::vector<std::wstring>{canon});
    EXPECT_EQ(manager->RefreshDeviceList(), S_OK);
    EXPECT_EQ(list(manager.get(), 4).second, std::vector<std::wstring>{nikon});
}

TEST_F(DeviceManager, FriendlyNameTakesASizingCallAndABuffer) {
    const auto canon = sim::world().plug(sim::CameraSpec::canon());
    sim::world().setFriendlyName(canon, L"Studio camera");
    auto manager = makeManager();

    DWORD length = 0;
    ASSERT_EQ(manager->GetDeviceFriendlyName(canon.c_str(), nullptr, &length), S_OK);
    EXPECT_EQ(length, 14u) << "the length counts the terminating zero";

    // "Studio camera" has 13 characters, so this buffer fits the text but not its terminator. The
    // call must fail and report the 14 it needs.
    std::vector<WCHAR> small(13, L'#');
    DWORD smallLength = 13;
    EXPECT_EQ(manager->GetDeviceFriendlyName(canon.c_str(), small.data(), &smallLength),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(smallLength, 14u);

    std::vector<WCHAR> name(length, L'#');
    ASSERT_EQ(manager->GetDeviceFriendlyName(canon.c_str(), name.data(), &length), S_OK);
    EXPECT_EQ(std::wstring(name.data()), L"Studio camera");

    // An id that no plugged device has fails even in a sizing call with no buffer.
    EXPECT_EQ(manager->GetDeviceFriendlyName(L"\\\\?\\usb#vid_0000&pid_0000#none#{x}", nullptr, &length),
              HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
}

}  // namespace
