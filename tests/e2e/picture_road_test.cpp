// The road of a picture through the real binary on its default world, as a host walks it in
// protocol 2 (each command answered by its own lines and command_done): connect, trigger,
// find the new object the way each maker reports it, describe it, download it into a folder
// that does not exist yet, check the file, delete it and see it gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sim/world.h>

#include "e2e/host_view.h"
#include "support/files.h"
#include "support/jpeg_check.h"

namespace {

using testing_support::BridgeProcess;
using testing_support::Json;
using testing_support::Line;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kCanon = 1193;
constexpr int kSony = 1356;
constexpr int kNikon = 1200;

// What the binary's default world captures. Its Canon, Sony and Nikon are the world's
// devices 1, 2 and 3, and picture n of device d is sim::makeJpeg(d * 1000 + n). The two
// pictures each camera starts with are numbers 1 and 2, so a shot onto the card is number
// 3; the Sony numbers its shots in memory from 153.
Bytes expectedCapture(int vendor) {
    switch (vendor) {
        case kCanon: return sim::makeJpeg(1003);
        case kSony: return sim::makeJpeg(2153);
        default: return sim::makeJpeg(3003);
    }
}

// The ObjectAddedEx records (0xC181) of a Canon event poll: handle @0x08, size @0x1C of
// the record, so @0x00 and @0x14 of its payload.
struct CanonObjectAdded {
    std::uint32_t handle = 0;
    std::uint32_t size = 0;
};

std::vector<CanonObjectAdded> canonObjectsAdded(const std::string& hex) {
    std::vector<CanonObjectAdded> out;
    const auto records = e2e::parseCanonRecords(e2e::fromHex(hex));
    EXPECT_TRUE(records) << "not a Canon record list: " << hex;
    for (const auto& record : records.value_or(std::vector<e2e::CanonRecord>{})) {
        if (record.code == 0xC181 && record.payload.size() >= 0x18)
            out.push_back({e2e::readU32(record.payload, 0), e2e::readU32(record.payload, 0x14)});
    }
    return out;
}

class PictureRoad : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("brindle-road-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        const e2e::DefaultCameras cameras = e2e::waitForDefaultCameras(bridge_);
        cameras_ = {{kCanon, cameras.canon}, {kSony, cameras.sony}, {kNikon, cameras.nikon}};
    }

    void TearDown() override {
        bridge_.send(R"({"command":"shutdown"})");
        EXPECT_EQ(bridge_.wait(), 0);
        fs::remove_all(dir_);
    }

    // Runs one command; its lines, command_done (or command_rejected) last.
    std::vector<Line> call(const std::string& command, int vendor, Json fields = Json::object()) {
        fields["command"] = command;
        fields["camera_id"] = cameras_.at(vendor);
        fields["id"] = command + "-" + std::to_string(++requests_);
        const auto lines = e2e::call(bridge_, fields, 20s);
        return lines.value_or(std::vector<Line>{});
    }

    // The command's line of that event, checked to be there.
    static Json line(const std::vector<Line>& lines, const std::string& event) {
        const Line* found = e2e::findEvent(lines, event);
        EXPECT_TRUE(found) << "no " << event << " line among " << lines.size();
        return found != nullptr ? found->json : Json();
    }

    // The next line of the camera that is one of `events` (lines of other cameras and
    // events are passed over).
    Json next(int vendor, std::initializer_list<std::string> events, std::chrono::milliseconds timeout = 10s) {
        const std::string& id = cameras_.at(vendor);
        const auto line = bridge_.waitFor(
            [&](const Line& l) {
                if (!l.isObject() || l.json.value("camera_id", "") != id) return false;
                for (const auto& e : events)
                    if (l.event() == e) return true;
                return false;
            },
            timeout);
        EXPECT_TRUE(line) << "no " << *events.begin() << " line";
        return line ? line->json : Json();
    }

    // The camera's line of this event written since the mark, else the next one: lines from
    // the bridge's other threads may come before or after a command's own.
    Json sinceOrNext(std::size_t mark, int vendor, const std::string& event) {
        for (const Line& l : bridge_.since(mark))
            if (l.event() == event && l.json.value("camera_id", "") == cameras_.at(vendor)) return l.json;
        return next(vendor, {event});
    }

    void connect(int vendor) { ASSERT_TRUE(e2e::findEvent(call("connect", vendor), "session_opened")); }

    // download into a folder that does not exist yet; the file's bytes.
    Bytes download(int vendor, const std::string& item, const std::string& name) {
        const fs::path path = dir_ / name / "new" / "nested" / "shot.jpg";
        const std::vector<Line> lines = call("download", vendor, {{"item_id", item}, {"path", path.string()}});
        EXPECT_EQ(line(lines, "download_finished").value("path", ""), path.string());
        Bytes file = testing_support::readFile(path).value_or(Bytes{});
        // Protocol 2: done 0 and the size as the transfer starts, the size when it is whole.
        std::vector<Json> progress;
        for (const Line& l : lines)
            if (l.event() == "download_progress") progress.push_back(l.json);
        EXPECT_GE(progress.size(), 2u);
        if (progress.empty()) return file;
        EXPECT_EQ(progress.front().value("done", -1), 0);
        EXPECT_EQ(progress.front().value("total", -1), static_cast<long long>(file.size()));
        EXPECT_EQ(progress.back().value("done", -1), static_cast<long long>(file.size()));
        EXPECT_EQ(progress.back().value("total", -1), static_cast<long long>(file.size()));
        return file;
    }

    // The file is the picture the camera took, and a JPEG a decoder accepts.
    void expectThePicture(int vendor, const Bytes& file) {
        EXPECT_EQ(file, expectedCapture(vendor));
        ASSERT_GE(file.size(), 4u);
        EXPECT_TRUE(file[0] == 0xFF && file[1] == 0xD8) << "no SOI marker first";
        EXPECT_TRUE(file[file.size() - 2] == 0xFF && file[file.size() - 1] == 0xD9) << "no EOI marker last";
        EXPECT_TRUE(testing_support::decodeJpeg(file)) << "libjpeg does not decode it cleanly";
    }

    BridgeProcess bridge_{{"--interactive", "--protocol", "2"}};
    std::map<int, std::string> cameras_;
    int requests_ = 0;
    fs::path dir_;
};

TEST_F(PictureRoad, CanonByTheHandleOfItsEventData) {
    connect(kCanon);
    line(call("trigger", kCanon), "shutter_released");

    // The next polls tell of the new object; the first after connecting holds property values.
    std::vector<CanonObjectAdded> added;
    for (int polls = 0; added.empty() && polls < 20; ++polls) {
        added = canonObjectsAdded(next(kCanon, {"canon_event_data"}).value("data_hex", ""));
    }
    ASSERT_EQ(added.size(), 1u);
    char item[16];
    std::snprintf(item, sizeof item, "0x%x", added[0].handle);

    const Bytes file = download(kCanon, item, "canon");
    EXPECT_EQ(file.size(), added[0].size);
    expectThePicture(kCanon, file);

    line(call("delete", kCanon, {{"item_id", item}}), "delete_finished");
    const Json gone = line(call("download", kCanon, {{"item_id", item}, {"path", (dir_ / "canon-again.jpg").string()}}),
                           "download_failed");
    EXPECT_EQ(gone.value("message", ""), "Canon GetObject failed");
    EXPECT_EQ(gone.value("ptp_response", ""), "0x00002009");
    EXPECT_FALSE(fs::exists(dir_ / "canon-again.jpg"));
}

TEST_F(PictureRoad, SonyByItsInMemoryHandle) {
    connect(kSony);
    line(call("trigger", kSony), "shutter_released");

    const Json info = line(call("sony_describe", kSony), "sony_object_info");
    EXPECT_EQ(info.value("item_id", ""), "0xffffc001");
    const Bytes dataset = e2e::fromHex(info.value("data_hex", ""));
    ASSERT_GE(dataset.size(), 12u);

    const Bytes file = download(kSony, "0xFFFFC001", "sony");
    EXPECT_EQ(file.size(), e2e::readU32(dataset, 8));  // ObjectCompressedSize
    expectThePicture(kSony, file);

    // Delete is not for Sony cameras. The shot left the camera's memory with the download,
    // so the describe after it fails.
    EXPECT_EQ(line(call("delete", kSony, {{"item_id", "0xFFFFC001"}}), "command_rejected").value("reason", ""),
              "not_supported");
    const Json after = line(call("sony_describe", kSony), "download_failed");
    EXPECT_EQ(after.value("message", ""), "Sony GetObjectInfo failed");
    EXPECT_EQ(after.value("ptp_response", ""), "0x00002009");
}

TEST_F(PictureRoad, NikonByTheObjectIdOfItsWpdEvent) {
    connect(kNikon);
    const std::size_t before = bridge_.mark();
    line(call("trigger", kNikon), "shutter_released");
    const std::string item = sinceOrNext(before, kNikon, "object_added").value("item_id", "");
    ASSERT_FALSE(item.empty());

    const Json info = line(call("describe", kNikon, {{"item_id", item}}), "object_info");
    EXPECT_EQ(info.value("name", ""), "DSC_0003.JPG");

    const Bytes file = download(kNikon, item, "nikon");
    EXPECT_EQ(file.size(), info.value("size", 0u));
    expectThePicture(kNikon, file);

    line(call("delete", kNikon, {{"item_id", item}}), "delete_finished");
    const Json gone = line(call("describe", kNikon, {{"item_id", item}}), "download_failed");
    EXPECT_EQ(gone.value("message", ""), "Could not read WPD object metadata");
    EXPECT_EQ(gone.value("hresult", ""), "0x80070002");
}

}  // namespace

namespace {

// ---- One command per picture: capture ----

struct MakerCapture {
    int vendor;
    const char* name;         // the camera's file name of its first new picture
    const char* releaseText;  // its trigger's message
};

const MakerCapture kMakerCaptures[] = {
    {kCanon, "IMG_0003.JPG", "Canon remote shutter released"},
    {kSony, "DSC00152.JPG", "Sony remote shutter released"},
    {kNikon, "DSC_0003.JPG", "Standard PTP shutter released"},
};

// capture on each maker: the trigger's lines, the transfer's progress, picture_saved with
// the camera's file name in the folder, then command_done; the file is the picture taken,
// and the camera no longer has it.
TEST_F(PictureRoad, CaptureSavesThePictureInTheFolderAndTakesItOffEveryMakersCamera) {
    for (const MakerCapture& maker : kMakerCaptures) {
        SCOPED_TRACE(maker.name);
        connect(maker.vendor);
        const std::string& id = cameras_.at(maker.vendor);
        const fs::path folder = dir_ / ("capture-" + std::to_string(maker.vendor));
        const std::string rid = "capture-" + std::to_string(requests_ + 1);
        const std::vector<Line> lines = call("capture", maker.vendor, {{"path", folder.string() + "/"}});
        const fs::path saved = folder / maker.name;
        const Bytes file = testing_support::readFile(saved).value_or(Bytes{});
        expectThePicture(maker.vendor, file);

        const Json picture = line(lines, "picture_saved");
        const std::string item = picture.value("item_id", "");
        EXPECT_EQ(picture.value("path", ""), saved.string());
        EXPECT_EQ(picture.value("size", 0u), file.size());
        const std::string size = std::to_string(file.size());
        const std::string head = R"({"event":"download_progress","camera_id":)" + e2e::jsonString(id) +
                                 R"(,"item_id":")" + item + R"(","done":)";
        EXPECT_EQ(
            e2e::commandLines(lines),
            (std::vector<std::string>{
                e2e::withId(e2e::messageLine(id, maker.releaseText), rid),
                e2e::withId(e2e::plainLine("shutter_released", id), rid),
                e2e::withId(head + "0,\"total\":" + size + "}", rid),
                e2e::withId(head + size + ",\"total\":" + size + "}", rid),
                e2e::withId(R"({"event":"picture_saved","camera_id":)" + e2e::jsonString(id) + R"(,"item_id":")" +
                                item + R"(","path":)" + e2e::jsonString(saved.string()) + ",\"size\":" + size + "}",
                            rid),
                e2e::doneLine("capture", rid),
            }));

        // The bridge told of the picture on its own, before saving it.
        bool told = false;
        for (const Line& l : bridge_.all()) {
            if (e2e::isPictureAdded(l) && l.json.value("camera_id", "") == id) {
                EXPECT_EQ(l.json.value("item_id", ""), item);
                EXPECT_EQ(l.json.value("name", ""), maker.name);
                EXPECT_EQ(l.json.value("size", 0u), file.size());
                EXPECT_FALSE(l.json.contains("id")) << l.raw;
                told = true;
            }
        }
        EXPECT_TRUE(told);

        // Gone from the camera (a Sony's shot left its memory with the download).
        const Json gone = maker.vendor == kSony
                              ? line(call("sony_describe", kSony), "download_failed")
                              : line(call("describe", maker.vendor, {{"item_id", item}}), "download_failed");
        if (maker.vendor == kNikon) {
            EXPECT_EQ(gone.value("hresult", ""), "0x80070002");
        } else {
            EXPECT_EQ(gone.value("ptp_response", ""), "0x00002009") << gone.dump();
        }
    }
}

// keep leaves the picture on the camera; a path that is no folder is the file itself. A
// Canon picture is described by its handle.
TEST_F(PictureRoad, CaptureWithKeepLeavesThePictureAndWritesTheFileNamed) {
    for (int vendor : {kCanon, kNikon}) {
        connect(vendor);
        const fs::path path = dir_ / "kept" / (std::to_string(vendor) + ".jpg");
        const Json saved = line(call("capture", vendor, {{"path", path.string()}, {"keep", "true"}}), "picture_saved");
        EXPECT_EQ(saved.value("path", ""), path.string());
        expectThePicture(vendor, testing_support::readFile(path).value_or(Bytes{}));
        const Json info = line(call("describe", vendor, {{"item_id", saved.value("item_id", "")}}), "object_info");
        EXPECT_EQ(info.value("name", ""), vendor == kCanon ? "IMG_0003.JPG" : "DSC_0003.JPG");
        EXPECT_EQ(info.value("size", 0u), fs::file_size(path));
    }
}

// No picture within timeout_ms: capture_failed at the wait. The picture that comes later is
// told of, and saved nowhere.
TEST_F(PictureRoad, CaptureCommandsTheBridgeCannotServeAreRejected) {
    connect(kCanon);
    const struct {
        Json fields;
        const char* reason;
    } cases[] = {
        {Json::object(), "missing_path"},
        {{{"path", ""}}, "missing_path"},
        {{{"path", "x/"}, {"keep", "yes"}}, "invalid_member"},
        {{{"path", "x/"}, {"timeout_ms", 0}}, "invalid_member"},
        {{{"path", "x/"}, {"timeout_ms", "soon"}}, "invalid_member"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        EXPECT_EQ(line(call("capture", kCanon, c.fields), "command_rejected").value("reason", ""), c.reason);
    }
    EXPECT_EQ(line(call("capture", kNikon, {{"path", "x/"}}), "command_rejected").value("reason", ""), "no_session");
}

}  // namespace
