// What a careless or hurried host does to the real bridge: bytes no command has (NUL,
// Ctrl-Z, invalid UTF-8), CR LF line ends, a line of several MiB, a last line ended by CR alone,
// commands written far faster than they complete, its end of standard output closed while
// lines are still coming. The bridge must go on serving commands, write only whole JSON
// lines and end with status 0.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/bridge_process.h"

namespace host_faults {
namespace {

using namespace std::chrono_literals;
using testing_support::BridgeProcess;
using testing_support::Line;

struct Cameras {
    std::string canon;
    std::string sony;
    std::string nikon;
};

// The three camera_attached lines of the default world, in order: Canon, Sony, Nikon.
std::optional<Cameras> waitForCameras(BridgeProcess& bridge) {
    std::vector<std::string> ids;
    while (ids.size() < 3) {
        const std::optional<Line> line = bridge.waitForEvent("camera_attached");
        if (!line) return std::nullopt;
        ids.push_back(line->json.value("camera_id", ""));
    }
    return Cameras{ids[0], ids[1], ids[2]};
}

std::string jsonText(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

std::string command(std::string_view name, std::string_view cameraId) {
    return R"({"command":")" + std::string(name) + R"(","camera_id":)" + jsonText(cameraId) + "}";
}

std::string sessionOpened(std::string_view cameraId) {
    return R"({"event":"session_opened","camera_id":)" + jsonText(cameraId) + "}";
}

std::string released(std::string_view cameraId) {
    return R"({"event":"message","camera_id":)" + jsonText(cameraId) +
           R"(,"text":"Standard PTP shutter released","level":"info"})";
}

// Lines of the platform's event thread may come between any others.
bool fromEventThread(const Line& line) { return line.event() == "object_added" || line.event() == "wpd_event"; }

std::vector<std::string> commandLines(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const Line& line : lines) {
        if (!fromEventThread(line)) out.push_back(line.raw);
    }
    return out;
}

// Every line is one JSON object with an event, and nothing follows the last line feed.
void expectWholeLines(const BridgeProcess& bridge) {
    const std::vector<Line> lines = bridge.all();
    for (const Line& line : lines) EXPECT_FALSE(line.event().empty()) << "not one event object: " << line.raw;
    const std::string raw = bridge.rawOutput();
    EXPECT_EQ(static_cast<std::size_t>(std::count(raw.begin(), raw.end(), '\n')), lines.size());
    if (!raw.empty()) {
        EXPECT_EQ(raw.back(), '\n');
    }
}

// A directory of the test's own, removed with what the bridge left in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brindle-host-faults.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Each case connects the Nikon and fires it through input a host should not send but may;
// the bridge must do exactly what the clean commands in it ask.
TEST(HostFaults, CommandsSurviveMangledInput) {
    struct Case {
        const char* name;
        std::function<std::string(const Cameras&)> input;
        int releases;     // Nikon releases the input asks for
        bool endOfInput;  // the input ends without shutdown: the host closes its end
    };
    const std::string bigJunk(6 << 20, 'x');
    const std::string bigId(3 << 20, 'n');
    const Case cases[] = {
        {"CR LF line ends",
         [](const Cameras& c) {
             return command("connect", c.nikon) + "\r\n" + command("trigger", c.nikon) + "\r\n" +
                    R"({"command":"trigger","camera_id":)" + jsonText(c.nikon) + "\r\n" + R"({"command":"shutdown"})" +
                    "\r\n";
         },
         2, false},
        {"NUL bytes around commands, inside a camera id and alone on a line",
         [](const Cameras& c) {
             using namespace std::string_literals;
             std::string idWithNul = jsonText(c.nikon);
             idWithNul.insert(idWithNul.size() - 1, "\0"s);  // a NUL byte before the closing quote
             return "\0\0"s + command("connect", c.nikon) + "\0\n"s + R"({"command":"trigger","camera_id":)" +
                    idWithNul + "}\n" + "\0\0\0\n"s + "\0"s + command("trigger", c.nikon) + "\n" +
                    R"({"command":"shutdown"})" + "\n";
         },
         1, false},
        {"Ctrl-Z bytes around commands and alone on a line (end of input to a text-mode reader on Windows)",
         [](const Cameras& c) {
             return "\x1a" + command("connect", c.nikon) + "\x1a\n" + "\x1a\n" + command("trigger", c.nikon) + "\n" +
                    R"({"command":"shutdown"})" + "\n";
         },
         1, false},
        {"invalid UTF-8 around commands and in other members",
         [](const Cameras& c) {
             return "\xff\xfe\xc3" + command("connect", c.nikon) + "\n" + R"({"note":")" +
                    "\xc0\xaf\xed\xa0\x80\xf8\x88\x80\x80\x80" + R"(","command":"trigger","camera_id":)" +
                    jsonText(c.nikon) + "}\x80\n" + "\xe2\x82\n" + R"({"command":"shutdown"})" + "\n";
         },
         1, false},
        {"lines of several MiB",
         [&](const Cameras& c) {
             return command("connect", c.nikon) + "\n" + bigJunk + command("trigger", c.nikon) + "\n" +
                    command("trigger", bigId) + "\n" + command("trigger", c.nikon) + "\n" +
                    R"({"command":"shutdown"})" + "\n";
         },
         2, false},
        {"last line ended by CR alone, then end of input",
         [](const Cameras& c) { return command("connect", c.nikon) + "\r\n" + command("trigger", c.nikon) + "\r"; }, 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeProcess bridge({"--interactive"});
        const std::optional<Cameras> cameras = waitForCameras(bridge);
        ASSERT_TRUE(cameras) << bridge.rawOutput();
        const std::size_t mark = bridge.mark();

        bridge.write(c.input(*cameras));
        if (c.endOfInput) bridge.closeInput();
        EXPECT_EQ(bridge.wait(10s), 0);

        std::vector<std::string> expected{sessionOpened(cameras->nikon)};
        expected.insert(expected.end(), static_cast<std::size_t>(c.releases), released(cameras->nikon));
        EXPECT_EQ(commandLines(bridge.since(mark)), expected);
        expectWholeLines(bridge);
    }
}

// A download to a path that is not UTF-8 fails and creates nothing, and the next one works.
TEST(HostFaults, PathThatIsNotUtf8CreatesNothing) {
    const ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    BridgeProcess bridge({"--interactive"});
    const std::optional<Cameras> cameras = waitForCameras(bridge);
    ASSERT_TRUE(cameras) << bridge.rawOutput();
    bridge.send(command("connect", cameras->nikon));
    ASSERT_TRUE(bridge.waitForEvent("session_opened"));

    // "o3" is a picture the virtual Nikon has on its card from the start.
    auto download = [&](const std::string& path) {
        return R"({"command":"download","camera_id":)" + jsonText(cameras->nikon) + R"(,"item_id":"o3","path":")" +
               path + R"("})";
    };
    bridge.send(download(scratch.path().string() + "/sub\xff/pic\xc3.jpg"));
    const std::optional<Line> failed = bridge.waitFor([](const Line& l) { return l.event().starts_with("download_"); });
    ASSERT_TRUE(failed) << bridge.rawOutput();
    EXPECT_EQ(failed->event(), "download_failed") << failed->raw;
    EXPECT_EQ(failed->json.value("item_id", ""), "o3");
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path())) << "a directory or file was created";

    const std::string good = scratch.path().string() + "/sub/pic.jpg";
    bridge.send(download(good));
    const std::optional<Line> finished = bridge.waitFor(
        [](const Line& l) { return l.event() == "download_finished" || l.event() == "download_failed"; });
    ASSERT_TRUE(finished) << bridge.rawOutput();
    EXPECT_EQ(finished->event(), "download_finished") << finished->raw;
    EXPECT_GT(std::filesystem::file_size(good), 0u);

    bridge.send(R"({"command":"shutdown"})");
    EXPECT_EQ(bridge.wait(10s), 0);
    expectWholeLines(bridge);
}

constexpr int kBurst = 200;

std::string nikonBurst(const Cameras& cameras) {
    std::string burst;
    for (int i = 0; i < kBurst; ++i) burst += command("trigger", cameras.nikon) + "\n";
    return burst;
}

// The host writes 200 triggers at once, long before the first has completed: every one is
// served, in order, and its line arrives whole beside the event thread's object_added lines.
TEST(HostFaults, CommandsWrittenFasterThanTheyComplete) {
    BridgeProcess bridge({"--interactive"});
    const std::optional<Cameras> cameras = waitForCameras(bridge);
    ASSERT_TRUE(cameras) << bridge.rawOutput();
    bridge.send(command("connect", cameras->nikon));
    ASSERT_TRUE(bridge.waitForEvent("session_opened"));
    const std::size_t mark = bridge.mark();

    bridge.write(nikonBurst(*cameras) + R"({"command":"shutdown"})" + "\n");
    EXPECT_EQ(bridge.wait(20s), 0);

    EXPECT_EQ(commandLines(bridge.since(mark)), std::vector<std::string>(kBurst, released(cameras->nikon)));
    // Pictures taken just before the shutdown may lose their event to the closing session.
    const std::vector<Line> lines = bridge.all();
    const auto added =
        std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.event() == "object_added"; });
    EXPECT_LE(added, kBurst);
    expectWholeLines(bridge);
}

// The host closes its end of standard output while a burst of replies is on its way and then
// ends the input: the bridge writes into the broken pipe, serves the rest and exits 0.
TEST(HostFaults, OutputClosedWithRepliesInFlightThenEndOfInput) {
    BridgeProcess bridge({"--interactive"});
    const std::optional<Cameras> cameras = waitForCameras(bridge);
    ASSERT_TRUE(cameras) << bridge.rawOutput();
    bridge.send(command("connect", cameras->canon));
    bridge.send(command("connect", cameras->nikon));
    ASSERT_TRUE(bridge.waitFor([&](const Line& l) {
        return l.event() == "session_opened" && l.json.value("camera_id", "") == cameras->nikon;
    }));

    bridge.write(nikonBurst(*cameras));
    bridge.closeOutput();
    bridge.write(command("trigger", cameras->canon) + "\n" + command("disconnect", cameras->nikon) + "\n");
    bridge.closeInput();
    EXPECT_EQ(bridge.wait(10s), 0) << "128 + 13 would be SIGPIPE";
}

}  // namespace
}  // namespace host_faults
