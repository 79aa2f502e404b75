// Each camera's work on its own worker (protocol 2), seen from the cameras' side: eight slow
// cameras fired by eight lines written at once release together, not one after another;
// and cameras that come and go with work in flight leave nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sim/world.h>

#include "events/output_options.h"
#include "integration/bridge_fixture.h"
#include "pictures/pictures.h"
#include "support/files.h"
#include "support/in_process_bridge.h"
#include "support/line_capture.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::uint32_t kInitiateCapture = 0x100E;

// The threads of this process.
std::size_t threads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Protocol 2 with its pictures, for one test.
class CamerasApart : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        events::setOutputOptions({2, {}});
        pictures::start();
    }
    void TearDown() override {
        pictures::stop();
        events::setOutputOptions({});
        SimTest::TearDown();
    }
};

// Eight cameras whose every call takes 50 ms, fired by eight lines written at once: the
// release call of each overlaps in time with another camera's (one after another, none
// would).
TEST_F(CamerasApart, EightSlowCamerasFiredAtOnceReleaseTogether) {
    std::vector<std::wstring> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(sim::world().plug(sim::CameraSpec::nikon(L"NK0" + std::to_wstring(i))));

    LineCapture capture;
    app::Options options;
    options.interactive = true;
    options.protocol = 2;
    RunningBridge bridge(options);
    ASSERT_TRUE(capture.waitForEvent("ready"));
    for (const std::wstring& id : ids) bridge.send(command("connect", id).dump());
    auto done = [](const char* command) {
        return [command](const json& l) {
            return l.value("event", "") == "command_done" && l.value("command", "") == command;
        };
    };
    ASSERT_TRUE(capture.waitFor(done("connect"), ids.size()));
    ASSERT_EQ(capture.events("session_opened").size(), ids.size());
    for (const std::wstring& id : ids) {
        sim::DeviceSettings slow = sim::world().deviceSettings(id);
        slow.callDelay = 50ms;
        sim::world().setDeviceSettings(id, slow);
    }
    sim::world().clearTrace();
    capture.clear();

    std::string lines;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        json line = command("trigger", ids[i]);
        line["id"] = std::to_string(i);
        lines += line.dump() + "\n";
    }
    bridge.send(lines.substr(0, lines.size() - 1));  // one write
    ASSERT_TRUE(capture.waitFor(done("trigger"), ids.size(), 20s));
    EXPECT_EQ(capture.events("shutter_released").size(), ids.size());

    struct Span {
        std::chrono::steady_clock::time_point began, ended;
    };
    std::vector<Span> releases;
    for (const std::wstring& id : ids) {
        for (const sim::TraceEntry& entry : sim::world().trace(id)) {
            if (entry.call == "SendCommand" && entry.opcode == kInitiateCapture)
                releases.push_back({entry.began, entry.at});
        }
    }
    ASSERT_EQ(releases.size(), ids.size());
    for (std::size_t i = 0; i < releases.size(); ++i) {
        bool overlaps = false;
        for (std::size_t j = 0; j < releases.size(); ++j) {
            if (i != j && releases[i].began < releases[j].ended && releases[j].began < releases[i].ended)
                overlaps = true;
        }
        EXPECT_TRUE(overlaps) << "camera " << i << " released alone";
    }
    bridge.send(R"({"command":"shutdown"})");
    EXPECT_EQ(bridge.wait(20s), 0);
}

// A hundred times: a camera plugged in (a fresh worker), connected, given work, and
// unplugged in the middle of it. The work fails as it should; in the end no thread, COM
// object, task-allocator block or file descriptor of those cameras is left.
TEST_F(CamerasApart, CamerasThatComeAndGoWithWorkInFlightLeaveNothingBehind) {
    ScratchDir dir("brindle-apart");
    LineCapture capture;
    std::optional<InProcessBridge> bridge;
    bridge.emplace();
    const std::size_t threadsBefore = threads();
    const long liveBefore = sim::world().liveComObjects();
    const long blocksBefore = sim::world().outstandingTaskBlocks();
    const std::size_t fdsBefore = openFileDescriptors();

    const sim::CameraSpec specs[] = {sim::CameraSpec::canon(), sim::CameraSpec::nikon(), sim::CameraSpec::sony()};
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const sim::CameraSpec& spec = specs[round % 3];
        const std::string id = bridge->attach(spec);
        bridge->send(json{{"id", "c"}, {"command", "connect"}, {"camera_id", id}});
        ASSERT_TRUE(bridge->connected(spec.deviceId));
        const sim::SimObject picture = sim::world().objects(spec.deviceId).back();
        // The camera goes in the middle of the download's data.
        sim::world().setTraceHook([&](const std::wstring& device, const sim::TraceEntry& entry) {
            if (device == spec.deviceId && (entry.call == "Read" || entry.commandId == 15)) sim::world().unplug(device);
        });
        const std::string item =
            spec.kind == sim::CameraKind::Nikon ? sim::narrow(picture.objectId) : std::to_string(picture.handle);
        capture.clear();
        bridge->send(json{{"id", "d"},
                          {"command", "download"},
                          {"camera_id", id},
                          {"item_id", item},
                          {"path", (dir.path() / ("p" + std::to_string(round) + ".jpg")).string()}});
        sim::world().setTraceHook({});
        ASSERT_EQ(capture.events("download_failed").size(), 1u) << json(capture.lines()).dump();
        EXPECT_EQ(capture.events("command_done").size(), 1u);
        bridge->refresh();  // gone: detached, its worker told to end
        EXPECT_EQ(bridge->record(id), nullptr);
    }
    sim::world().drainEvents();
    // The last workers end on their own time; each refresh lets go of those that have.
    for (int i = 0; i < 500 && threads() != threadsBefore; ++i) {
        bridge->refresh();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(sim::world().liveComObjects(), liveBefore);
    EXPECT_EQ(sim::world().outstandingTaskBlocks(), blocksBefore);
    EXPECT_EQ(openFileDescriptors(), fdsBefore);
    bridge.reset();
}

}  // namespace
