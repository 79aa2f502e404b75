// A Sony as real bodies answer, in process: priority taken for the session and given back,
// an older body (PC remote 2.00) stepped to its settings from the start and its f-number
// given as a range, a whole-value write refused with ParameterNotSupported stepped, reads
// answered busy asked again, and the objects WPD's events name not kept.
#include <string>
#include <vector>

#include "events/output_options.h"
#include "integration/bridge_fixture.h"
#include "wpd/keys.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace sony_body {

using nlohmann::json;

constexpr std::uint16_t kSetExtDevicePropValue = 0x9205;
constexpr std::uint16_t kControlDevice = 0x9207;
constexpr std::uint16_t kGetAllExtDevicePropInfo = 0x9209;
constexpr std::uint32_t kPriorityMode = 0xD25A;
constexpr std::uint32_t kFNumber = 0x5007;
constexpr std::uint32_t kShutterSpeed = 0xD20D;
constexpr std::uint32_t kIso = 0xD21E;
constexpr std::uint32_t kOk = 0x2001;

class SonyBody : public testing_support::BridgeTest {
protected:
    void SetUp() override {
        events::setOutputOptions({2, {}});
        BridgeTest::SetUp();
    }
    void TearDown() override {
        BridgeTest::TearDown();
        events::setOutputOptions({});
    }

    // A Sony of these settings, connected.
    void connectSony(const sim::DeviceSettings& settings) {
        id_ = attach(sony_);
        sim::world().setDeviceSettings(sony_.deviceId, settings);
        sim::world().clearTrace();
        connect(id_);
        ASSERT_EQ(capture_.events("session_opened").size(), 1u);
    }

    // The lines of one command (by its request id) sent alone.
    std::vector<json> run(const std::string& command, const json& fields = json::object()) {
        json line = fields;
        line["id"] = "r";
        line["command"] = command;
        line["camera_id"] = id_;
        capture_.clear();
        runCommands(line.dump() + "\n");
        std::vector<json> own;
        for (const json& l : capture_.lines())
            if (l.value("id", "") == "r") own.push_back(l);
        return own;
    }

    json readSettings() {
        for (const json& line : run("get_settings"))
            if (line.value("event", "") == "settings") return line["settings"];
        ADD_FAILURE() << "no settings line";
        return json::object();
    }

    // The one line of the command's answer before command_done.
    json set(const std::string& name, const std::string& value) {
        const std::vector<json> lines = run("set_setting", {{"name", name}, {"value", value}});
        EXPECT_EQ(lines.size(), 2u) << json(lines).dump();
        return lines.empty() ? json() : lines.front();
    }

    // The operations of this opcode the camera saw, with the property (the first parameter).
    std::vector<sim::PtpRecord> seen(std::uint16_t opcode, std::uint32_t property) const {
        std::vector<sim::PtpRecord> found;
        for (const sim::PtpRecord& record : sim::world().ptpLog(sony_.deviceId)) {
            if (record.opcode == opcode && !record.params.empty() && record.params[0] == property)
                found.push_back(record);
        }
        return found;
    }

    const sim::CameraSpec sony_ = sim::CameraSpec::sony();
    std::string id_;
};

json changedTo(const std::string& name, const std::string& value, const std::string& cameraId) {
    return {{"event", "setting_changed"}, {"camera_id", cameraId}, {"name", name}, {"value", value}, {"id", "r"}};
}

// A body that ignores whole-value writes until the application has priority: the bridge
// takes it (one byte, 1) right after the handshake, so a setting takes effect, and gives it
// back (one byte, 0) when the session closes.
TEST_F(SonyBody, PriorityIsTakenForTheSessionAndGivenBack) {
    sim::DeviceSettings settings;
    settings.ignoresWritesWithoutPriority = true;
    connectSony(settings);
    const std::vector<sim::PtpRecord> log = sim::world().ptpLog(sony_.deviceId);
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[3].opcode, 0x9201u) << "the handshake's last step";
    EXPECT_EQ(log[4].opcode, kSetExtDevicePropValue);
    EXPECT_EQ(log[4].params, std::vector<std::uint32_t>{kPriorityMode});
    EXPECT_EQ(log[4].dataOut, std::vector<std::uint8_t>{1});
    EXPECT_EQ(log[4].responseCode, kOk);

    EXPECT_EQ(readSettings().at("iso").value("value", ""), "100");
    EXPECT_EQ(set("iso", "800"), changedTo("iso", "800", id_));

    sim::world().clearTrace();
    disconnect(id_);
    const std::vector<sim::PtpRecord> back = seen(kSetExtDevicePropValue, kPriorityMode);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].dataOut, std::vector<std::uint8_t>{0});
    EXPECT_EQ(back[0].responseCode, kOk);
}

// A body of PC remote 2.00 gives its f-number as a read-only range of any value: the standard
// f-numbers are offered and the camera is stepped to them, as it is to ISO and shutter speed,
// without a whole-value write first. A standard f-number the lens does not reach fails.
TEST_F(SonyBody, AnOlderBodyIsSteppedFromTheStart) {
    sim::DeviceSettings settings;
    settings.pcRemoteVersion = 200;
    connectSony(settings);
    const json aperture = readSettings().at("aperture");
    EXPECT_EQ(aperture.value("value", ""), "2.8");
    const std::vector<std::string> stops = {"1.0", "1.1", "1.2", "1.4", "1.6", "1.8", "2.0", "2.2", "2.5",
                                            "2.8", "3.2", "3.5", "4.0", "4.5", "5.0", "5.6", "6.3", "7.1",
                                            "8.0", "9.0", "10",  "11",  "13",  "14",  "16",  "18",  "20",
                                            "22",  "25",  "29",  "32",  "36",  "40",  "45"};
    EXPECT_EQ(aperture.at("choices").get<std::vector<std::string>>(), stops);

    EXPECT_EQ(set("aperture", "11"), changedTo("aperture", "11", id_));
    EXPECT_EQ(set("aperture", "4.0"), changedTo("aperture", "4.0", id_));
    EXPECT_EQ(set("iso", "1600"), changedTo("iso", "1600", id_));
    EXPECT_EQ(set("shutter_speed", "1/500"), changedTo("shutter_speed", "1/500", id_));
    for (std::uint32_t property : {kFNumber, kIso, kShutterSpeed}) {
        EXPECT_TRUE(seen(kSetExtDevicePropValue, property).empty()) << std::hex << property;
        EXPECT_FALSE(seen(kControlDevice, property).empty()) << std::hex << property;
    }
    EXPECT_EQ(readSettings().at("aperture").value("value", ""), "4.0");

    const json beyond = set("aperture", "45");
    EXPECT_EQ(beyond.value("event", ""), "setting_failed");
    EXPECT_EQ(beyond.value("message", ""), "The camera did not confirm the setting");
}

// A body that refuses a whole-value write with ParameterNotSupported is stepped there.
TEST_F(SonyBody, AWriteRefusedWithParameterNotSupportedIsStepped) {
    sim::DeviceSettings settings;
    settings.settingsByStep = true;
    connectSony(settings);
    readSettings();
    sim::world().answerOperation(sony_.deviceId, kSetExtDevicePropValue, 0x2006, 1, true);
    EXPECT_EQ(set("iso", "1600"), changedTo("iso", "1600", id_));
    const std::vector<sim::PtpRecord> whole = seen(kSetExtDevicePropValue, kIso);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].responseCode, 0x2006u);
    EXPECT_FALSE(seen(kControlDevice, kIso).empty());
}

// The reads of get_settings, of a write's confirmation and of focus, answered busy twice,
// are asked again until the camera answers.
TEST_F(SonyBody, ReadsAnsweredBusyAreAskedAgain) {
    connectSony({});
    readSettings();
    struct Case {
        const char* command;
        json fields;
        const char* answer;  // the event of the line the command ends with
    };
    const Case cases[] = {
        {"get_settings", json::object(), "settings"},
        {"set_setting", {{"name", "iso"}, {"value", "800"}}, "setting_changed"},
        {"focus", json::object(), "focus_done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sim::world().clearTrace();
        sim::world().answerOperation(sony_.deviceId, kGetAllExtDevicePropInfo, 0x2019, 1);
        sim::world().answerOperation(sony_.deviceId, kGetAllExtDevicePropInfo, 0x2019, 2);
        const std::vector<json> lines = run(c.command, c.fields);
        ASSERT_EQ(lines.size(), 2u) << json(lines).dump();
        EXPECT_EQ(lines[0].value("event", ""), c.answer) << lines[0].dump();
        EXPECT_EQ(lines[1].value("event", ""), "command_done");
        int busy = 0;
        for (const sim::PtpRecord& record : sim::world().ptpLog(sony_.deviceId))
            busy += record.opcode == kGetAllExtDevicePropInfo && record.responseCode == 0x2019u;
        EXPECT_EQ(busy, 2);
    }
}

// A Sony tells of its shots by its property data: the objects WPD's events name are not kept
// from one poll to the next.
TEST_F(SonyBody, ObjectsWpdToldOfAreNotKept) {
    connectSony({});
    for (const wchar_t* object : {L"o5", L"o6", L"o7"})
        sim::world().fireEvent(sony_.deviceId, {wpd::WPD_EVENT_OBJECT_ADDED, std::wstring(object)});
    sim::world().drainEvents();
    pollAll();
    EXPECT_TRUE(record(id_)->addedObjects->takeAll().empty());
}

}  // namespace sony_body
}  // namespace
