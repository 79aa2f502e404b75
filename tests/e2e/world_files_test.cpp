// The real binary on worlds a host developer writes: world files with a timeline, a control
// pipe driven while the bridge works, what a bad world or pipe gives, and the command line's
// --help, --version and unknown options.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host_view.h"
#include "e2e/world_scratch.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Bridges started while one of these is armed write their standard error into a file.
class StandardError {
public:
    explicit StandardError(const Scratch& scratch) : path_(scratch.path("stderr")) {
        saved_ = dup(2);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StandardError() { disarm(); }
    // Standard error back to the test's own, once the bridge is started.
    void disarm() {
        if (saved_ < 0) return;
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::string text() const {
        std::ifstream in(path_);
        return testing_support::bridgeText(
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }

private:
    fs::path path_;
    int saved_ = -1;
};

std::string idOf(const Line& line) { return line.json.value("camera_id", ""); }

bool isFor(const Line& line, const std::string& event, const std::string& id) {
    return line.event() == event && idOf(line) == id;
}

// Two Canons and a generic camera, in the file's order with their serials in the ids; the
// timeline unplugs the second Canon at 1.5 s and only that one is detached.
TEST(WorldFiles, TimelineUnplugDetachesThatCameraOnly) {
    Scratch scratch;
    const fs::path world = scratch.file("world.json", R"({
      "cameras": [
        {"maker": "canon", "serial": "CA01", "name": "Canon EOS R5"},
        {"maker": "canon", "serial": "CA02"},
        {"maker": "generic", "serial": "GN01"}
      ],
      "timeline": [{"at_ms": 1500, "unplug": "CA02"}]
    })");
    const auto start = Clock::now();
    BridgeProcess bridge({"--world", world.string(), "--seconds", "3"});
    const auto detached = bridge.waitForEvent("camera_detached", 10s);
    ASSERT_TRUE(detached) << bridge.rawOutput();
    EXPECT_GE(detached->at - start, 1500ms);
    ASSERT_EQ(bridge.wait(10s), 0);

    const std::vector<Line> lines = bridge.all();
    ASSERT_EQ(lines.size(), 4u) << bridge.rawOutput();
    const char* serials[] = {"#ca01#", "#ca02#", "#gn01#"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].event(), "camera_attached") << lines[i].raw;
        EXPECT_NE(idOf(lines[i]).find(serials[i]), std::string::npos) << lines[i].raw;
    }
    EXPECT_EQ(lines[0].json.value("name", ""), "Canon EOS R5");
    EXPECT_EQ(lines[1].json.value("name", ""), "Canon EOS R6");
    EXPECT_EQ(lines[3].raw, plainLine("camera_detached", idOf(lines[1])));
}

// The default world written as a file gives the bridge's lines byte for byte: the same ids,
// names and pictures on the cards.
TEST(WorldFiles, TheDefaultWorldAsAFileGivesTheSameLines) {
    auto run = [](std::vector<std::string> args) {
        args.push_back("--interactive");
        BridgeProcess bridge(args);
        const DefaultCameras cameras = waitForDefaultCameras(bridge);
        bridge.send(command("connect", cameras.nikon));
        EXPECT_TRUE(bridge.waitFor([&](const Line& l) { return isFor(l, "session_opened", cameras.nikon); }));
        for (const char* item : {"o3", "o4"}) {
            bridge.send(R"({"command":"describe","camera_id":)" + jsonString(cameras.nikon) + R"(,"item_id":")" + item +
                        R"("})");
            EXPECT_TRUE(bridge.waitForEvent("object_info"));
        }
        bridge.send(R"({"command":"shutdown"})");
        EXPECT_EQ(bridge.wait(10s), 0);
        return bridge.rawOutput();
    };
    const std::string expected = run({});
    EXPECT_EQ(run({"--world", std::string(BRINDLE_SOURCE_DIR) + "/examples/worlds/default.json"}), expected);
}

// A world or control pipe that cannot be used: exit status 2, the problem named on standard
// error, nothing on standard output.
TEST(WorldFiles, ABadWorldOrPipeExitsTwoNamingTheProblem) {
    Scratch scratch;
    const std::string dir = scratch.path("").string();
    const std::string badMember =
        scratch.file("member.json", R"({"cameras":[{"maker":"sony","serial":"SY01","pictrues":3}]})").string();
    const std::string badMaker =
        scratch.file("maker.json", R"({"cameras":[{"maker":"canon","serial":"C1"},{"maker":"leica","serial":"L1"}]})")
            .string();
    const std::string missing = scratch.path("missing.json").string();
    const std::string good = scratch.file("good.json", R"({"cameras":[]})").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--world", badMember},
         "brindle: " + badMember +
             ": cameras[0].pictrues: unknown member (known: maker, serial, name, pictures, capture_bytes, call_delay_ms, "},
        {{"--world", missing}, "brindle: " + missing + ": cannot open it: No such file or directory\n"},
        {{"--world", badMaker},
         "brindle: " + badMaker +
             R"(: cameras[1].maker: unknown maker "leica" (canon, sony, nikon or generic))"
             "\n"},
        {{"--interactive", "--world", good, "--world-control", missing},
         "brindle: --world-control " + missing + ": cannot open it: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        StandardError standardError(scratch);
        BridgeProcess bridge(c.args);
        standardError.disarm();
        EXPECT_EQ(bridge.wait(10s), 2);
        EXPECT_EQ(bridge.rawOutput(), "");
        // The list of a camera's members grows with the world's settings: its start is enough.
        const std::string text = standardError.text();
        if (c.message.ends_with(", ")) {
            EXPECT_EQ(text.substr(0, c.message.size()), c.message);
        } else {
            EXPECT_EQ(text, c.message);
        }
    }
}

// Through --world-control: a camera plugged while the bridge runs is announced by the next
// cycle; a line that is no valid action is told on standard error and changes nothing.
TEST(WorldControl, PluggedCameraIsAnnouncedByTheNextCycle) {
    Scratch scratch;
    ControlFifo control(scratch);
    StandardError standardError(scratch);
    BridgeProcess bridge({"--interactive", "--world-control", control.path()});
    standardError.disarm();
    waitForDefaultCameras(bridge);
    control.send(R"({"plug":{"maker":"nikon","serial":"NK07","name":"Nikon Z 8"}})");
    const auto sent = Clock::now();
    control.send(R"({"unplug":"NK99"})");
    const auto attached = bridge.waitForEvent("camera_attached", 5s);
    ASSERT_TRUE(attached) << bridge.rawOutput();
    EXPECT_LT(attached->at - sent, 1500ms);  // one cycle and its pause, with room for a busy machine
    EXPECT_NE(idOf(*attached).find("vid_04b0&pid_0443#nk07#"), std::string::npos) << attached->raw;
    EXPECT_EQ(attached->json.value("name", ""), "Nikon Z 8");
    bridge.send(R"({"command":"shutdown"})");
    EXPECT_EQ(bridge.wait(10s), 0);
    EXPECT_EQ(bridge.all().size(), 4u) << bridge.rawOutput();
    EXPECT_EQ(standardError.text(), "brindle: " + control.path() +
                                        R"(:2: unplug: no camera has the serial "NK99")"
                                        "\n");
}

// A fault injected while a download runs ends it with download_failed carrying the fault's
// HRESULT, and leaves no file.
TEST(WorldControl, FaultDuringADownloadFailsItWithThatHresult) {
    Scratch scratch;
    ControlFifo control(scratch);
    // A 64 MiB picture read 256 KiB at a time, each read taking 4 ms: a second of download.
    const fs::path world = scratch.file("world.json", R"({"cameras":[{"maker":"nikon","serial":"NK01",
        "capture_bytes":67108864,"call_delay_ms":4,"stream_optimal_transfer_size":262144}]})");
    BridgeProcess bridge({"--interactive", "--world", world.string(), "--world-control", control.path()});
    const auto attached = bridge.waitForEvent("camera_attached");
    ASSERT_TRUE(attached);
    const std::string id = idOf(*attached);
    bridge.send(command("connect", id));
    ASSERT_TRUE(bridge.waitFor([&](const Line& l) { return isFor(l, "session_opened", id); }));
    bridge.send(command("trigger", id));
    const auto added = bridge.waitForEvent("object_added");
    ASSERT_TRUE(added) << bridge.rawOutput();
    const std::string item = added->json.value("item_id", "");
    const fs::path target = scratch.path("picture.jpg");
    bridge.send(R"({"command":"download","camera_id":)" + jsonString(id) + R"(,"item_id":")" + item + R"(","path":)" +
                jsonString(target.string()) + "}");
    std::this_thread::sleep_for(200ms);
    control.send(R"({"fault":{"call":"IStream::Read","occurrence":1,"hresult":"0x8007001F"}})");
    const auto done = bridge.waitFor(
        [&](const Line& l) { return isFor(l, "download_finished", id) || isFor(l, "download_failed", id); }, 20s);
    ASSERT_TRUE(done) << bridge.rawOutput();
    EXPECT_EQ(done->event(), "download_failed") << done->raw;
    EXPECT_EQ(done->json.value("hresult", ""), "0x8007001f") << done->raw;
    EXPECT_FALSE(fs::exists(target));

    // Without the fault the same picture arrives whole: exactly capture_bytes bytes.
    const fs::path again = scratch.path("again.jpg");
    bridge.send(R"({"command":"download","camera_id":)" + jsonString(id) + R"(,"item_id":")" + item + R"(","path":)" +
                jsonString(again.string()) + "}");
    const auto finished = bridge.waitFor([&](const Line& l) { return isFor(l, "download_finished", id); }, 20s);
    ASSERT_TRUE(finished) << bridge.rawOutput();
    EXPECT_EQ(fs::file_size(again), 67108864u);
    bridge.send(R"({"command":"shutdown"})");
    EXPECT_EQ(bridge.wait(10s), 0);
}

// A camera unplugged in the middle of a Sony shutter sequence: the trigger's failure line,
// then camera_detached from the next refresh.
TEST(WorldControl, UnplugDuringASonyShutterSequence) {
    Scratch scratch;
    ControlFifo control(scratch);
    BridgeProcess bridge({"--interactive", "--world-control", control.path()});
    const DefaultCameras cameras = waitForDefaultCameras(bridge);
    bridge.send(command("connect", cameras.sony));
    ASSERT_TRUE(bridge.waitFor([&](const Line& l) { return isFor(l, "session_opened", cameras.sony); }));
    const std::size_t mark = bridge.mark();
    bridge.send(command("trigger", cameras.sony));
    // The sequence pauses 500 ms after AutoFocus down and 400 ms after Capture down.
    std::this_thread::sleep_for(700ms);
    control.send(R"({"unplug":"SY0000000001"})");
    const auto failed = bridge.waitFor([&](const Line& l) { return isFor(l, "error", cameras.sony); }, 10s);
    ASSERT_TRUE(failed) << bridge.rawOutput();
    EXPECT_EQ(failed->json.value("message", "").rfind("Sony shutter failed at ", 0), 0u) << failed->raw;
    EXPECT_EQ(failed->json.value("hresult", ""), "0x8007048f") << failed->raw;  // ERROR_DEVICE_NOT_CONNECTED
    EXPECT_TRUE(bridge.waitFor([&](const Line& l) { return isFor(l, "camera_detached", cameras.sony); }, 5s))
        << bridge.rawOutput();
    for (const Line& line : bridge.since(mark)) {
        if (line.event() == "message") {
            EXPECT_NE(idOf(line), cameras.sony) << "the trigger did not fail: " << line.raw;
        }
    }
    bridge.send(R"({"command":"shutdown"})");
    EXPECT_EQ(bridge.wait(10s), 0);
}

TEST(CommandLine, HelpAndVersionSayWhatTheyPromiseAndExitZero) {
    BridgeProcess help({"--help", "--interactive"});
    EXPECT_EQ(help.wait(10s), 0);
    const std::string usage = help.rawOutput();
    EXPECT_EQ(usage.rfind("Usage: brindle [--interactive | --seconds N] [options]\n", 0), 0u) << usage;
    for (const char* option : {"--interactive", "--seconds N", "--protocol", "--maker-lines on|off", "--world FILE",
                               "--world-control PATH", "--help", "--version", "docs/world.md"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }

    BridgeProcess version({"--version"});
    EXPECT_EQ(version.wait(10s), 0);
    const std::string kind = testing_support::bridgeIsWindowsBuild() ? "Windows WPD" : "simulated platform";
    EXPECT_TRUE(std::regex_match(version.rawOutput(), std::regex(R"(brindle \d+\.\d+\.\d+ \()" + kind + R"(\)\n)")))
        << version.rawOutput();
}

// An option the bridge does not know is named on standard error and the run goes on;
// --seconds=N is --seconds N.
TEST(CommandLine, UnknownOptionsAreNamedAndTheRunGoesOn) {
    Scratch scratch;
    StandardError standardError(scratch);
    const auto start = Clock::now();
    BridgeProcess bridge({"--seconds=1", "--colour", "red"});
    standardError.disarm();
    EXPECT_EQ(bridge.wait(10s), 0);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(bridge.all().size(), 3u) << bridge.rawOutput();
    EXPECT_EQ(standardError.text(),
              "brindle: unknown option '--colour' is ignored\nbrindle: unknown option 'red' is ignored\n");
}

}  // namespace
}  // namespace e2e
