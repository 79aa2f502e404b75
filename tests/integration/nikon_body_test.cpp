// Nikon bodies as they are: a DeviceInfo that reports MTP's VendorExtensionID (or another)
// still makes a Nikon of them, with its focus and white balances; a change on the camera is
// told of through the body's own event queue, WPD, or both, once; a picture the queue tells
// of is a picture once; a camera that answers busy while its settings are read is asked
// again.
#include <string>
#include <vector>

#include "events/output_options.h"
#include "integration/bridge_fixture.h"
#include "pictures/pictures.h"

namespace {
namespace nikon_body {

using nlohmann::json;
using testing_support::BridgeTest;

// Protocol 2, with its pictures service, polled when the test says.
class NikonBody : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        events::setOutputOptions({2, {}});
        pictures::start({.capturePoll = std::chrono::milliseconds(0)});
    }
    void TearDown() override {
        pictures::stop();
        events::setOutputOptions({});
        BridgeTest::TearDown();
    }

    std::string connected(const sim::CameraSpec& spec, const sim::DeviceSettings& settings = {}) {
        sim::world().plug(spec);
        sim::world().setDeviceSettings(spec.deviceId, settings);
        std::string id = attach(spec);
        connect(id);
        capture_.clear();
        return id;
    }

    void run(const std::string& rid, const std::string& name, const std::string& id, const json& fields = {}) {
        json line = fields.is_object() ? fields : json::object();
        line["id"] = rid;
        line["command"] = name;
        line["camera_id"] = id;
        runCommands(line.dump() + "\n");
    }

    // What the camera tells of by itself reaches the bridge: WPD's events delivered, the
    // polls they asked for run, then a poll of the monitor's cycle.
    void cameraTold() {
        sim::world().drainEvents();
        bridge().settle();
        pollAll();
        bridge().settle();
    }

    std::vector<json> linesOf(const std::string& event) const { return capture_.events(event); }
};

// The virtual Nikon under a device id without Nikon's USB vendor id: the standard driver
// serves it, and only its DeviceInfo's manufacturer says it is a Nikon.
sim::CameraSpec nikonOfAnotherId() {
    sim::CameraSpec spec = sim::CameraSpec::nikon(L"NK09");
    spec.deviceId = L"\\\\?\\usb#vid_1234&pid_0443#nk09#{6ac27878-a6fa-4155-ba85-f98f491d4f33}";
    spec.instanceId.clear();
    return spec;
}

TEST_F(NikonBody, FocusesAndOffersItsWhiteBalancesWhateverItsVendorExtension) {
    struct Case {
        const char* what;
        sim::CameraSpec spec;
        std::optional<std::uint32_t> vendorExtension;
    };
    const Case cases[] = {
        {"MTP's id, as bodies report", sim::CameraSpec::nikon(), std::nullopt},
        {"0xFFFFFFFF", sim::CameraSpec::nikon(), 0xFFFFFFFF},
        {"Nikon's own id", sim::CameraSpec::nikon(), 0x0A},
        {"by its manufacturer alone", nikonOfAnotherId(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::world().reset();
        sim::DeviceSettings settings;
        settings.vendorExtensionId = c.vendorExtension;
        const std::string id = connected(c.spec, settings);

        run("g", "get_settings", id);
        const std::vector<json> read = linesOf("settings");
        ASSERT_EQ(read.size(), 1u) << json(capture_.lines()).dump();
        const json wb = read[0]["settings"]["white_balance"];
        EXPECT_EQ(wb["choices"], json({"auto", "daylight", "cloudy", "shade", "tungsten", "fluorescent", "flash",
                                       "kelvin", "custom"}));
        capture_.clear();
        run("s", "set_setting", id, {{"name", "white_balance"}, {"value", "shade"}});
        EXPECT_EQ(linesOf("setting_changed"), (std::vector<json>{{{"event", "setting_changed"},
                                                                  {"camera_id", id},
                                                                  {"name", "white_balance"},
                                                                  {"value", "shade"},
                                                                  {"id", "s"}}}));
        capture_.clear();
        run("f", "focus", id);
        EXPECT_EQ(capture_.lines(),
                  (std::vector<json>{{{"event", "focus_done"}, {"camera_id", id}, {"in_focus", true}, {"id", "f"}},
                                     {{"event", "command_done"}, {"command", "focus"}, {"id", "f"}}}));
        disconnect(id);
    }
}

// The dial told of in the body's event queue, through WPD, or both: setting_changed once,
// without an id.
TEST_F(NikonBody, ADialIsToldOfOnceHoweverTheBodyTellsOfIt) {
    using Events = sim::DeviceSettings::PropertyEvents;
    for (const Events events : {Events::GetEvent, Events::Wpd, Events::Both}) {
        SCOPED_TRACE(static_cast<int>(events));
        sim::world().reset();
        sim::DeviceSettings settings;
        settings.propertyEvents = events;
        const sim::CameraSpec nikon = sim::CameraSpec::nikon();
        const std::string id = connected(nikon, settings);
        run("g", "get_settings", id);
        capture_.clear();

        sim::world().turnDial(nikon.deviceId, "aperture", "8.0");
        cameraTold();
        EXPECT_EQ(linesOf("setting_changed"),
                  (std::vector<json>{
                      {{"event", "setting_changed"}, {"camera_id", id}, {"name", "aperture"}, {"value", "8.0"}}}));
        disconnect(id);
    }
}

// Protocol 1 has no line for what the queue holds: the queue is never asked for there.
TEST_F(BridgeTest, NikonProtocol1NeverAsksForTheEventQueue) {
    const sim::CameraSpec nikon = sim::CameraSpec::nikon();
    const std::string id = attach(nikon);
    connect(id);
    capture_.clear();
    sim::world().turnDial(nikon.deviceId, "iso", "1600");
    sim::world().pressShutter(nikon.deviceId);
    sim::world().drainEvents();
    pollAll();
    EXPECT_EQ(capture_.lines(), (std::vector<json>{{{"event", "object_added"}, {"camera_id", id}, {"item_id", "o5"}}}));
    for (const sim::PtpRecord& record : sim::world().ptpLog(nikon.deviceId)) EXPECT_NE(record.opcode, 0x90C7u);
}

// A picture WPD and the queue both tell of is one picture; one the queue alone tells of is a
// picture too, named by its WPD object id; a folder or a handle WPD does not know is none.
// What the body queued before the session is no news of it.
TEST_F(NikonBody, PicturesTheQueueTellsOfArePicturesOnce) {
    const sim::CameraSpec nikon = sim::CameraSpec::nikon();
    sim::world().plug(nikon);
    sim::world().pressShutter(nikon.deviceId);  // before the session
    const std::string id = connected(nikon);

    run("t", "trigger", id);
    cameraTold();
    std::vector<json> pictures = linesOf("picture_added");
    ASSERT_EQ(pictures.size(), 1u) << json(capture_.lines()).dump();
    EXPECT_EQ(pictures[0].value("item_id", ""), "o6");

    capture_.clear();
    sim::SimObject quiet;
    quiet.name = quiet.originalFileName = L"DSC_0100.JPG";
    quiet.parent = 2;
    quiet.data = sim::syntheticJpeg(5000, 1);
    const std::uint32_t handle = sim::world().addObject(nikon.deviceId, quiet);
    sim::ReplyScript queue;
    queue.opcode = 0x90C7;
    queue.data = std::vector<std::uint8_t>{3,    0,  //
                                           0x02, 0x40, 2,
                                           0,    0,    0,  // the picture folder
                                           0x02, 0x40, 0x77,
                                           0x77, 0,    0,  // no such object
                                           0x02, 0x40, static_cast<std::uint8_t>(handle),
                                           0,    0,    0};
    sim::world().script(nikon.deviceId, queue);
    cameraTold();
    pictures = linesOf("picture_added");
    ASSERT_EQ(pictures.size(), 1u) << json(capture_.lines()).dump();
    EXPECT_EQ(pictures[0], (json{{"event", "picture_added"},
                                 {"camera_id", id},
                                 {"item_id", "o7"},
                                 {"name", "DSC_0100.JPG"},
                                 {"size", 5000}}));
}

// DeviceBusy while the settings are read (DeviceInfo, each property's description, the read
// after a write) is asked again, on a Nikon and on every other camera of standard properties.
TEST_F(NikonBody, BusyAnswersWhileSettingsAreReadAreRiddenOut) {
    for (const sim::CameraSpec& spec : {sim::CameraSpec::nikon(), sim::CameraSpec::generic()}) {
        SCOPED_TRACE(sim::narrow(spec.deviceId));
        sim::world().reset();
        const std::string id = connected(spec);
        sim::world().answerOperation(spec.deviceId, 0x1001, 0x2019, 1);
        sim::world().answerOperation(spec.deviceId, 0x1014, 0x2019, 1);
        sim::world().answerOperation(spec.deviceId, 0x1014, 0x2019, 3);
        sim::world().answerOperation(spec.deviceId, 0x1014, 0x2019, 4);
        run("g", "get_settings", id);
        const std::vector<json> read = linesOf("settings");
        ASSERT_EQ(read.size(), 1u) << json(capture_.lines()).dump();
        EXPECT_EQ(read[0]["settings"].size(), 5u);

        capture_.clear();
        sim::world().answerOperation(spec.deviceId, 0x1014, 0x2019, 1);
        run("s", "set_setting", id, {{"name", "aperture"}, {"value", "8.0"}});
        std::vector<json> answer;
        for (const json& line : capture_.lines())
            if (line.value("id", "") == "s") answer.push_back(line);
        EXPECT_EQ(
            answer,
            (std::vector<json>{
                {{"event", "setting_changed"}, {"camera_id", id}, {"name", "aperture"}, {"value", "8.0"}, {"id", "s"}},
                {{"event", "command_done"}, {"command", "set_setting"}, {"id", "s"}}}));
        disconnect(id);
    }
}

}  // namespace nikon_body
}  // namespace
