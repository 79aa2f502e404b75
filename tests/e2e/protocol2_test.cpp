// Protocol 2 through the real binary: the ready line, the list of cameras, a reason for
// every command it will not serve, Sony property data only when it changed, the time and
// serial every line carries, and the makers' own lines left out on request.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/host_view.h"
#include "e2e/world_bridge.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using testing_support::Json;

const std::vector<std::string> kProtocol2{"--interactive", "--protocol", "2"};

// The version and platform the ready line should carry, from what --version prints:
// "brindle <version> (simulated platform)" or "brindle <version> (Windows WPD)".
std::pair<std::string, std::string> versionAndPlatform() {
    BridgeProcess version({"--version"});
    EXPECT_EQ(version.wait(10s), 0);
    const std::string out = version.rawOutput();
    const std::size_t from = out.find(' ') + 1;
    const std::string platform = out.find("(Windows WPD)") != std::string::npos ? "wpd" : "simulated";
    return {out.substr(from, out.find(' ', from) - from), platform};
}

Json request(const std::string& id, const std::string& name, const std::string& cameraId = "") {
    Json line{{"id", id}, {"command", name}};
    if (!cameraId.empty()) line["camera_id"] = cameraId;
    return line;
}

std::vector<std::string> raw(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const Line& line : lines) out.push_back(line.raw);
    return out;
}

// In both run modes the three cameras come first, then ready; timed mode then just waits.
TEST(Protocol2, ReadyFollowsTheCamerasOfTheFirstCycle) {
    const auto [version, platform] = versionAndPlatform();
    const std::string ready = R"({"event":"ready","version":)" + jsonString(version) + R"(,"protocol":2,"platform":)" +
                              jsonString(platform) + R"(,"cameras":3})";
    for (const auto& args : {kProtocol2, std::vector<std::string>{"--seconds", "0", "--protocol", "2"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        BridgeProcess bridge(args);
        waitForDefaultCameras(bridge);
        const std::optional<Line> line = bridge.next();
        ASSERT_TRUE(line) << bridge.rawOutput();
        EXPECT_EQ(line->raw, ready);
        bridge.closeInput();
        EXPECT_EQ(bridge.wait(10s), 0);
        EXPECT_EQ(bridge.all().size(), 4u) << bridge.rawOutput();
    }
}

TEST(Protocol2, ListNamesEveryCameraWithItsSessionAndWish) {
    BridgeProcess bridge(kProtocol2);
    const DefaultCameras cameras = waitForDefaultCameras(bridge);
    ASSERT_TRUE(call(bridge, request("c", "connect", cameras.sony)));

    const auto lines = call(bridge, request("l", "list"));
    ASSERT_TRUE(lines);
    auto camera = [](const std::string& id, const char* name, int vendor, bool open) {
        const std::string state = open ? "true" : "false";
        return withId(R"({"event":"camera","camera_id":)" + jsonString(id) + R"(,"name":")" + name +
                          R"(","vendor_id":)" + std::to_string(vendor) + R"(,"session_open":)" + state +
                          R"(,"wanted":)" + state + "}",
                      "l");
    };
    EXPECT_EQ(raw(*lines),
              (std::vector<std::string>{camera(cameras.canon, "Canon EOS R6", 1193, false),
                                        camera(cameras.sony, "Sony ILCE-7M3", 1356, true),
                                        camera(cameras.nikon, "Nikon Z 6", 1200, false), doneLine("list", "l")}));
    // A host that numbers its requests gets its numbers back, as numbers.
    bridge.write("{\"id\":7,\"command\":\"list\"}\n");
    const auto numbered = bridge.waitFor([](const Line& l) { return l.event() == "command_done"; });
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->raw, R"({"event":"command_done","command":"list","id":7})");
    bridge.closeInput();
    EXPECT_EQ(bridge.wait(10s), 0);
}

// Written all at once: each line brings exactly its rejection, no camera is touched, and
// the run goes on to the shutdown.
TEST(Protocol2, EveryCommandItWillNotServeIsRejectedWithItsReason) {
    BridgeProcess bridge(kProtocol2);
    const DefaultCameras cameras = waitForDefaultCameras(bridge);
    ASSERT_EQ(bridge.next().value_or(Line{}).event(), "ready");
    const std::size_t mark = bridge.mark();

    Json twoCameras = request("r4", "trigger", cameras.canon);
    const std::string twice = twoCameras.dump();
    const std::string ambiguous =
        twice.substr(0, twice.size() - 1) + R"(,"camera_id":)" + jsonString(cameras.nikon) + "}";
    Json sonyDelete = request("r5", "delete", cameras.sony);
    sonyDelete["item_id"] = "0xFFFFC001";
    const struct {
        std::string line;
        std::string reply;
    } cases[] = {
        {"this is no JSON", rejectedLine("", "not_json", "")},
        {R"({"command":"trigger")", rejectedLine("", "not_json", "")},
        {R"({"id":null,"command":"list"})", rejectedLine("list", "invalid_member", "")},
        {R"({"id":"r0","command":"download","camera_id":"x","path":["a"]})",
         rejectedLine("download", "invalid_member", "r0")},
        {R"({"id":"r1","command":"format","camera_id":"x"})", rejectedLine("format", "unknown_command", "r1")},
        {R"({"id":"r2"})", rejectedLine("", "unknown_command", "r2")},
        {request("r3", "trigger").dump(), rejectedLine("trigger", "missing_camera", "r3")},
        {request("r3b", "connect", "no such camera").dump(), rejectedLine("connect", "unknown_camera", "r3b")},
        {ambiguous, rejectedLine("trigger", "ambiguous_camera", "r4")},
        {sonyDelete.dump(), rejectedLine("delete", "not_supported", "r5")},
        {request("r6", "sony_describe", cameras.nikon).dump(), rejectedLine("sony_describe", "not_supported", "r6")},
        // Two faults on one line: the one checked first wins.
        {R"({"id":"o1","command":"format","path":1})", rejectedLine("format", "invalid_member", "o1")},
        {R"({"id":"o2","command":"capture","camera_id":"a","camera_id":"b"})",
         rejectedLine("capture", "ambiguous_camera", "o2")},
        {R"({"id":"o3","command":"capture"})", rejectedLine("capture", "missing_camera", "o3")},
        {R"({"id":"o4","command":"capture","camera_id":"no such camera"})",
         rejectedLine("capture", "missing_path", "o4")},
        {request("r7", "trigger", cameras.nikon).dump(), rejectedLine("trigger", "no_session", "r7")},
        {request("r8", "download", cameras.canon).dump(), rejectedLine("download", "no_session", "r8")},
    };
    std::string input;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        input += c.line + "\n";
        expected.push_back(c.reply);
    }
    bridge.write(input + R"({"command":"shutdown","id":"end"})"
                         "\n");
    expected.push_back(doneLine("shutdown", "end"));
    EXPECT_EQ(bridge.wait(10s), 0);
    // What depends on a camera's session is answered on that camera's own thread: the
    // rejections of two cameras may come in either order; the rest come as written.
    const std::vector<std::string> fromCameras = {expected[expected.size() - 3], expected[expected.size() - 2]};
    std::vector<std::string> got = raw(bridge.since(mark));
    for (const std::string& line : fromCameras) {
        const auto found = std::find(got.begin(), got.end(), line);
        ASSERT_NE(found, got.end()) << line;
        got.erase(found);
        expected.erase(std::find(expected.begin(), expected.end(), line));
    }
    EXPECT_EQ(got, expected);
}

// A Sony poll brings its property data every cycle; protocol 2 writes it when it changed:
// once after connecting, and again when a shot waits in the camera's memory.
TEST(Protocol2, SonyPropertyDataOnlyWhenItChanged) {
    BridgeProcess bridge(kProtocol2);
    const DefaultCameras cameras = waitForDefaultCameras(bridge);
    ASSERT_TRUE(call(bridge, request("c", "connect", cameras.sony)));
    std::this_thread::sleep_for(1500ms);  // three or more polls
    ASSERT_TRUE(call(bridge, request("t", "trigger", cameras.sony), 20s));
    std::this_thread::sleep_for(1500ms);
    bridge.closeInput();
    EXPECT_EQ(bridge.wait(10s), 0);

    std::vector<std::string> data;
    for (const Line& line : bridge.all()) {
        if (line.event() != "sony_prop_data") continue;
        EXPECT_FALSE(line.json.contains("id")) << "a poll is no command's: " << line.raw;
        data.push_back(line.json.value("data_hex", ""));
    }
    ASSERT_GE(data.size(), 2u) << bridge.rawOutput();
    EXPECT_LE(data.size(), 4u) << bridge.rawOutput();
    for (std::size_t i = 1; i < data.size(); ++i) EXPECT_NE(data[i], data[i - 1]) << "line " << i;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Every line carries the time it was made, and every line about a camera the camera's serial
// number (the one camera_info tells), from its camera_attached on: discovery's, a command's
// and live view's lines alike, each just before the line's id. A frame also carries the time
// its read from the camera returned.
TEST(Protocol2, EveryLineCarriesItsTimeAndItsCamerasSerial) {
    const std::int64_t start = nowMs();
    BridgeProcess bridge(kProtocol2);
    const DefaultCameras cameras = waitForDefaultCameras(bridge);
    const std::map<std::string, std::string> serials = {
        {cameras.canon, "CA0000000001"}, {cameras.sony, "SY0000000001"}, {cameras.nikon, "NK0000000001"}};
    ASSERT_TRUE(call(bridge, request("c", "connect", cameras.canon)));
    const auto info = call(bridge, request("i", "camera_info", cameras.canon));
    ASSERT_TRUE(info && findEvent(*info, "camera_info"));
    EXPECT_EQ(findEvent(*info, "camera_info")->json.value("serial", ""), "CA0000000001");
    ASSERT_TRUE(call(bridge, request("l", "list")));
    ASSERT_TRUE(call(bridge, request("v", "live_view_start", cameras.canon)));
    ASSERT_TRUE(bridge.waitForEvent("live_view_frame"));
    ASSERT_TRUE(call(bridge, request("s", "live_view_stop", cameras.canon)));
    bridge.closeInput();
    EXPECT_EQ(bridge.wait(10s), 0);
    const std::int64_t end = nowMs();

    const std::regex stamps(R"re((,"serial":"([^"]*)")?,"time":(\d+)(,"id":"[^"]*")?\}$)re");
    std::set<std::string> seen;
    for (const Line& line : bridge.all()) {
        SCOPED_TRACE(line.wire.substr(0, 300));
        std::smatch match;
        ASSERT_TRUE(std::regex_search(line.wire, match, stamps));
        const std::int64_t time = std::stoll(match[3]);
        EXPECT_GE(time, start);
        EXPECT_LE(time, end);
        const std::string id = line.json.value("camera_id", "");
        if (line.event() == "camera_info") {
            EXPECT_FALSE(match[1].matched) << "its own serial only";
        } else if (id.empty()) {
            EXPECT_FALSE(match[1].matched);
        } else {
            EXPECT_EQ(match[2].str(), serials.at(id));
        }
        if (line.event() == "live_view_frame") {
            const std::int64_t frameTime = line.json.value("frame_time", std::int64_t{0});
            EXPECT_GE(frameTime, start);
            EXPECT_LE(frameTime, time);
        }
        seen.insert(line.event());
    }
    for (const char* event : {"camera_attached", "ready", "session_opened", "camera", "live_view_frame",
                              "live_view_stopped", "command_done"}) {
        EXPECT_TRUE(seen.count(event)) << event;
    }
}

// --maker-lines off: captures on every maker's camera save their pictures, and not one of the
// makers' own lines is written. A Canon whose session set-up fails still tells which step
// failed with which code: that message has no line of protocol 2's own.
TEST(Protocol2, TheMakersLinesAreLeftOutOnRequest) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"SY01"},
        {"maker":"nikon","serial":"NK01"},{"maker":"canon","serial":"CA02"}],
        "timeline":[{"at_ms":0,"ptp_response":{"serial":"CA02","operation":"0x9114","code":"0x2002","from_occurrence":1}}]})",
                {"--maker-lines", "off"});
    for (const char* serial : {"CA01", "SY01", "NK01"}) {
        SCOPED_TRACE(serial);
        const std::string s = serial;
        ASSERT_TRUE(findEvent(world.call("c-" + s, "connect", s), "session_opened"));
        const std::vector<Line> captured =
            world.call("cap-" + s, "capture", s, {{"path", world.path("shots-" + s).string() + "/"}}, 30s);
        ASSERT_TRUE(findEvent(captured, "shutter_released"));
        ASSERT_TRUE(findEvent(captured, "picture_saved")) << world.bridge().rawOutput();
    }
    const std::vector<Line> refused = world.call("c-CA02", "connect", "CA02");
    const Line* step = findEvent(refused, "message");
    ASSERT_TRUE(step) << world.bridge().rawOutput();
    EXPECT_EQ(step->json.value("text", ""), "SetRemoteMode(1) WPD=0x00000000 PTP=0x00002002");
    EXPECT_EQ(step->json.value("level", ""), "error");
    EXPECT_TRUE(findEvent(refused, "error"));

    for (const Line& line : world.bridge().all()) {
        const std::string event = line.event();
        EXPECT_FALSE(event == "canon_event_data" || event == "sony_prop_data" || event == "wpd_event" ||
                     event == "object_added" || (event == "message" && line.json.value("level", "") == "info"))
            << line.raw.substr(0, 200);
    }
    EXPECT_EQ(world.linesOf("CA01", "picture_added").size() + world.linesOf("SY01", "picture_added").size() +
                  world.linesOf("NK01", "picture_added").size(),
              3u);
}

}  // namespace
}  // namespace e2e
