// Nothing the platform hands out is left when a session ends: the platform counts its live
// COM objects and outstanding task-allocator blocks in the bridge's own process and writes
// them there when the process ends (BRINDLE_SIM_COUNTS). On the Windows build that is the
// COM server DLL, counting on the system's allocator.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/host_view.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SessionCounts, NothingThePlatformHandedOutIsLeftAtTheEnd) {
    std::string pattern = (fs::temp_directory_path() / "brindle-counts.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path counts = dir / "counts.json";

    BridgeProcess bridge({"--interactive"}, testing_support::bridgeCommand(),
                         {"BRINDLE_SIM_COUNTS=" + counts.string()});
    const DefaultCameras cameras = waitForDefaultCameras(bridge);
    auto until = [&](const std::string& event, const std::string& id) {
        return bridge.waitFor(
            [&](const Line& l) {
                return (l.event() == event || l.event() == "error" || l.event() == "download_failed") &&
                       l.json.value("camera_id", "") == id;
            },
            20s);
    };
    // Every camera connected and fired; WPD events delivered; a WPD and a PTP download, a
    // describe and a delete; one session closed by the host, the others by the shutdown.
    for (const std::string& id : {cameras.canon, cameras.sony, cameras.nikon}) {
        bridge.send(command("connect", id));
        ASSERT_EQ(until("session_opened", id).value_or(Line{}).event(), "session_opened") << bridge.rawOutput();
    }
    for (const std::string& id : {cameras.canon, cameras.sony, cameras.nikon}) {
        bridge.send(command("trigger", id));
        ASSERT_EQ(until("message", id).value_or(Line{}).event(), "message") << bridge.rawOutput();
    }
    // The object-added event travels on the platform's thread: its line may come before the
    // trigger's own.
    std::optional<Line> added;
    for (const Line& line : bridge.all()) {
        if (line.event() == "object_added" && line.json.value("camera_id", "") == cameras.nikon) added = line;
    }
    if (!added) added = until("object_added", cameras.nikon);
    ASSERT_TRUE(added && added->event() == "object_added") << bridge.rawOutput();
    const std::string item = added->json.value("item_id", "");
    auto send = [&](const std::string& name, const std::string& id, const std::string& fields) {
        bridge.send(R"({"command":")" + name + R"(","camera_id":)" + jsonString(id) + fields + "}");
    };
    send("describe", cameras.nikon, R"(,"item_id":)" + jsonString(item));
    ASSERT_TRUE(until("object_info", cameras.nikon)) << bridge.rawOutput();
    send("download", cameras.nikon,
         R"(,"item_id":)" + jsonString(item) + R"(,"path":)" + jsonString((dir / "n.jpg").string()));
    ASSERT_EQ(until("download_finished", cameras.nikon).value_or(Line{}).event(), "download_finished");
    send("download", cameras.sony, R"(,"item_id":"0xFFFFC001","path":)" + jsonString((dir / "s.jpg").string()));
    ASSERT_EQ(until("download_finished", cameras.sony).value_or(Line{}).event(), "download_finished");
    send("delete", cameras.nikon, R"(,"item_id":)" + jsonString(item));
    ASSERT_TRUE(until("delete_finished", cameras.nikon)) << bridge.rawOutput();
    bridge.send(command("disconnect", cameras.canon));
    ASSERT_TRUE(until("session_closed", cameras.canon)) << bridge.rawOutput();
    bridge.send(R"({"command":"shutdown"})");
    ASSERT_EQ(bridge.wait(), 0);

    std::ifstream in(counts);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\"live_com_objects\":0,\"outstanding_task_blocks\":0}\n") << "the counts at the end";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace e2e
