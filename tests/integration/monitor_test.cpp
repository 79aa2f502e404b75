// The monitor thread itself: the fatal line when there is no device manager, its cycle, and
// how soon it ends once asked to stop. Only these tests pay for the loop's fixed pause.
#include <atomic>
#include <chrono>
#include <thread>

#include "discovery/monitor.h"
#include "integration/bridge_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::BridgeTest;
using Clock = std::chrono::steady_clock;

// Margin for scheduling on a loaded machine and sanitizer builds.
constexpr auto kSlack = 300ms;

class MonitorLoop : public BridgeTest {
protected:
    void start() {
        thread_ = std::thread([this] { discovery::monitorLoop(bridge().registry(), stop_); });
    }
    // Sets the flag and returns how long the thread took to end.
    Clock::duration stop() {
        const auto asked = Clock::now();
        stop_.exchange(true);
        thread_.join();
        return Clock::now() - asked;
    }
    void TearDown() override {
        if (thread_.joinable()) stop();
        sim::world().setTraceHook(nullptr);
        BridgeTest::TearDown();
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(MonitorLoop, WithoutADeviceManagerWritesOneFatalLineAndEnds) {
    sim::world().plug(sim::CameraSpec::canon());
    sim::world().injectFault("CoCreateInstance:PortableDeviceManager", 1, REGDB_E_CLASSNOTREG);
    start();
    thread_.join();  // ends by itself

    EXPECT_EQ(capture_.lines(), std::vector<json>({{{"event", "fatal"}, {"message", "0x80040154"}}}));
    EXPECT_EQ(sim::world().callCount("IPortableDeviceManager::RefreshDeviceList"), 0u);
    EXPECT_TRUE(bridge().registry().empty());
}

// No camera connected: the cycle refreshes about every 400 ms, writes nothing after the
// announcement, polls nothing, and ends within one cycle and a pause of the stop flag.
TEST_F(MonitorLoop, CyclesQuietlyAndStopsWithinAPause) {
    const std::wstring canon = sim::world().plug(sim::CameraSpec::canon());
    start();
    ASSERT_TRUE(capture_.waitForEvent("camera_attached"));
    std::this_thread::sleep_for(1000ms);
    const auto took = stop();

    const auto refreshes = sim::world().callCount("IPortableDeviceManager::RefreshDeviceList");
    EXPECT_GE(refreshes, 2u);
    EXPECT_LE(refreshes, 4u);
    EXPECT_EQ(capture_.lines().size(), 1u);
    EXPECT_TRUE(sim::world().ptpLog(canon).empty()) << "a camera without a session was polled";
    EXPECT_LT(took, discovery::kCyclePause + kSlack);
}

// The flag is set while the first of two cameras is being polled: the second is not polled
// in that cycle, and the thread ends after at most the pause.
TEST_F(MonitorLoop, StopDuringPollingSkipsTheRemainingCameras) {
    const sim::CameraSpec first = sim::CameraSpec::canon(L"CA1");
    const sim::CameraSpec second = sim::CameraSpec::canon(L"CA2");
    connect(attach(first));
    connect(attach(second));
    sim::world().clearTrace();
    capture_.clear();

    std::atomic<bool> stoppedAt{false};
    Clock::time_point asked;
    sim::world().setTraceHook([&](const std::wstring& deviceId, const sim::TraceEntry& entry) {
        if (deviceId == first.deviceId && entry.opcode == 0x9116 && !stoppedAt.exchange(true)) {
            asked = Clock::now();
            stop_.exchange(true);
        }
    });
    start();
    thread_.join();
    const auto took = Clock::now() - asked;

    ASSERT_TRUE(stoppedAt.load());
    EXPECT_EQ(opcodes(first.deviceId), (std::vector<std::uint32_t>{0x9116}));
    EXPECT_TRUE(opcodes(second.deviceId).empty());
    EXPECT_LT(took, discovery::kCyclePause + kSlack);
}

}  // namespace
