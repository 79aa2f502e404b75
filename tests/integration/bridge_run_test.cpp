// The whole process entry in-process: runBridge with its monitor thread, run modes and the
// closing of every session at the end, on the simulated world.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

#include <future>

#include "app/bridge.h"
#include "app/standard_input.h"
#include "app/stop_request.h"
#include "integration/bridge_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::BridgeTest;

// Standard input that holds its text back until a condition is met, the way a host writes
// its command only after it has seen a line.
class GatedInput : public std::streambuf {
public:
    GatedInput(std::function<void()> gate, std::string text) : gate_(std::move(gate)), text_(std::move(text)) {}

protected:
    int_type underflow() override {
        if (!opened_) {
            opened_ = true;
            gate_();
            setg(text_.data(), text_.data(), text_.data() + text_.size());
        }
        return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof();
    }

private:
    std::function<void()> gate_;
    std::string text_;
    bool opened_ = false;
};

class RunBridge : public BridgeTest {
protected:
    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const auto& line : capture_.lines()) out.push_back(line.value("event", ""));
        return out;
    }
};

app::Options mode(bool interactive, std::int32_t seconds) {
    app::Options options;
    options.interactive = interactive;
    options.seconds = seconds;
    return options;
}

struct QuietRunCase {
    const char* name;
    app::Options options;
};

// Test names show the case, not its bytes.
void PrintTo(const QuietRunCase& c, std::ostream* out) { *out << c.name; }

class QuietRun : public RunBridge, public ::testing::WithParamInterface<QuietRunCase> {};

// Nothing asked of the cameras: the run ends at once with status 0, having at most
// announced them, and no session line is written.
TEST_P(QuietRun, EndsAtOnceWithStatusZero) {
    sim::world().installDefault();
    std::istringstream in("");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app::runBridge(GetParam().options, in), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    for (const auto& event : eventNames()) EXPECT_EQ(event, "camera_attached");
}

INSTANTIATE_TEST_SUITE_P(Modes, QuietRun,
                         ::testing::Values(QuietRunCase{"interactive_with_empty_input", mode(true, 30)},
                                           QuietRunCase{"timed_zero_seconds", mode(false, 0)},
                                           QuietRunCase{"timed_negative_seconds", mode(false, -3)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunBridge, TimedModeWatchesForItsSeconds) {
    const std::wstring canon = sim::world().plug(sim::CameraSpec::canon());
    std::istringstream in(R"({"command":"connect"})"
                          "\n");  // never read in timed mode
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(app::runBridge(mode(false, 1), in), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"camera_attached"});
    EXPECT_TRUE(story(canon).empty());
}

// A session still open at the end is closed (unsubscribed, the Canon's modes set back,
// closed) without session_closed.
TEST_F(RunBridge, SessionOpenAtExitIsClosedWithoutALine) {
    const std::wstring canon = sim::world().plug(sim::CameraSpec::canon());
    GatedInput gated([&] { ASSERT_TRUE(capture_.waitForEvent("camera_attached")); }, R"({"command":"connect"})"
                                                                                     "\n");
    std::istream in(&gated);

    EXPECT_EQ(app::runBridge(mode(true, 30), in), 0);

    const auto events = eventNames();
    EXPECT_EQ(std::count(events.begin(), events.end(), "session_opened"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "session_closed"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "camera_detached"), 0);
    const auto seen = story(canon);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(seen.end() - 4, seen.end()),
              (std::vector<std::string>{"Unadvise", "0x9115", "0x9114", "Close"}));
}

// A stop request (a signal) ends a timed run before its seconds are up, and a protocol 2
// interactive run whose input stays open: each session open then gets session_closed.
TEST_F(RunBridge, AStopRequestEndsEitherModeAsShutdownDoes) {
    sim::world().plug(sim::CameraSpec::nikon());
    struct Case {
        const char* name;
        app::Options options;
        std::vector<std::string> ends;  // the lines after the stop
    };
    app::Options protocol2 = mode(true, 30);
    protocol2.protocol = 2;
    const Case cases[] = {{"timed", mode(false, 30), {}}, {"interactive, protocol 2", protocol2, {"session_closed"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture_.clear();
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        app::StandardInput input(pipeEnds[0]);
        std::istream in(&input);
        auto run = std::async(std::launch::async, [&] { return app::runBridge(c.options, in); });
        ASSERT_TRUE(capture_.waitForEvent("camera_attached"));
        if (c.options.interactive) {
            const std::string id = capture_.events("camera_attached").front().value("camera_id", "");
            const std::string connect = json({{"command", "connect"}, {"camera_id", id}}).dump() + "\n";
            ASSERT_EQ(write(pipeEnds[1], connect.data(), connect.size()), static_cast<ssize_t>(connect.size()));
            ASSERT_TRUE(capture_.waitForEvent("command_done"));
        }
        const std::size_t before = capture_.lines().size();
        app::requestStop();
        ASSERT_EQ(run.wait_for(20s), std::future_status::ready) << "the run did not end";
        EXPECT_EQ(run.get(), 0);
        app::resetStopRequest();
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<std::string> after;
        const auto lines = capture_.lines();
        for (std::size_t i = before; i < lines.size(); ++i) after.push_back(lines[i].value("event", ""));
        EXPECT_EQ(after, c.ends);
    }
}

// No device manager: one fatal line, the commands find no camera, and the run still ends
// normally.
TEST_F(RunBridge, WithoutADeviceManagerOneFatalLineAndNoCamera) {
    sim::world().installDefault();
    sim::world().injectFault("CoCreateInstance:PortableDeviceManager", 1, E_ACCESSDENIED);
    GatedInput gated([&] { ASSERT_TRUE(capture_.waitForEvent("fatal")); }, R"({"command":"connect"})"
                                                                           "\n"
                                                                           R"({"command":"trigger"})"
                                                                           "\n");
    std::istream in(&gated);

    EXPECT_EQ(app::runBridge(mode(true, 30), in), 0);

    EXPECT_EQ(capture_.lines(), std::vector<json>({{{"event", "fatal"}, {"message", "0x80070005"}}}));
    for (const auto& id : sim::world().deviceIds()) EXPECT_TRUE(story(id).empty());
}

}  // namespace
