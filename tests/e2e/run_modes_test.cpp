// The binary's two run modes and how a run ends, seen from the host's end of the pipes.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "e2e/host_view.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string attachedLine(const Line& line, int vendorId, bool canShutterOnCamera) {
    const std::string name = line.json.value("name", "");
    return R"({"event":"camera_attached","camera_id":)" + jsonString(line.json.value("camera_id", "")) + R"(,"name":)" +
           jsonString(name) + R"(,"model":)" + jsonString(name) + R"(,"vendor_id":)" + std::to_string(vendorId) +
           R"(,"product_id":0,"can_trigger":true,"can_shutter_on_camera":)" + (canShutterOnCamera ? "true" : "false") +
           "}";
}

TEST(RunModes, TimedModeAnnouncesTheThreeCamerasInOrderAndExitsZero) {
    const auto start = Clock::now();
    BridgeProcess bridge({"--seconds", "1"});
    ASSERT_EQ(bridge.wait(10s), 0);
    EXPECT_GE(Clock::now() - start, 1s);

    struct Expected {
        const char* vid;
        int vendorId;
        bool canShutterOnCamera;
    };
    const Expected expected[] = {{"vid_04a9", 1193, false}, {"vid_054c", 1356, true}, {"vid_04b0", 1200, true}};

    const std::vector<Line> lines = bridge.all();
    expectWellFormed(lines, {});
    ASSERT_EQ(lines.size(), 3u) << bridge.rawOutput();
    for (std::size_t i = 0; i < 3; ++i) {
        const Line& line = lines[i];
        EXPECT_NE(line.json.value("camera_id", "").find(expected[i].vid), std::string::npos) << line.raw;
        EXPECT_FALSE(line.json.value("name", "").empty()) << line.raw;
        EXPECT_EQ(line.raw, attachedLine(line, expected[i].vendorId, expected[i].canShutterOnCamera));
    }
    EXPECT_EQ(bridge.rawOutput().back(), '\n');
}

// Runs that must end at once: no wait in timed mode, or interactive mode whose input is
// already closed (--interactive wins over --seconds, even as the value of --seconds).
TEST(RunModes, RunsWithNothingToDoExitZeroPromptly) {
    struct Case {
        std::vector<std::string> args;
        bool closeInput;
    };
    const Case cases[] = {
        {{"--seconds", "0"}, false},
        {{"--seconds", "-3"}, false},
        {{"--seconds", "abc"}, false},
        {{"--interactive"}, true},
        {{"--seconds", "30", "--interactive"}, true},
        {{"--seconds", "--interactive"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto start = Clock::now();
        BridgeProcess bridge(c.args);
        if (c.closeInput) bridge.closeInput();
        EXPECT_EQ(bridge.wait(10s), 0);
        // One monitor cycle and its 400 ms pause at most, with room for a busy machine.
        EXPECT_LT(Clock::now() - start, 2500ms);
        const std::vector<Line> lines = bridge.all();
        expectWellFormed(lines, {});
        for (const Line& line : lines) EXPECT_EQ(line.event(), "camera_attached") << line.raw;
    }
}

// After the cameras are announced, the host writes `input` (and closes its end when asked);
// the run must end with status 0 and exactly `expected` after the announcements. A session
// still open at the end is closed without a line, and nothing after a shutdown line is read.
TEST(RunModes, InteractiveRunEndsOnShutdownOrEndOfInput) {
    struct Case {
        const char* name;
        std::string (*input)(const DefaultCameras&);
        bool closeInput;
        std::vector<std::string> (*expected)(const DefaultCameras&);
    };
    auto nothing = [](const DefaultCameras&) { return std::vector<std::string>{}; };
    auto opened = [](const DefaultCameras& c) {
        return std::vector<std::string>{plainLine("session_opened", c.nikon)};
    };
    const Case cases[] = {
        {"shutdown, then a connect that is never read",
         [](const DefaultCameras& c) {
             return R"({"command":"shutdown"})"
                    "\n" +
                    command("connect", c.nikon) + "\n";
         },
         false, nothing},
        {"shutdown and connect on one line",
         [](const DefaultCameras& c) {
             return R"({"command":"connect","camera_id":)" + jsonString(c.nikon) +
                    R"(,"then":{"command":"shutdown"}})"
                    "\n";
         },
         false, nothing},
        {"end of input", [](const DefaultCameras&) { return std::string(); }, true, nothing},
        {"open session at shutdown",
         [](const DefaultCameras& c) {
             return command("connect", c.nikon) +
                    "\n"
                    R"({"command":"shutdown"})"
                    "\n";
         },
         false, opened},
        {"last line without a line feed, then end of input",
         [](const DefaultCameras& c) { return command("connect", c.nikon); }, true, opened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeProcess bridge({"--interactive"});
        const DefaultCameras cameras = waitForDefaultCameras(bridge);
        const std::size_t mark = bridge.mark();
        bridge.write(c.input(cameras));
        if (c.closeInput) bridge.closeInput();
        EXPECT_EQ(bridge.wait(10s), 0);
        expectWellFormed(bridge.all(), cameras);
        std::vector<std::string> after;
        for (const Line& line : bridge.since(mark)) after.push_back(line.raw);
        EXPECT_EQ(after, c.expected(cameras));
    }
}

// SIGINT or SIGTERM, with the host's input left open and the command reader blocked in it,
// ends the run the way shutdown does, within a few seconds and with status 0: in protocol 2
// every open session is closed with session_closed; protocol 1 closes them without a line, as
// at its other ends. The cameras' remote modes are given back on the way (not seen here).
TEST(RunModes, StopSignalClosesEverySessionAndExitsZero) {
    if (testing_support::bridgeIsWindowsBuild()) {
        GTEST_SKIP() << "POSIX signals; the Windows build takes console events";
    }
    struct Case {
        const char* name;
        int signal;
        int protocol;
    };
    for (const Case& c : {Case{"SIGINT, protocol 2", SIGINT, 2}, Case{"SIGTERM, protocol 2", SIGTERM, 2},
                          Case{"SIGINT, protocol 1", SIGINT, 1}}) {
        SCOPED_TRACE(c.name);
        BridgeProcess bridge({"--interactive", "--protocol", std::to_string(c.protocol)});
        const DefaultCameras cameras = waitForDefaultCameras(bridge);
        if (c.protocol == 2) {
            ASSERT_TRUE(bridge.waitForEvent("ready"));
        }
        for (const std::string& id : {cameras.canon, cameras.sony}) {
            bridge.send(command("connect", id));
            const auto opened = bridge.waitFor(
                [&](const Line& l) { return l.event() == "session_opened" && l.json.value("camera_id", "") == id; });
            ASSERT_TRUE(opened);
        }
        const std::size_t mark = bridge.mark();
        ASSERT_EQ(::kill(bridge.pid(), c.signal), 0);
        ASSERT_EQ(bridge.wait(5s), 0) << bridge.rawOutput();
        expectWellFormed(bridge.all(), cameras);
        std::vector<std::string> closed;
        for (const Line& line : bridge.since(mark)) {
            if (line.event() == "session_closed") closed.push_back(line.json.value("camera_id", ""));
        }
        std::sort(closed.begin(), closed.end());
        std::vector<std::string> expected;
        if (c.protocol == 2) expected = {cameras.canon, cameras.sony};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(closed, expected) << bridge.rawOutput();
    }
}

}  // namespace
}  // namespace e2e
