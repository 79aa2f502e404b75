// Protocol 2's pictures in process, where the test decides when the monitor polls: three
// Canon releases told of by one poll give three pictures and three files, tethered or
// captured, in the order taken; and a capture whose camera goes away at its trigger or at
// its delete fails at that step.
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "events/output_options.h"
#include "integration/bridge_fixture.h"
#include "pictures/pictures.h"
#include "support/files.h"
#include "support/jpeg_check.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::BridgeTest;

// Protocol 2 with its pictures service for one test, as a protocol 2 run has them.
class Pictures : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        events::setOutputOptions({2, {}});
        pictures::start({.capturePoll = std::chrono::milliseconds(0)});  // the test polls
        dir_ = fs::temp_directory_path() / ("brindle-pictures-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override {
        pictures::stop();
        events::setOutputOptions({});
        fs::remove_all(dir_);
        BridgeTest::TearDown();
    }

    // A connected Canon whose first poll (its property values) has been taken.
    std::string connectedCanon(const json& extra = json::object()) {
        return connected(sim::CameraSpec::canon(), extra);
    }

    // A connected camera whose first poll has been taken.
    std::string connected(const sim::CameraSpec& spec, const json& extra = json::object()) {
        std::string id = attach(spec);
        json line{{"id", "c"}, {"command", "connect"}, {"camera_id", id}};
        line.update(extra);
        runCommands(line.dump() + "\n");
        pollAll();
        capture_.clear();
        return id;
    }

    std::vector<json> linesOf(const std::string& event) const {
        std::vector<json> out;
        for (const json& line : capture_.lines())
            if (line.value("event", "") == event) out.push_back(line);
        return out;
    }

    static void expectJpegFile(const std::string& path) {
        const auto bytes = testing_support::readFile(path);
        ASSERT_TRUE(bytes) << path;
        EXPECT_EQ(bytes->at(0), 0xFF);
        EXPECT_TRUE(testing_support::decodeJpeg(*bytes)) << path;
    }

    fs::path dir_;
};

TEST_F(Pictures, ThreeCanonTriggersToldOfByOnePollGiveThreePicturesAndThreeFiles) {
    const std::string id = connectedCanon({{"auto_download", (dir_ / "tethered").string()}});
    runCommands(R"({"id":"1","command":"trigger","camera_id":)" + json(id).dump() + "}\n" +
                R"({"id":"2","command":"trigger","camera_id":)" + json(id).dump() + "}\n" +
                R"({"id":"3","command":"trigger","camera_id":)" + json(id).dump() + "}\n");
    pollAll();
    pictures::stop();  // the tethered downloads queued by the poll are done

    ASSERT_EQ(linesOf("canon_event_data").size(), 1u);
    const std::vector<json> added = linesOf("picture_added");
    const std::vector<json> saved = linesOf("picture_saved");
    ASSERT_EQ(added.size(), 3u);
    ASSERT_EQ(saved.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(added[i].value("name", ""), "IMG_000" + std::to_string(i + 3) + ".JPG") << "in the order taken";
        EXPECT_EQ(saved[i].value("item_id", ""), added[i].value("item_id", ""));
        EXPECT_EQ(saved[i].value("path", ""), (dir_ / "tethered" / added[i].value("name", "")).string());
        EXPECT_EQ(saved[i].value("size", 0u), added[i].value("size", 1u));
        expectJpegFile(saved[i].value("path", ""));
    }
}

TEST_F(Pictures, ThreeCapturesAnsweredByOnePollEachGetTheirOwnPicture) {
    const std::string id = connectedCanon();
    std::string lines;
    for (const char* rid : {"a", "b", "c"}) {
        lines +=
            json{{"id", rid}, {"command", "capture"}, {"camera_id", id}, {"path", (dir_ / rid).string() + "/"}}.dump() +
            "\n";
    }
    runCommands(lines);
    EXPECT_TRUE(linesOf("command_done").empty()) << "the captures wait for their pictures";
    pollAll();
    pictures::stop();

    ASSERT_EQ(linesOf("canon_event_data").size(), 1u);
    const std::vector<json> added = linesOf("picture_added");
    const std::vector<json> saved = linesOf("picture_saved");
    ASSERT_EQ(added.size(), 3u);
    ASSERT_EQ(saved.size(), 3u);
    const char* rids[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(rids[i]);
        EXPECT_EQ(saved[i].value("id", ""), rids[i]);
        EXPECT_EQ(saved[i].value("item_id", ""), added[i].value("item_id", ""))
            << "the first capture, the first picture";
        EXPECT_EQ(saved[i].value("path", ""), (dir_ / rids[i] / added[i].value("name", "")).string());
        expectJpegFile(saved[i].value("path", ""));
        EXPECT_FALSE(
            sim::world().findObject(sim::CameraSpec::canon().deviceId,
                                    static_cast<std::uint32_t>(std::stoul(saved[i].value("item_id", ""), nullptr, 16))))
            << "deleted from the camera";
    }
    EXPECT_EQ(linesOf("command_done").size(), 3u);
}

// The camera unplugged in the middle of the capture's trigger (after the first of its pair),
// or right after its download (before the delete): capture_failed at that step, with the
// platform's code; after a failed delete the file stays saved.
TEST_F(Pictures, CaptureUnpluggedAtItsTriggerOrItsDeleteFailsAtThatStep) {
    struct Case {
        const char* step;
        std::uint32_t opcode;   // unplugged once the device has seen this operation start ...
        std::uint32_t command;  // ... and then this MTP command
    };
    // 12 starts an operation without data; 17 ends a data phase.
    for (const Case& c : {Case{"trigger", 0x9128, 12}, Case{"delete", 0x1009, 17}}) {
        SCOPED_TRACE(c.step);
        const std::string id = connectedCanon();
        const std::wstring device = sim::CameraSpec::canon().deviceId;
        std::atomic<bool> started{false};
        std::atomic<bool> unplugged{false};
        sim::world().setTraceHook([&](const std::wstring& d, const sim::TraceEntry& entry) {
            if (d != device || entry.call != "SendCommand") return;
            if (entry.opcode == c.opcode) started = true;
            if (started && entry.commandId == c.command && !unplugged.exchange(true)) sim::world().unplug(device);
        });
        runCommands(
            json{{"id", "x"}, {"command", "capture"}, {"camera_id", id}, {"path", (dir_ / "x").string() + "/"}}.dump() +
            "\n");
        pollAll();
        pictures::stop();
        sim::world().setTraceHook({});
        EXPECT_TRUE(unplugged.load());

        const std::vector<json> failed = linesOf("capture_failed");
        ASSERT_EQ(failed.size(), 1u) << testing::PrintToString(capture_.raw());
        EXPECT_EQ(failed[0].value("step", ""), c.step);
        EXPECT_EQ(failed[0].value("hresult", ""), "0x8007048f");
        EXPECT_EQ(failed[0].value("id", ""), "x");
        if (std::string(c.step) == "delete") {
            EXPECT_TRUE(fs::exists(failed[0].value("path", ""))) << "saved before the delete failed";
        } else {
            EXPECT_FALSE(failed[0].contains("item_id"));
        }
        EXPECT_EQ(linesOf("command_done").size(), 1u);

        // A new world for the next case.
        TearDown();
        SetUp();
    }
}

// A Sony capture whose download failed (its destination could not be made) leaves its shot
// first in camera memory. The next
// capture saves its own shot: the earlier one, in its way, is saved into its folder first
// (without an id), so no shot is lost.
TEST_F(Pictures, ASonyCaptureAfterAFailedDownloadSavesItsOwnShotAndKeepsTheEarlierOne) {
    const sim::CameraSpec sony = sim::CameraSpec::sony();
    const std::string id = connected(sony);
    // The first capture's folder cannot be made (a file is in its place).
    fs::create_directories(dir_);
    testing_support::writeFile(dir_ / "a", {1});
    runCommands(
        json{{"id", "a"}, {"command", "capture"}, {"camera_id", id}, {"path", (dir_ / "a").string() + "/"}}.dump() +
        "\n");
    pollAll();
    ASSERT_EQ(linesOf("capture_failed").size(), 1u) << json(capture_.lines()).dump();
    EXPECT_EQ(linesOf("capture_failed")[0].value("step", ""), "download");

    runCommands(
        json{{"id", "b"}, {"command", "capture"}, {"camera_id", id}, {"path", (dir_ / "b").string() + "/"}}.dump() +
        "\n");
    pollAll();
    const std::vector<json> added = linesOf("picture_added");
    const std::vector<json> saved = linesOf("picture_saved");
    ASSERT_EQ(added.size(), 2u) << json(capture_.lines()).dump();
    ASSERT_EQ(saved.size(), 2u) << json(capture_.lines()).dump();
    EXPECT_FALSE(saved[0].contains("id")) << "the earlier shot is nobody's capture";
    EXPECT_EQ(saved[0].value("path", ""), (dir_ / "b" / added[0].value("name", "")).string());
    EXPECT_EQ(saved[1].value("id", ""), "b");
    EXPECT_EQ(saved[1].value("path", ""), (dir_ / "b" / added[1].value("name", "")).string()) << "its own shot";
    for (const json& line : saved) expectJpegFile(line.value("path", ""));
}

// A capture whose file, named by the host, refuses the picture at the end (a folder took its
// name while the picture was on its way; on Windows a viewer holding the file does that) keeps
// the picture under a numbered name beside it, reports it there, and counts it saved: the
// Canon's is deleted from the camera as asked, and the Sony's shot, gone from camera memory
// with its download, is not lost.
TEST_F(Pictures, ACaptureWhoseFileRefusesThePictureKeepsItUnderANumberedName) {
    for (const bool sony : {false, true}) {
        SCOPED_TRACE(sony ? "Sony" : "Canon");
        const sim::CameraSpec spec = sony ? sim::CameraSpec::sony() : sim::CameraSpec::canon();
        const std::string id = connected(spec);
        const fs::path file = dir_ / "shot.jpg";
        fs::create_directories(dir_);
        sim::world().setTraceHook([file](const std::wstring&, const sim::TraceEntry& entry) {
            if (entry.opcode != 0x1009) return;  // GetObject: the file beside it is made
            std::error_code ignored;
            if (fs::create_directory(file, ignored)) testing_support::writeFile(file / "inside", {7});
        });
        runCommands(json{{"id", "k"}, {"command", "capture"}, {"camera_id", id}, {"path", file.string()}}.dump() +
                    "\n");
        pollAll();
        pictures::stop();
        sim::world().setTraceHook({});

        ASSERT_TRUE(fs::is_directory(file)) << "the folder never took the name";
        EXPECT_TRUE(linesOf("capture_failed").empty()) << json(capture_.lines()).dump();
        const std::vector<json> added = linesOf("picture_added");
        const std::vector<json> saved = linesOf("picture_saved");
        ASSERT_EQ(added.size(), 1u) << json(capture_.lines()).dump();
        ASSERT_EQ(saved.size(), 1u) << json(capture_.lines()).dump();
        EXPECT_EQ(saved[0].value("id", ""), "k");
        EXPECT_EQ(saved[0].value("path", ""), (dir_ / "shot-1.jpg").string());
        EXPECT_EQ(saved[0].value("size", 0u), added[0].value("size", 1u));
        expectJpegFile(saved[0].value("path", ""));
        EXPECT_EQ(linesOf("command_done").size(), 1u);
        std::vector<std::uint32_t> deleted;
        for (const auto& op : sim::world().ptpLog(spec.deviceId))
            if (op.opcode == 0x100B) deleted.push_back(op.params.at(0));
        if (sony) {
            EXPECT_TRUE(deleted.empty()) << "a Sony's shot leaves memory with its download";
        } else {
            const auto handle = static_cast<std::uint32_t>(std::stoul(added[0].value("item_id", "0"), nullptr, 16));
            EXPECT_EQ(deleted, std::vector<std::uint32_t>{handle}) << "deleted as asked";
        }
        TearDown();  // a new world for the next case
        SetUp();
    }
}

// A capture waiting on a camera whose session ends, by disconnect or by a poll that fails,
// ends at once (its timeout is an hour).
TEST_F(Pictures, ACaptureWhoseSessionEndsFailsAtOnce) {
    for (const bool disconnect : {true, false}) {
        SCOPED_TRACE(disconnect ? "disconnect" : "failed poll");
        const std::string id = connectedCanon();
        const sim::CameraSpec canon = sim::CameraSpec::canon();
        // The camera never tells of the picture: its polls bring nothing, then fail.
        runCommands(json{{"id", "w"},
                         {"command", "capture"},
                         {"camera_id", id},
                         {"path", (dir_ / "w").string() + "/"},
                         {"timeout_ms", 3600000}}
                        .dump() +
                    "\n");
        if (disconnect) {
            runCommands(json{{"id", "d"}, {"command", "disconnect"}, {"camera_id", id}}.dump() + "\n");
        } else {
            sim::world().script(canon.deviceId, testing_support::refusal(0x9116, 0x2002));
            pollAll();
        }
        ASSERT_TRUE(capture_.waitFor([](const json& l) { return l.value("event", "") == "capture_failed"; }));
        const json failed = linesOf("capture_failed")[0];
        EXPECT_EQ(failed.value("step", ""), "wait");
        EXPECT_EQ(failed.value("message", ""), "The camera's session ended before the picture arrived");
        ASSERT_TRUE(capture_.waitFor(
            [](const json& l) { return l.value("event", "") == "command_done" && l.value("id", "") == "w"; }));
        TearDown();
        SetUp();
    }
}

// Files of at most `bytes` bytes can be written while it lives (a full disk, as the bridge
// meets one); writes past it fail instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit limited = before_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*signal_)(int);
};

// A capture whose download fails part way, at a read of its data phase or at a write of its
// file, on a Canon and on a Sony: capture_failed at the download, and the camera serves the
// next capture, which saves its picture (the failed transfer was ended with the camera).
TEST_F(Pictures, ACaptureWhoseDownloadFailsPartWayIsFollowedByOneThatSaves) {
    for (const bool sony : {false, true}) {
        for (const bool writeFails : {false, true}) {
            SCOPED_TRACE(std::string(sony ? "Sony" : "Canon") + (writeFails ? ", a write fails" : ", a read fails"));
            sim::CameraSpec spec = sony ? sim::CameraSpec::sony() : sim::CameraSpec::canon();
            spec.captureBytes = 200'000;
            sim::world().plug(spec);
            sim::DeviceSettings settings;
            settings.ptpOptimalSize = 65536;
            sim::world().setDeviceSettings(spec.deviceId, settings);
            const std::string id = attach(spec);
            runCommands(json{{"id", "c"}, {"command", "connect"}, {"camera_id", id}}.dump() + "\n");
            pollAll();
            capture_.clear();
            auto capture = [&](const char* rid) {
                runCommands(
                    json{{"id", rid}, {"command", "capture"}, {"camera_id", id}, {"path", (dir_ / rid).string() + "/"}}
                        .dump() +
                    "\n");
                pollAll();
            };
            {
                std::optional<FileSizeLimit> full;
                if (writeFails) {
                    full.emplace(100'000);
                } else {
                    sim::ReplyScript failing;
                    failing.opcode = 0x1009;
                    failing.failChunk = 2;
                    failing.failChunkHr = E_ABORT;
                    sim::world().script(spec.deviceId, failing);
                }
                capture("first");
            }
            const std::vector<json> failed = linesOf("capture_failed");
            ASSERT_EQ(failed.size(), 1u) << testing::PrintToString(capture_.raw());
            EXPECT_EQ(failed[0].value("step", ""), "download");
            EXPECT_EQ(failed[0].value("message", ""),
                      writeFails ? "Could not write destination file" : "Canon GetObject failed");

            pollAll();  // the monitor's next cycle
            capture("second");
            pictures::stop();
            const std::vector<json> saved = linesOf("picture_saved");
            ASSERT_EQ(saved.size(), 1u) << testing::PrintToString(capture_.raw());
            EXPECT_EQ(saved[0].value("id", ""), "second");
            expectJpegFile(saved[0].value("path", ""));

            TearDown();  // a new world for the next case
            SetUp();
        }
    }
}

}  // namespace
