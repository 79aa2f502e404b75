// The settings in process, where the camera's side shows what the bridge asked it: a value
// the camera does not offer reaches no camera, a camera that refuses a value or its settings
// gives the failure line with its codes, and a write the camera never confirms fails.
#include <string>
#include <vector>

#include "events/output_options.h"
#include "integration/bridge_fixture.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace settings {

using nlohmann::json;
using testing_support::BridgeTest;

struct Protocol2 {
    Protocol2() { events::setOutputOptions({2, {}}); }
    ~Protocol2() { events::setOutputOptions({}); }
};

struct Maker {
    const char* name;
    sim::CameraSpec spec;
    std::uint16_t write;  // the operation that writes a setting
    std::uint16_t read;   // the operation get_settings asks the camera with
};

const Maker kMakers[] = {
    {"canon", sim::CameraSpec::canon(), 0x9110, 0x9116},
    {"sony", sim::CameraSpec::sony(), 0x9205, 0x9209},
    {"nikon", sim::CameraSpec::nikon(), 0x1016, 0x1014},
    {"generic", sim::CameraSpec::generic(), 0x1016, 0x1014},
};

std::string command(const std::string& rid, const std::string& name, const std::string& cameraId,
                    const json& fields = {}) {
    json line = fields.is_object() ? fields : json::object();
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

// Nothing is written to the camera for a value it does not offer, nor for a setting asked
// for in another letter case; the check comes when the command's turn comes, so a camera
// without a session answers no_session first.
TEST_F(BridgeTest, SettingsAValueTheCameraDoesNotOfferReachesNoCamera) {
    const Protocol2 protocol;
    for (const Maker& maker : kMakers) {
        SCOPED_TRACE(maker.name);
        sim::world().reset();
        const std::string id = attach(maker.spec);
        capture_.clear();
        runCommands(command("early", "set_setting", id, {{"name", "iso"}, {"value", "123"}}));
        EXPECT_EQ(capture_.lines(), (std::vector<json>{{{"event", "command_rejected"},
                                                        {"command", "set_setting"},
                                                        {"reason", "no_session"},
                                                        {"id", "early"}}}));
        connect(id);
        runCommands(command("g", "get_settings", id));
        sim::world().clearTrace();
        capture_.clear();
        runCommands(command("bad", "set_setting", id, {{"name", "iso"}, {"value", "123"}}) +
                    command("case", "set_setting", id, {{"name", "white_balance"}, {"value", "Daylight"}}));
        EXPECT_EQ(
            capture_.lines(),
            (std::vector<json>{
                {{"event", "command_rejected"}, {"command", "set_setting"}, {"reason", "invalid_value"}, {"id", "bad"}},
                {{"event", "command_rejected"},
                 {"command", "set_setting"},
                 {"reason", "invalid_value"},
                 {"id", "case"}}}));
        for (const sim::PtpRecord& record : sim::world().ptpLog(maker.spec.deviceId)) {
            EXPECT_NE(record.opcode, maker.write) << "a write reached the camera";
        }
        disconnect(id);
    }
}

TEST_F(BridgeTest, SettingsTheCameraRefusesGiveTheFailureWithItsCodes) {
    const Protocol2 protocol;
    for (const Maker& maker : kMakers) {
        SCOPED_TRACE(maker.name);
        sim::world().reset();
        const std::string id = attach(maker.spec);
        connect(id);
        runCommands(command("g", "get_settings", id));
        const json settings = withEvent(capture_.lines(), "settings").at(0)["settings"];
        std::string value;
        for (const json& choice : settings["aperture"]["choices"]) {
            if (choice != settings["aperture"]["value"]) value = choice.get<std::string>();
        }
        capture_.clear();

        sim::ReplyScript refused;
        refused.opcode = maker.write;
        refused.responseCode = 0x2002;
        sim::world().script(maker.spec.deviceId, refused);
        runCommands(command("s", "set_setting", id, {{"name", "aperture"}, {"value", value}}));
        // (The script changes only the answer: the camera may tell of the value later.)
        std::vector<json> own;
        for (const json& line : capture_.lines())
            if (line.value("id", "") == "s") own.push_back(line);
        EXPECT_EQ(own, (std::vector<json>{{{"event", "setting_failed"},
                                           {"camera_id", id},
                                           {"name", "aperture"},
                                           {"value", value},
                                           {"message", "The camera did not take the setting"},
                                           {"hresult", "0x00000000"},
                                           {"ptp_response", "0x00002002"},
                                           {"id", "s"}},
                                          {{"event", "command_done"}, {"command", "set_setting"}, {"id", "s"}}}));
        disconnect(id);
    }
}

// A camera whose settings cannot be read: get_settings gives the error line with the
// failing call's codes, set_setting its failure line.
TEST_F(BridgeTest, SettingsThatCannotBeReadGiveTheFailureWithItsCodes) {
    const Protocol2 protocol;
    for (const Maker& maker : kMakers) {
        if (std::string(maker.name) == "canon") continue;  // its settings come with its event poll
        SCOPED_TRACE(maker.name);
        sim::world().reset();
        const std::string id = attach(maker.spec);
        connect(id);
        capture_.clear();
        sim::ReplyScript refused;
        refused.opcode = maker.read;
        refused.responseCode = 0x2002;
        sim::world().script(maker.spec.deviceId, refused);
        sim::world().script(maker.spec.deviceId, refused);
        runCommands(command("g", "get_settings", id) +
                    command("s", "set_setting", id, {{"name", "iso"}, {"value", "800"}}));
        const std::vector<json> lines = capture_.lines();
        ASSERT_EQ(lines.size(), 4u) << json(lines).dump();
        EXPECT_EQ(lines[0], (json{{"event", "error"},
                                  {"camera_id", id},
                                  {"message", "Could not read the camera's settings"},
                                  {"hresult", "0x00000000"},
                                  {"ptp_response", "0x00002002"},
                                  {"id", "g"}}));
        EXPECT_EQ(lines[2].value("event", ""), "setting_failed");
        EXPECT_EQ(lines[2].value("message", ""), "Could not read the camera's settings");
        disconnect(id);
    }
}

// A Canon that takes the write but whose event records never tell of the new value.
TEST_F(BridgeTest, SettingsACanonThatNeverConfirmsFails) {
    const Protocol2 protocol;
    const sim::CameraSpec canon = sim::CameraSpec::canon();
    const std::string id = attach(canon);
    connect(id);
    runCommands(command("g", "get_settings", id));
    capture_.clear();
    sim::ReplyScript quiet;
    quiet.opcode = 0x9116;
    quiet.data = std::vector<std::uint8_t>{};
    for (int i = 0; i < 100; ++i) sim::world().script(canon.deviceId, quiet);
    runCommands(command("s", "set_setting", id, {{"name", "iso"}, {"value", "800"}}));
    const std::vector<json> lines = capture_.lines();
    ASSERT_EQ(lines.size(), 2u) << json(lines).dump();
    EXPECT_EQ(lines[0], (json{{"event", "setting_failed"},
                              {"camera_id", id},
                              {"name", "iso"},
                              {"value", "800"},
                              {"message", "The camera did not confirm the setting"},
                              {"id", "s"}}));
}

// camera_info and list_pictures through WPD: a failing call gives the command's error line
// with its HRESULT (after the pictures read before it), and nothing the platform handed out
// is left behind (the fixture counts).
TEST_F(BridgeTest, SettingsWpdReadsThatFailGiveTheirErrorLines) {
    const Protocol2 protocol;
    const sim::CameraSpec nikon = sim::CameraSpec::nikon();
    const std::string id = attach(nikon);
    connect(id);
    struct Case {
        const char* call;
        int occurrence;
        const char* command;
        const char* message;
        std::size_t pictures;  // picture lines before the error
    };
    const Case cases[] = {
        {"IPortableDeviceProperties::GetValues", 1, "camera_info", "Could not read the camera's information", 0},
        {"IPortableDeviceContent::EnumObjects", 1, "camera_info", "Could not read the camera's information", 0},
        {"IEnumPortableDeviceObjectIDs::Next", 1, "list_pictures", "Could not list the camera's pictures", 0},
        // The storage's category, DCIM, 100NIKON and the first picture are read: the second fails.
        {"IPortableDeviceProperties::GetValues", 5, "list_pictures", "Could not list the camera's pictures", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.call);
        capture_.clear();
        sim::world().injectFault(c.call, c.occurrence, HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
        runCommands(command("r", c.command, id));
        const std::vector<json> lines = capture_.lines();
        ASSERT_EQ(lines.size(), c.pictures + 2) << json(lines).dump();
        EXPECT_EQ(withEvent(lines, "picture").size(), c.pictures);
        EXPECT_EQ(lines[c.pictures], (json{{"event", "error"},
                                           {"camera_id", id},
                                           {"message", c.message},
                                           {"hresult", "0x8007001f"},
                                           {"id", "r"}}));
        EXPECT_EQ(lines.back().value("event", ""), "command_done");
        sim::world().clearFaults();
    }
}

// A camera without one of the settings: it is left out of settings, and setting it is
// rejected as not_supported when the command's turn comes.
TEST_F(BridgeTest, SettingsASettingTheCameraLacksIsLeftOut) {
    const Protocol2 protocol;
    const sim::CameraSpec generic = sim::CameraSpec::generic();
    const std::string id = attach(generic);
    connect(id);
    // White balance, the last property asked for, is one the camera does not have.
    const auto lackWhiteBalance = [&] {
        sim::ReplyScript asUsual;
        asUsual.opcode = 0x1014;
        for (int i = 0; i < 4; ++i) sim::world().script(generic.deviceId, asUsual);
        sim::ReplyScript notSupported = asUsual;
        notSupported.responseCode = 0x200A;
        sim::world().script(generic.deviceId, notSupported);
    };
    lackWhiteBalance();
    capture_.clear();
    runCommands(command("g", "get_settings", id));
    const std::vector<json> settings = withEvent(capture_.lines(), "settings");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0]["settings"].size(), 4u);
    EXPECT_FALSE(settings[0]["settings"].contains("white_balance"));

    lackWhiteBalance();
    capture_.clear();
    runCommands(command("s", "set_setting", id, {{"name", "white_balance"}, {"value", "daylight"}}));
    EXPECT_EQ(
        capture_.lines(),
        (std::vector<json>{
            {{"event", "command_rejected"}, {"command", "set_setting"}, {"reason", "not_supported"}, {"id", "s"}}}));
}

}  // namespace settings
}  // namespace
