// Nothing is lost at start: the bridge reads no command, and counts no second, before its
// first discovery cycle has announced the cameras that are plugged in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/host_view.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kRuns = 20;  // the issue saw most runs of a start lose the commands

std::vector<std::string> events(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const Line& line : lines) out.push_back(line.event());
    return out;
}

TEST(Start, TimedModeOfZeroSecondsListsTheCameras) {
    for (int run = 0; run < kRuns; ++run) {
        BridgeProcess bridge({"--seconds", "0"});
        ASSERT_EQ(bridge.wait(10s), 0);
        ASSERT_EQ(events(bridge.all()),
                  (std::vector<std::string>{"camera_attached", "camera_attached", "camera_attached"}))
            << "run " << run << ": " << bridge.rawOutput();
    }
}

// As `brindle --interactive < file`: the whole input, a connect and a trigger for the Nikon,
// is there before the bridge starts, and ends there.
TEST(Start, CommandsWrittenBeforeTheCamerasAreAnnouncedFindThem) {
    BridgeProcess probe({"--seconds", "0"});
    ASSERT_EQ(probe.wait(10s), 0);
    const std::vector<Line> attached = probe.all();
    ASSERT_EQ(attached.size(), 3u) << probe.rawOutput();
    const std::string nikon = attached[2].json.value("camera_id", "");
    const std::string file = command("connect", nikon) + "\n" + command("trigger", nikon) + "\n";

    int served = 0;
    for (int run = 0; run < kRuns; ++run) {
        BridgeProcess bridge({"--interactive"});
        bridge.write(file);
        bridge.closeInput();
        ASSERT_EQ(bridge.wait(10s), 0);
        const std::vector<std::string> lines = commandLines(bridge.all());
        const std::vector<std::string> expected{attached[0].raw, attached[1].raw, attached[2].raw,
                                                plainLine("session_opened", nikon),
                                                messageLine(nikon, "Standard PTP shutter released")};
        EXPECT_EQ(lines, expected) << "run " << run;
        served += lines == expected ? 1 : 0;
    }
    EXPECT_EQ(served, kRuns);
}

}  // namespace
}  // namespace e2e
