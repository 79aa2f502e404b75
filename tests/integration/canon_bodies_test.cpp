// EOS bodies as real ones answer, in process: what a half press came to, told in event
// records or by the half press's answer alone; busy answers to the settings' reads and
// writes and to live view's start asked again; values laid out as real bodies lay them out;
// live view stopped before remote mode ends, however the session closes; and what WPD's
// events told of let go by each poll.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "events/output_options.h"
#include "integration/bridge_fixture.h"
#include "support/in_process_bridge.h"
#include "support/line_capture.h"
#include "wpd/keys.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace canon_bodies {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::BridgeTest;
using Report = sim::DeviceSettings::CanonFocusReport;

constexpr std::uint16_t kSetPropertyEx = 0x9110;
constexpr std::uint16_t kGetEvent = 0x9116;
constexpr std::uint16_t kRequestOlcInfo = 0x913D;
constexpr std::uint16_t kDeviceBusy = 0x2019;
constexpr std::uint16_t kObjectNotReady = 0xA102;

struct Protocol2 {
    Protocol2() { events::setOutputOptions({2, {}}); }
    ~Protocol2() { events::setOutputOptions({}); }
};

std::string command(const std::string& rid, const std::string& name, const std::string& cameraId,
                    const json& fields = json::object()) {
    json line = fields;
    line["id"] = rid;
    line["command"] = name;
    line["camera_id"] = cameraId;
    return line.dump() + "\n";
}

std::vector<json> withEvent(const std::vector<json>& lines, const std::string& event) {
    std::vector<json> found;
    for (const json& line : lines)
        if (line.value("event", "") == event) found.push_back(line);
    return found;
}

void put32(std::vector<std::uint8_t>& data, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The focus a host asks for comes to what the camera's autofocus found, however the body
// tells it: in its records (OLC focus info and FocusInfoEx; FocusInfoEx alone on a body that
// lacks the OLC request or refused it) or by its half press's answer alone. The OLC info is
// asked for at set-up when the body lists the request, which adds no line to the set-up.
TEST_F(BridgeTest, CanonFocusIsToldTheWayTheBodyTellsIt) {
    const Protocol2 protocol;
    struct Case {
        const char* name;
        Report report;
        bool fails;
        bool refuseOlc;
        bool asksOlc;
        bool inFocus;
    };
    const Case cases[] = {
        {"records, found", Report::Records, false, false, true, true},
        {"records, nothing found", Report::Records, true, false, true, false},
        {"records, OLC request refused", Report::Records, true, true, true, false},
        {"FocusInfoEx alone, found", Report::FocusInfo, false, false, false, true},
        {"FocusInfoEx alone, nothing found", Report::FocusInfo, true, false, false, false},
        {"half press answer, found", Report::HalfPress, false, false, false, true},
        {"half press answer, nothing found", Report::HalfPress, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::world().reset();
        const sim::CameraSpec canon = sim::CameraSpec::canon();
        const std::string id = attach(canon);
        sim::DeviceSettings settings;
        settings.canonFocusReport = c.report;
        settings.focusFails = c.fails;
        sim::world().setDeviceSettings(canon.deviceId, settings);
        if (c.refuseOlc) sim::world().answerOperation(canon.deviceId, kRequestOlcInfo, 0x2002, 1);
        capture_.clear();
        connect(id);
        EXPECT_EQ(eventsAndCameras(), (std::vector<std::pair<std::string, std::string>>{
                                          {"message", id}, {"message", id}, {"session_opened", id}}));
        const std::vector<sim::PtpRecord> log = sim::world().ptpLog(canon.deviceId);
        const bool asked = std::any_of(log.begin(), log.end(), [](const sim::PtpRecord& r) {
            return r.opcode == kRequestOlcInfo && r.params == std::vector<std::uint32_t>{0x1FFF};
        });
        EXPECT_EQ(asked, c.asksOlc);

        capture_.clear();
        runCommands(command("f", "focus", id));
        const std::vector<json> done = withEvent(capture_.lines(), "focus_done");
        ASSERT_EQ(done.size(), 1u) << json(capture_.lines()).dump();
        EXPECT_EQ(done[0].value("in_focus", !c.inFocus), c.inFocus);
        EXPECT_TRUE(withEvent(capture_.lines(), "error").empty()) << json(capture_.lines()).dump();
        disconnect(id);
    }
}

// A Canon busy for a moment (DeviceBusy, or ObjectNotReady while it writes its card) is
// asked again, twice in a row here, wherever the settings ask it something: the first read
// of its records, a write, and the reads that wait for the write's confirmation.
TEST_F(BridgeTest, CanonSettingsRideOutBusyAnswers) {
    const Protocol2 protocol;
    struct Case {
        const char* name;
        std::uint16_t opcode;
        std::uint16_t code;
        bool write;
    };
    const Case cases[] = {
        {"first read, DeviceBusy", kGetEvent, kDeviceBusy, false},
        {"first read, ObjectNotReady", kGetEvent, kObjectNotReady, false},
        {"write, DeviceBusy", kSetPropertyEx, kDeviceBusy, true},
        {"write, ObjectNotReady", kSetPropertyEx, kObjectNotReady, true},
        {"confirmation, DeviceBusy", kGetEvent, kDeviceBusy, true},
        {"confirmation, ObjectNotReady", kGetEvent, kObjectNotReady, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::world().reset();
        const sim::CameraSpec canon = sim::CameraSpec::canon();
        const std::string id = attach(canon);
        connect(id);
        if (c.write) runCommands(command("g0", "get_settings", id));
        capture_.clear();
        sim::world().answerOperation(canon.deviceId, c.opcode, c.code, 1);
        sim::world().answerOperation(canon.deviceId, c.opcode, c.code, 2);
        if (c.write) {
            runCommands(command("s", "set_setting", id, {{"name", "iso"}, {"value", "800"}}));
            const std::vector<json> changed = withEvent(capture_.lines(), "setting_changed");
            ASSERT_EQ(changed.size(), 1u) << json(capture_.lines()).dump();
            EXPECT_EQ(changed[0].value("value", ""), "800");
        } else {
            runCommands(command("g", "get_settings", id));
            const std::vector<json> read = withEvent(capture_.lines(), "settings");
            ASSERT_EQ(read.size(), 1u) << json(capture_.lines()).dump();
            EXPECT_EQ(read[0]["settings"]["iso"].value("value", ""), "100");
        }
        EXPECT_TRUE(withEvent(capture_.lines(), "error").empty()) << json(capture_.lines()).dump();
        EXPECT_TRUE(withEvent(capture_.lines(), "setting_failed").empty()) << json(capture_.lines()).dump();
        disconnect(id);
    }
}

// Records laid out as real bodies lay them out: white balance 23 (auto, white priority) in
// its value and its allowed list, and exposure compensation's byte in a slot whose other
// bytes are not zero (the virtual Canon's own records hold it sign-extended, so a write of
// it is confirmed only when the byte alone is compared).
TEST_F(BridgeTest, CanonValuesAsRealBodiesLayThemOut) {
    const Protocol2 protocol;
    const sim::CameraSpec canon = sim::CameraSpec::canon();
    const std::string id = attach(canon);
    connect(id);
    runCommands(command("g0", "get_settings", id));

    std::vector<std::uint8_t> records;
    const std::vector<std::uint32_t> balances = {0, 1, 8, 2, 3, 4, 5, 6, 9, 23};
    put32(records, static_cast<std::uint32_t>(20 + 4 * balances.size()));
    for (std::uint32_t word : {0xC18Au, 0xD109u, 3u, static_cast<std::uint32_t>(balances.size())}) put32(records, word);
    for (std::uint32_t code : balances) put32(records, code);
    for (std::uint32_t word : {16u, 0xC189u, 0xD109u, 23u, 16u, 0xC189u, 0xD104u, 0xFFFFFFFDu, 8u, 0u}) {
        put32(records, word);
    }
    sim::ReplyScript told;
    told.opcode = kGetEvent;
    told.data = records;
    sim::world().script(canon.deviceId, told);
    capture_.clear();
    pollAll();
    std::vector<std::pair<std::string, std::string>> changes;
    for (const json& line : withEvent(capture_.lines(), "setting_changed")) {
        changes.emplace_back(line.value("name", ""), line.value("value", ""));
    }
    EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::string>>{{"white_balance", "auto_white"},
                                                                         {"exposure_compensation", "-0.3"}}));

    capture_.clear();
    runCommands(command("g", "get_settings", id));
    const std::vector<json> read = withEvent(capture_.lines(), "settings");
    ASSERT_EQ(read.size(), 1u);
    const json& whiteBalance = read[0]["settings"]["white_balance"];
    EXPECT_EQ(whiteBalance.value("value", ""), "auto_white");
    EXPECT_EQ(whiteBalance["choices"].back(), "auto_white");

    capture_.clear();
    runCommands(command("s", "set_setting", id, {{"name", "exposure_compensation"}, {"value", "-1.0"}}));
    const std::vector<json> changed = withEvent(capture_.lines(), "setting_changed");
    ASSERT_EQ(changed.size(), 1u) << json(capture_.lines()).dump();
    EXPECT_EQ(changed[0].value("value", ""), "-1.0");
}

// The objects WPD's object-added events name only by their persistent id, and the PTP
// events WPD hands on, are let go by the Canon's poll (its records tell of its pictures and
// settings): nothing of them is kept for the session's length.
TEST_F(BridgeTest, CanonPollsLetGoOfWhatWpdEventsToldOf) {
    const sim::CameraSpec canon = sim::CameraSpec::canon();
    for (int protocol : {1, 2}) {
        SCOPED_TRACE(protocol);
        sim::world().reset();
        events::setOutputOptions({protocol, {}});
        const std::string id = attach(canon);
        connect(id);
        for (int i = 0; i < 3; ++i) {
            sim::EventSpec added;
            added.eventId = wpd::WPD_EVENT_OBJECT_ADDED;
            added.persistentId = L"{0000000" + std::to_wstring(i) + L"-0001-0001-0000-000000000000}";
            sim::world().fireEvent(canon.deviceId, added);
            sim::EventSpec vendor;
            GUID code = wpd::WPD_EVENT_MTP_VENDOR_EXTENDED_EVENTS;
            code.Data1 |= 0xC189u << 16;
            vendor.eventId = code;
            sim::world().fireEvent(canon.deviceId, vendor);
        }
        sim::world().drainEvents();
        pollAll();
        camera::Camera* camera = record(id);
        ASSERT_TRUE(camera != nullptr);
        ASSERT_TRUE(camera->addedObjects);
        EXPECT_TRUE(camera->addedObjects->takeAll().empty());
        if (camera->deviceEvents) {
            EXPECT_TRUE(camera->deviceEvents->takeAll().empty());
        }
        disconnect(id);
        events::setOutputOptions({});
    }
}

// The whole bridge in protocol 2 on one Canon with its session open.
class CanonRunning : public testing_support::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        canon_ = sim::world().plug(sim::CameraSpec::canon());
        app::Options options;
        options.interactive = true;
        options.protocol = 2;
        bridge_.emplace(options);
        ASSERT_TRUE(capture_.waitForEvent("camera_attached"));
        send("c", "connect");
        ASSERT_TRUE(capture_.waitForEvent("session_opened"));
    }
    void TearDown() override {
        bridge_.reset();
        events::setOutputOptions({});
        SimTest::TearDown();
    }
    void send(const std::string& rid, const std::string& name, const json& fields = json::object()) {
        json line = fields;
        line["id"] = rid;
        line["command"] = name;
        line["camera_id"] = testing_support::cameraId(canon_);
        bridge_->send(line);
    }
    bool commandDone(const std::string& rid) {
        return capture_.waitFor(
            [&](const json& l) { return l.value("event", "") == "command_done" && l.value("id", "") == rid; });
    }

    std::wstring canon_;
    testing_support::LineCapture capture_;
    std::optional<testing_support::RunningBridge> bridge_;
};

// A body busy when its live view starts (one in movie mode answers the EVF mode's write
// busy, then goes on; another ObjectNotReady for a while) is asked again: the start
// succeeds and frames come (each asked for with GetViewFinderData's three parameters).
TEST_F(CanonRunning, ABusyLiveViewStartIsAskedAgain) {
    sim::world().answerOperation(canon_, kSetPropertyEx, kDeviceBusy, 1);
    sim::world().answerOperation(canon_, kSetPropertyEx, kObjectNotReady, 2);
    send("lv", "live_view_start");
    ASSERT_TRUE(commandDone("lv"));
    EXPECT_TRUE(capture_.events("error").empty()) << json(capture_.lines()).dump();
    EXPECT_TRUE(capture_.waitForEvent("live_view_frame"));
}

// However the session closes while live view streams, the output to the PC is stopped
// (EVFOutputDevice 0) before event mode and remote mode go back to 0.
TEST_F(CanonRunning, LiveViewStopsBeforeRemoteModeEnds) {
    send("lv", "live_view_start");
    ASSERT_TRUE(capture_.waitForEvent("live_view_frame"));
    // A poll that fails closes the session from the monitor's side.
    sim::world().answerOperation(canon_, kGetEvent, 0x2002, 1);
    ASSERT_TRUE(capture_.waitForEvent("session_closed"));

    const std::vector<sim::PtpRecord> log = sim::world().ptpLog(canon_);
    const auto at = [&](auto match) { return std::find_if(log.begin(), log.end(), match) - log.begin(); };
    std::vector<std::uint8_t> outputOff;
    for (std::uint32_t word : {12u, 0xD1B0u, 0u}) put32(outputOff, word);
    const auto stopped =
        at([&](const sim::PtpRecord& r) { return r.opcode == kSetPropertyEx && r.dataOut == outputOff; });
    const auto eventsOff =
        at([](const sim::PtpRecord& r) { return r.opcode == 0x9115 && r.params == std::vector<std::uint32_t>{0}; });
    const auto remoteOff =
        at([](const sim::PtpRecord& r) { return r.opcode == 0x9114 && r.params == std::vector<std::uint32_t>{0}; });
    const auto end = static_cast<std::ptrdiff_t>(log.size());
    ASSERT_LT(stopped, end) << "live view's output was never stopped";
    ASSERT_LT(remoteOff, end);
    EXPECT_LT(stopped, eventsOff);
    EXPECT_LT(eventsOff, remoteOff);
}

}  // namespace canon_bodies
}  // namespace
