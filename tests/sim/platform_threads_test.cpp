// The platform under the threads that use it: a program's main and monitor threads and a
// test driving the world, all at once; and a process that exits while an event is being
// delivered.
#include <cstdlib>

#include "sim_test_support.h"
#include "support/sim_fixture.h"

namespace {

class PlatformThreads : public testing_support::SimTest {};

// Each thread works against the others for a bounded number of rounds; run under
// ThreadSanitizer this is where a missing lock shows.
TEST_F(PlatformThreads, ProgramThreadsAndTheWorldRunTogether) {
    sim::world().installDefault();
    // The references below point into this local copy, so both threads must be joined before the
    // test returns. Devices are taken by position: the first for the program thread, the second
    // for added objects, the third for the monitor thread's subscriptions.
    const auto ids = sim::world().deviceIds();
    const std::wstring& canon = ids[0];
    const std::wstring& sony = ids[1];
    const std::wstring& nikon = ids[2];
    const auto spare = sim::CameraSpec::generic();
    constexpr int kRounds = 40;
    // The worker threads count failed checks here, and the test thread makes one assertion on the
    // total after the joins.
    std::atomic<int> failures{0};
    auto check = [&](bool ok) {
        if (!ok) ++failures;
    };

    std::thread mainThread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            // The inner scope releases the device before CoUninitialize, since COM objects must
            // not outlive the apartment they were used in.
            auto device = testing_support::openDevice(canon);
            for (int i = 0; i < kRounds; ++i) {
                // The response is empty when the command fails, and an empty optional does not
                // equal 0x2001, so a failed HRESULT counts as a failure too.
                check(simtest::ptpRead(device.get(), 0x9116, {}).response == 0x2001u);
                check(simtest::ptpNoData(device.get(), 0x9128, {3, 0}).response == 0x2001u);
                check(simtest::ptpNoData(device.get(), 0x9129, {3}).response == 0x2001u);
            }
        }
        CoUninitialize();
    });
    std::thread monitorThread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            wpd::ComPtr<IPortableDeviceManager> manager;
            check(SUCCEEDED(CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                             wpd::IID_IPortableDeviceManager, manager.putVoid())));
            for (int i = 0; i < kRounds; ++i) {
                manager->RefreshDeviceList();
                DWORD count = 0;
                manager->GetDevices(nullptr, &count);
                HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
                SP_DEVINFO_DATA data{};
                data.cbSize = sizeof data;
                for (DWORD k = 0; SetupDiEnumDeviceInfo(set, k, &data); ++k) {
                    // The status result is ignored on purpose: the set is a snapshot, and the
                    // spare camera may be unplugged between the enumeration and this call.
                    ULONG status = 0, problem = 0;
                    CM_Get_DevNode_Status(&status, &problem, data.DevInst, 0);
                }
                SetupDiDestroyDeviceInfoList(set);
                auto device = testing_support::openDevice(nikon);
                auto sink = simtest::RecordingSink::make();
                wpd::TaskString cookie;
                // Each round opens, subscribes, reads, unsubscribes and closes, so that
                // registration and removal overlap with the events the test thread fires at this
                // same device.
                check(device->Advise(0, sink.get(), nullptr, cookie.put()) == S_OK);
                check(simtest::ptpRead(device.get(), 0x9209, {}).hr == S_OK);
                check(device->Unadvise(cookie.get()) == S_OK);
                check(device->Close() == S_OK);
            }
        }
        CoUninitialize();
    });
    for (int i = 0; i < kRounds; ++i) {
        sim::world().plug(spare);
        sim::world().fireEvent(nikon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o1"});
        sim::SimObject object;
        object.data = sim::bytesData({1, 2, 3});
        sim::world().addObject(sony, object);
        // Round 0 clears the problem, round 1 sets problem 10, and so on in turn. The spare must
        // still be plugged in here, so this comes before the unplug.
        sim::world().setNodeProblem(spare.instanceId, i % 2 ? std::optional<std::uint32_t>(10) : std::nullopt);
        sim::world().unplug(spare.deviceId);
        sim::world().trace(canon);
    }
    mainThread.join();
    monitorThread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(PlatformExitDeathTest, ExitingWhileAnEventIsDeliveredIsClean) {
    // In this style the child process runs the test binary afresh instead of going on from a bare
    // fork, which matters when threads may already be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sink records an event and wakes waiters before it runs its action, so waitFor(1) returns
    // while the first callback is still in its 100 ms sleep. std::exit then runs without unwinding
    // the stack: the device and sink are not released, and there is no Unadvise.
    EXPECT_EXIT(
        {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            const auto canon = sim::world().plug(sim::CameraSpec::canon());
            auto device = testing_support::openDevice(canon);
            auto sink = simtest::RecordingSink::make();
            sink->setAction([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
            wpd::TaskString cookie;
            device->Advise(0, sink.get(), nullptr, cookie.put());
            for (int i = 0; i < 3; ++i) sim::world().fireEvent(canon, {wpd::WPD_EVENT_OBJECT_ADDED, L"o1"});
            sink->waitFor(1);
            std::exit(0);  // NOLINT(concurrency-mt-unsafe): the death test's child ends here
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
