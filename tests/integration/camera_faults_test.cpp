// Cameras that fail in the middle of work: unplugged during a download, a Sony shutter
// sequence or a poll, and cameras whose every call hangs for a while. The bridge reports
// the failure, stays whole, leaks nothing, drops the camera at the next refresh, keeps
// serving the others, and still shuts down within its bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <sim/world.h>

#include "support/in_process_bridge.h"
#include "support/line_capture.h"
#include "support/sim_fixture.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// What every call on an unplugged camera's open session fails with.
const std::string kNotConnected = "0x8007048f";

enum Camera { kCanon, kSony, kNikon };

// The first picture the camera holds (the default cameras carry two of over 1 MiB, so a
// transfer of one takes several chunks and reads).
sim::SimObject firstPicture(const std::wstring& deviceId) {
    for (const sim::SimObject& object : sim::world().objects(deviceId)) {
        if (object.format == 0x3801 && object.data) return object;
    }
    ADD_FAILURE() << "no picture on the camera";
    return {};
}

struct UnplugCase {
    const char* name;
    Camera camera;
    // The trace entry after which the camera goes away.
    std::function<bool(const sim::TraceEntry&)> unplugAfter;
    // Runs the work on the bridge.
    std::function<void(InProcessBridge&, const std::wstring& deviceId, const std::filesystem::path& dir)> run;
    std::string failureEvent;
    std::string failureMessage;
};

void PrintTo(const UnplugCase& c, std::ostream* out) { *out << c.name; }

bool isCommand(const sim::TraceEntry& entry, std::uint32_t commandId) {
    return entry.call == "SendCommand" && entry.commandId == commandId;
}

const UnplugCase kUnplugCases[] = {
    {"WpdDownloadBetweenReads", kNikon, [](const sim::TraceEntry& e) { return e.call == "Read"; },
     [](InProcessBridge& bridge, const std::wstring& id, const std::filesystem::path& dir) {
         json line = command("download", id);
         line["item_id"] = sim::narrow(firstPicture(id).objectId);
         line["path"] = (dir / "wpd.jpg").string();
         bridge.send(line);
     },
     "download_failed", "WPD object download failed"},
    {"PtpDownloadBetweenChunks", kCanon, [](const sim::TraceEntry& e) { return isCommand(e, 15); },
     [](InProcessBridge& bridge, const std::wstring& id, const std::filesystem::path& dir) {
         json line = command("download", id);
         line["item_id"] = std::to_string(firstPicture(id).handle);
         line["path"] = (dir / "ptp.jpg").string();
         bridge.send(line);
     },
     "download_failed", "Canon GetObject failed"},
    {"SonyShutterBetweenSteps", kSony, [](const sim::TraceEntry& e) { return isCommand(e, 17); },
     [](InProcessBridge& bridge, const std::wstring& id, const std::filesystem::path&) {
         bridge.send(command("trigger", id));
     },
     "error", "Sony shutter failed at Capture down"},
    {"CanonPoll", kCanon, [](const sim::TraceEntry& e) { return isCommand(e, 13); },
     [](InProcessBridge& bridge, const std::wstring& id, const std::filesystem::path&) { bridge.poll(id); }, "error",
     "Camera event polling failed"},
};

class UnplugMidWork : public SimTest, public ::testing::WithParamInterface<UnplugCase> {
protected:
    ScratchDir dir_{"brindle-unplug"};
};

TEST_P(UnplugMidWork, ReportsTheFailureAndDropsTheCameraAtTheNextRefresh) {
    const UnplugCase& c = GetParam();
    sim::world().installDefault();
    const std::vector<std::wstring> ids = sim::world().deviceIds();
    const std::wstring& id = ids[c.camera];
    const std::wstring& other = ids[c.camera == kNikon ? kCanon : kNikon];
    const std::vector<std::uint8_t> previous{'o', 'l', 'd'};
    writeFile(dir_ / "ptp.jpg", previous);
    const long liveBefore = sim::world().liveComObjects();
    const long blocksBefore = sim::world().outstandingTaskBlocks();
    const std::size_t fdsBefore = openFileDescriptors();
    {
        LineCapture capture;
        InProcessBridge bridge;
        bridge.refresh();
        bridge.send(command("connect", id));
        bridge.send(command("connect", other));
        ASSERT_TRUE(bridge.connected(id) && bridge.connected(other));
        sim::world().drainEvents();
        capture.clear();

        std::atomic<bool> unplugged{false};
        sim::world().setTraceHook([&](const std::wstring& device, const sim::TraceEntry& entry) {
            if (device == id && c.unplugAfter(entry) && !unplugged.exchange(true)) sim::world().unplug(id);
        });
        const auto start = Clock::now();
        c.run(bridge, id, dir_);
        EXPECT_LT(Clock::now() - start, 5s) << "the work hung on the unplugged camera";
        sim::world().setTraceHook({});
        ASSERT_TRUE(unplugged.load()) << "the camera was never unplugged";
        sim::world().drainEvents();

        // Exactly one failure line of the work, with the device's HRESULT.
        std::vector<json> failures;
        for (const json& line : capture.lines()) {
            if (line.value("event", "") == c.failureEvent && line.value("camera_id", "") == cameraId(id)) {
                failures.push_back(line);
            }
        }
        ASSERT_EQ(failures.size(), 1u) << json(capture.lines()).dump();
        EXPECT_EQ(failures[0].value("message", ""), c.failureMessage);
        EXPECT_EQ(failures[0].value("hresult", ""), kNotConnected);
        if (c.camera == kCanon && c.failureEvent == "error") {
            EXPECT_EQ(failures[0].value("recoverable", false), true);
            EXPECT_EQ(capture.lines().back().value("event", ""), "session_closed");
        }
        EXPECT_FALSE(std::filesystem::exists(dir_ / "wpd.jpg")) << "a failed WPD download left its file";
        EXPECT_EQ(readFile(dir_ / "ptp.jpg"), previous) << "a failed PTP download touched the file";
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            EXPECT_EQ(entry.path().filename(), "ptp.jpg") << "left behind";
        }

        // The next refresh closes the session and drops the camera.
        capture.clear();
        bridge.refresh();
        const auto lines = capture.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), json({{"event", "camera_detached"}, {"camera_id", cameraId(id)}}));
        EXPECT_EQ(bridge.record(id), nullptr);

        // The other cameras are still served.
        capture.clear();
        bridge.send(command("trigger", other));
        sim::world().drainEvents();
        EXPECT_EQ(capture.events("message").size(), 1u) << json(capture.lines()).dump();
        EXPECT_TRUE(capture.events("error").empty()) << json(capture.lines()).dump();
    }
    sim::world().drainEvents();
    EXPECT_EQ(sim::world().liveComObjects(), liveBefore) << "COM objects leaked";
    EXPECT_EQ(sim::world().outstandingTaskBlocks(), blocksBefore) << "task-allocator blocks leaked";
    EXPECT_EQ(openFileDescriptors(), fdsBefore) << "file descriptors leaked";
}

INSTANTIATE_TEST_SUITE_P(CameraFaults, UnplugMidWork, ::testing::ValuesIn(kUnplugCases),
                         [](const ::testing::TestParamInfo<UnplugCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// A slow camera and the running bridge.

class SlowCamera : public SimTest {};

// Every call on the Canon takes 300 ms, so each monitor cycle spends about a second polling
// it with the registry lock held. Commands for the other cameras wait at most for the rest
// of such a cycle, and a shutdown waits for at most one cycle and one 400 ms pause.
TEST_F(SlowCamera, CommandsAndShutdownWaitAtMostOneCycle) {
    constexpr auto kDelay = 300ms;
    sim::world().installDefault();
    const std::vector<std::wstring> ids = sim::world().deviceIds();
    sim::DeviceSettings slow = sim::world().deviceSettings(ids[kCanon]);
    slow.callDelay = kDelay;
    sim::world().setDeviceSettings(ids[kCanon], slow);

    LineCapture capture;
    app::Options options;
    options.interactive = true;
    RunningBridge bridge(options);

    ASSERT_TRUE(capture.waitForEvent("camera_attached", 3));
    bridge.send(command("connect", ids[kNikon]).dump());
    bridge.send(command("connect", ids[kCanon]).dump());
    ASSERT_TRUE(capture.waitForEvent("session_opened", 2, 10s));

    // A poll of the Canon is three of its calls (start, one chunk, end) or two, so one cycle
    // holds the lock for at most about 3 delays.
    const auto cycle = 3 * kDelay;
    const auto slack = 1500ms;
    for (int i = 0; i < 3; ++i) {
        const auto sent = Clock::now();
        bridge.send(command("trigger", ids[kNikon]).dump());
        ASSERT_TRUE(
            capture.waitFor([](const json& l) { return l.value("text", "") == "Standard PTP shutter released"; },
                            static_cast<std::size_t>(i + 1), 10s));
        EXPECT_LT(Clock::now() - sent, cycle + slack) << "a command waited longer than one monitor cycle";
        std::this_thread::sleep_for(kDelay / 2 * (i + 1));  // land the next one elsewhere in the cycle
    }

    const auto stop = Clock::now();
    bridge.send(R"({"command":"shutdown"})");
    const std::optional<int> status = bridge.wait(10s);
    ASSERT_TRUE(status) << "the bridge did not shut down";
    EXPECT_EQ(*status, 0);
    // Besides the join, the end of the run closes the Canon's session: two more of its calls.
    EXPECT_LT(Clock::now() - stop, cycle + 400ms + 2 * kDelay + slack)
        << "shutdown waited longer than a cycle and a pause";
    EXPECT_TRUE(capture.events("error").empty()) << json(capture.lines()).dump();
}

// End of input while a long download from a camera whose calls hang runs: the download
// finishes, then the bridge stops within one cycle and one pause.
TEST_F(SlowCamera, EndOfInputDuringASlowDownloadEndsAfterIt) {
    constexpr auto kDelay = 150ms;
    sim::world().installDefault();
    const std::vector<std::wstring> ids = sim::world().deviceIds();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("brindle-slow-" + std::to_string(::getpid()) + ".jpg");

    LineCapture capture;
    app::Options options;
    options.interactive = true;
    RunningBridge bridge(options);
    ASSERT_TRUE(capture.waitForEvent("camera_attached", 3));
    bridge.send(command("connect", ids[kNikon]).dump());
    ASSERT_TRUE(capture.waitForEvent("session_opened", 1, 10s));

    sim::DeviceSettings slow = sim::world().deviceSettings(ids[kNikon]);
    slow.callDelay = kDelay;
    sim::world().setDeviceSettings(ids[kNikon], slow);
    json line = command("download", ids[kNikon]);
    const sim::SimObject picture = firstPicture(ids[kNikon]);
    line["item_id"] = sim::narrow(picture.objectId);
    line["path"] = path.string();
    bridge.send(line.dump());
    bridge.closeInput();

    const auto start = Clock::now();
    const std::optional<int> status = bridge.wait(20s);
    ASSERT_TRUE(status) << "the bridge did not end";
    EXPECT_EQ(*status, 0);
    // Content, Transfer, GetStream and a read per 256 KiB chunk, plus the read that finds
    // the end; then at most one cycle (no polled camera: no device calls) and a pause.
    const auto reads = picture.data->size() / 0x40000 + 2;
    const auto download = kDelay * (3 + reads);
    EXPECT_LT(Clock::now() - start, download + 400ms + 1500ms);
    ASSERT_EQ(capture.events("download_finished").size(), 1u) << json(capture.lines()).dump();
    EXPECT_EQ(readFile(path), picture.data->bytes());
    std::filesystem::remove(path);
}

}  // namespace
