// Pictures the bridge finds without maker knowledge, through the real binary on worlds with a
// control pipe: tethered cameras whose own shutter buttons are pressed (a Canon burst told of
// in one poll), and captures in trouble: unplugged while they wait or download, and a capture
// on one camera while another camera downloads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host_view.h"
#include "e2e/world_scratch.h"
#include "support/files.h"
#include "support/jpeg_check.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Json;

const std::string kDetached = "0x8007048f";  // ERROR_DEVICE_NOT_CONNECTED

void expectJpeg(const fs::path& path) {
    const auto bytes = testing_support::readFile(path).value_or(std::vector<std::uint8_t>{});
    ASSERT_GE(bytes.size(), 4u) << path;
    EXPECT_TRUE(bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9)
        << path;
    EXPECT_TRUE(testing_support::decodeJpeg(bytes)) << path;
}

// A protocol 2 bridge on a world file and a control pipe, its cameras by serial.
class World {
public:
    explicit World(const std::string& worldText)
        : control_(scratch_),
          bridge_({"--interactive", "--protocol", "2", "--world", scratch_.file("world.json", worldText).string(),
                   "--world-control", control_.path()}) {
        while (true) {
            const auto line = bridge_.next();
            if (!line || line->event() == "ready") break;
            if (line->event() != "camera_attached") continue;
            const std::string id = line->json.value("camera_id", "");
            // The serial is the third '#'-separated part of the device id.
            const std::size_t from = id.find('#', id.find('#') + 1) + 1;
            ids_[upper(id.substr(from, id.find('#', from) - from))] = id;
        }
    }
    ~World() {
        bridge_.send(R"({"command":"shutdown"})");
        EXPECT_EQ(bridge_.wait(20s), 0);
    }

    const std::string& id(const std::string& serial) const { return ids_.at(serial); }
    fs::path path(const std::string& name) const { return scratch_.path(name); }
    BridgeProcess& bridge() { return bridge_; }
    void control(const std::string& line) { control_.send(line); }

    std::vector<Line> call(const std::string& rid, const std::string& command, const std::string& serial,
                           Json fields = Json::object(), std::chrono::milliseconds timeout = 20s) {
        fields["id"] = rid;
        fields["command"] = command;
        fields["camera_id"] = id(serial);
        return e2e::call(bridge_, fields, timeout).value_or(std::vector<Line>{});
    }

    // Waits for the line of the camera with this event (and, when given, request id).
    std::optional<Line> waitFor(const std::string& serial, const std::string& event, const std::string& rid = "",
                                std::chrono::milliseconds timeout = 20s) {
        return bridge_.waitFor(
            [&](const Line& l) {
                return l.event() == event && l.json.value("camera_id", "") == id(serial) &&
                       (rid.empty() || l.json.value("id", "") == rid);
            },
            timeout);
    }

    // Waits until n lines of the camera with this event have come (in any order with others).
    bool waitForCount(const std::string& serial, const std::string& event, std::size_t n,
                      std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (linesOf(serial, event).size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms || !bridge_.next(left)) return false;
        }
        return true;
    }

    // Every line so far of the camera with this event.
    std::vector<Json> linesOf(const std::string& serial, const std::string& event) const {
        std::vector<Json> out;
        for (const Line& l : bridge_.all())
            if (l.event() == event && l.json.value("camera_id", "") == id(serial)) out.push_back(l.json);
        return out;
    }

private:
    static std::string upper(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    Scratch scratch_;
    ControlFifo control_;
    BridgeProcess bridge_;
    std::map<std::string, std::string> ids_;
};

const Line* lineWithEvent(const std::vector<Line>& lines, const std::string& event) { return findEvent(lines, event); }

// Every maker's own shutter button, with its cameras tethered: the pictures arrive in the
// folders under the cameras' names, each told of once with picture_added; a Canon burst of
// three comes in one poll; auto_delete takes them off the camera.
TEST(Tethering, PicturesTakenWithTheCamerasOwnButtonsArriveInTheFolder) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"SY01"},
        {"maker":"nikon","serial":"NK01"},{"maker":"generic","serial":"GN01","pictures":0}]})");
    struct Tether {
        std::string serial;
        int pictures;  // pressed as one burst
        bool autoDelete;
    };
    const Tether tethers[] = {{"CA01", 3, true}, {"SY01", 2, false}, {"NK01", 1, true}, {"GN01", 1, false}};
    for (const Tether& t : tethers) {
        Json fields{{"auto_download", world.path(t.serial).string()}};
        if (t.autoDelete) fields["auto_delete"] = "true";
        ASSERT_TRUE(lineWithEvent(world.call("c-" + t.serial, "connect", t.serial, fields), "session_opened"));
    }
    // The first Canon poll of a session holds its property values; the burst comes after it.
    ASSERT_TRUE(world.waitFor("CA01", "canon_event_data"));
    for (const Tether& t : tethers) {
        world.control(R"({"press_shutter":{"serial":")" + t.serial + R"(","pictures":)" + std::to_string(t.pictures) +
                      "}}");
    }
    for (const Tether& t : tethers) {
        SCOPED_TRACE(t.serial);
        ASSERT_TRUE(world.waitForCount(t.serial, "picture_saved", static_cast<std::size_t>(t.pictures)));
    }

    for (const Tether& t : tethers) {
        SCOPED_TRACE(t.serial);
        const std::vector<Json> added = world.linesOf(t.serial, "picture_added");
        const std::vector<Json> saved = world.linesOf(t.serial, "picture_saved");
        ASSERT_EQ(added.size(), static_cast<std::size_t>(t.pictures));
        ASSERT_EQ(saved.size(), added.size());
        std::set<std::string> names;
        for (std::size_t i = 0; i < saved.size(); ++i) {
            EXPECT_EQ(saved[i].value("item_id", ""), added[i].value("item_id", "")) << "in the camera's order";
            const fs::path file = world.path(t.serial) / added[i].value("name", "");
            EXPECT_EQ(saved[i].value("path", ""), file.string());
            EXPECT_EQ(saved[i].value("size", 0u), fs::file_size(file));
            EXPECT_FALSE(saved[i].contains("id")) << "tethering answers no command";
            expectJpeg(file);
            names.insert(added[i].value("name", ""));
        }
        EXPECT_EQ(names.size(), added.size()) << "every picture its own file";
        const auto folder = fs::directory_iterator(world.path(t.serial));
        EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::begin(folder), fs::end(folder))), names.size());

        if (t.serial == "SY01") continue;  // its shots left camera memory with the download
        const std::string item = added.front().value("item_id", "");
        const std::vector<Line> described = world.call("d-" + t.serial, "describe", t.serial, {{"item_id", item}});
        EXPECT_EQ(lineWithEvent(described, "object_info") == nullptr, t.autoDelete) << "auto_delete";
    }

    // The Canon burst: one poll told of all three, in the order taken.
    int pollsWithPictures = 0;
    for (const Json& poll : world.linesOf("CA01", "canon_event_data")) {
        const auto records = parseCanonRecords(fromHex(poll.value("data_hex", "")));
        ASSERT_TRUE(records);
        std::vector<std::string> handles;
        for (const CanonRecord& r : *records) {
            if (r.code != 0xC181) continue;
            char item[16];
            std::snprintf(item, sizeof item, "0x%08x", readU32(r.payload, 0));
            handles.push_back(item);
        }
        if (handles.empty()) continue;
        ++pollsWithPictures;
        const std::vector<Json> added = world.linesOf("CA01", "picture_added");
        ASSERT_EQ(handles.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(added[i].value("item_id", ""), handles[i]);
    }
    EXPECT_EQ(pollsWithPictures, 1);
}

// A capture whose camera is unplugged while it waits for the picture ends at the wait, at
// once; one unplugged while its picture downloads ends at the download, with the platform's
// code, and leaves no file.
TEST(CaptureTrouble, UnpluggedWhileWaitingOrDownloadingFailsAtThatStep) {
    // NK01 cannot describe its new objects (every GetValues fails), so its picture never
    // comes; NK02's 64 MiB pictures take a second to read.
    World world(R"({"cameras":[{"maker":"nikon","serial":"NK01"},
        {"maker":"nikon","serial":"NK02","capture_bytes":67108864,"call_delay_ms":4,"stream_optimal_transfer_size":262144}]})");
    for (const char* serial : {"NK01", "NK02"}) {
        ASSERT_TRUE(lineWithEvent(world.call(std::string("c-") + serial, "connect", serial), "session_opened"));
    }

    world.control(R"({"fault":{"call":"IPortableDeviceProperties::GetValues","from_occurrence":1,"hresult":"0x80004005"}})");
    world.bridge().send(R"({"id":"wait","command":"capture","camera_id":)" + jsonString(world.id("NK01")) +
                        R"(,"path":)" + jsonString(world.path("out").string() + "/") + "}");
    ASSERT_TRUE(world.waitFor("NK01", "shutter_released", "wait"));
    // The camera's event may be written before the trigger's own line.
    ASSERT_TRUE(world.waitForCount("NK01", "object_added", 1));
    world.control(R"({"unplug":"NK01"})");
    const auto waited = world.waitFor("NK01", "capture_failed", "wait", 5s);
    ASSERT_TRUE(waited) << world.bridge().rawOutput();
    EXPECT_EQ(waited->json.value("step", ""), "wait");
    EXPECT_EQ(waited->json.value("message", ""), "The camera's session ended before the picture arrived");
    world.control(R"({"clear_faults":{}})");

    world.bridge().send(R"({"id":"download","command":"capture","camera_id":)" + jsonString(world.id("NK02")) +
                        R"(,"path":)" + jsonString(world.path("out").string() + "/") + "}");
    const auto started = world.waitFor("NK02", "download_progress", "download");
    ASSERT_TRUE(started) << world.bridge().rawOutput();
    EXPECT_EQ(started->json.value("done", -1), 0);
    world.control(R"({"unplug":"NK02"})");
    const auto failed = world.waitFor("NK02", "capture_failed", "download");
    ASSERT_TRUE(failed) << world.bridge().rawOutput();
    EXPECT_EQ(failed->json.value("step", ""), "download");
    EXPECT_EQ(failed->json.value("hresult", ""), kDetached);
    EXPECT_FALSE(failed->json.value("item_id", "").empty());
    const auto done = world.bridge().waitFor([](const Line& l) { return l.event() == "command_done"; }, 5s);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->json.value("id", ""), "download");
    EXPECT_TRUE(fs::is_empty(world.path("out"))) << "no file (the folder made for it stays)";
}

// A capture waits while another camera's download holds the bridge: both end well, the
// capture's lines never inside the download's.
TEST(CaptureTrouble, CaptureOnOneCameraWhileAnotherDownloads) {
    World world(R"({"cameras":[{"maker":"canon","serial":"CA01"},
        {"maker":"nikon","serial":"NK01","call_delay_ms":4,"stream_optimal_transfer_size":262144}]})");
    for (const char* serial : {"CA01", "NK01"}) {
        ASSERT_TRUE(lineWithEvent(world.call(std::string("c-") + serial, "connect", serial), "session_opened"));
    }
    world.control(R"({"add_object":{"serial":"NK01","bytes":67108864,"object_id":"oBIG"}})");
    // The control line takes effect on its own time: the object is there once it is described.
    bool there = false;
    for (int i = 0; !there && i < 50; ++i) {
        there = lineWithEvent(world.call("d" + std::to_string(i), "describe", "NK01", {{"item_id", "oBIG"}}), "object_info");
        if (!there) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(there);
    const fs::path big = world.path("big.jpg");
    world.bridge().send(R"({"id":"cap","command":"capture","camera_id":)" + jsonString(world.id("CA01")) +
                        R"(,"path":)" + jsonString(world.path("shots").string() + "/") + "}");
    world.bridge().send(R"({"id":"dl","command":"download","camera_id":)" + jsonString(world.id("NK01")) +
                        R"(,"item_id":"oBIG","path":)" + jsonString(big.string()) + "}");
    std::set<std::string> done;
    while (done.size() < 2) {
        const auto line = world.bridge().waitFor([](const Line& l) { return l.event() == "command_done"; }, 30s);
        ASSERT_TRUE(line) << world.bridge().rawOutput();
        done.insert(line->json.value("id", ""));
    }
    EXPECT_EQ(fs::file_size(big), 67108864u);
    const std::vector<Json> saved = world.linesOf("CA01", "picture_saved");
    ASSERT_EQ(saved.size(), 1u);
    expectJpeg(saved[0].value("path", ""));

    // The download's lines form one block, and so do the capture's after its shutter.
    auto span = [&](const std::string& rid, const std::string& from) {
        std::pair<std::size_t, std::size_t> s{SIZE_MAX, 0};
        const std::vector<Line> all = world.bridge().all();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].json.value("id", "") != rid) continue;
            if (s.first == SIZE_MAX && !from.empty() && all[i].event() != from) continue;
            s.first = std::min(s.first, i);
            s.second = i;
        }
        return s;
    };
    const auto download = span("dl", "");
    const auto capture = span("cap", "download_progress");
    ASSERT_NE(download.first, SIZE_MAX);
    ASSERT_NE(capture.first, SIZE_MAX);
    EXPECT_TRUE(capture.second < download.first || download.second < capture.first)
        << "capture lines " << capture.first << ".." << capture.second << ", download lines " << download.first
        << ".." << download.second;
}

}  // namespace
}  // namespace e2e
