// The WPD event sink: its COM identity and reference count, the line each event becomes,
// and events delivered by the platform's own thread while a session is open.
#include <optional>
#include <string>
#include <vector>

#include "integration/bridge_fixture.h"
#include "session/event_sink.h"

namespace {

using nlohmann::json;
using testing_support::BridgeTest;

constexpr const char* kCamera = "usb#vid_04b0#cam";

// {11111111-2222-3333-4455-66778899AABB}
constexpr GUID kOtherEvent{0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};

TEST_F(BridgeTest, SinkAnswersOnlyForItsTwoInterfaces) {
    wpd::ComPtr<IPortableDeviceEventCallback> sink = session::EventCallback::create(kCamera);

    EXPECT_EQ(sink->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    for (const IID* iid : {&IID_IUnknown, &wpd::IID_IPortableDeviceEventCallback}) {
        void* out = nullptr;
        ASSERT_EQ(sink->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<void*>(sink.get()));
        EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 1u) << "QueryInterface took one reference";
    }

    for (const IID* iid : {&wpd::IID_IPortableDevice, &wpd::IID_IPortableDeviceValues}) {
        void* out = &out;  // not null before the call
        EXPECT_EQ(sink->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(BridgeTest, SinkCountsReferencesAndEndsWithTheLast) {
    IPortableDeviceEventCallback* sink = session::EventCallback::create(kCamera).detach();
    EXPECT_EQ(sink->AddRef(), 2u);
    EXPECT_EQ(sink->AddRef(), 3u);
    EXPECT_EQ(sink->Release(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u);  // destroyed (the sanitizer builds see a leak otherwise)
}

// ---------------------------------------------------------------------------------------
struct EventCase {
    const char* name;
    std::optional<GUID> eventId;
    std::optional<std::wstring> objectId;
    bool accepted;
    std::optional<json> line;  // camera_id is added by the test
};

// Test names show the case, not its bytes.
void PrintTo(const EventCase& c, std::ostream* out) { *out << c.name; }

class SinkEvents : public BridgeTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(SinkEvents, EachEventBecomesOneLine) {
    const EventCase& c = GetParam();
    wpd::ComPtr<IPortableDeviceValues> parameters;
    ASSERT_GE(CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDeviceValues, parameters.putVoid()),
              0);
    if (c.eventId) parameters->SetGuidValue(wpd::WPD_EVENT_PARAMETER_EVENT_ID, *c.eventId);
    if (c.objectId) parameters->SetStringValue(wpd::WPD_OBJECT_ID, c.objectId->c_str());
    wpd::ComPtr<IPortableDeviceEventCallback> sink = session::EventCallback::create(kCamera);

    const HRESULT hr = sink->OnEvent(parameters.get());
    EXPECT_EQ(hr >= 0, c.accepted);
    std::vector<json> expected;
    if (c.line) {
        expected.push_back(*c.line);
        expected.back()["camera_id"] = kCamera;
    }
    EXPECT_EQ(capture_.lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Events, SinkEvents,
                         ::testing::Values(EventCase{"object_added", wpd::WPD_EVENT_OBJECT_ADDED, L"o42", true,
                                                     json{{"event", "object_added"}, {"item_id", "o42"}}},
                                           EventCase{"object_added_without_object_id", wpd::WPD_EVENT_OBJECT_ADDED,
                                                     std::nullopt, true,
                                                     json{{"event", "object_added"}, {"item_id", ""}}},
                                           EventCase{"device_removed", wpd::WPD_EVENT_DEVICE_REMOVED, std::nullopt,
                                                     true, json{{"event", "camera_detached"}}},
                                           EventCase{"object_removed", wpd::WPD_EVENT_OBJECT_REMOVED, L"o7", true,
                                                     json{{"event", "wpd_event"},
                                                          {"event_id", "{BE82AB88-A52C-4823-96E5-D0272671FC38}"},
                                                          {"item_id", "o7"}}},
                                           EventCase{"unknown_event_without_object_id", kOtherEvent, std::nullopt, true,
                                                     json{{"event", "wpd_event"},
                                                          {"event_id", "{11111111-2222-3333-4455-66778899AABB}"},
                                                          {"item_id", ""}}},
                                           EventCase{"no_event_id", std::nullopt, L"o1", false, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, SinkWithoutParametersWritesNothing) {
    wpd::ComPtr<IPortableDeviceEventCallback> sink = session::EventCallback::create(kCamera);
    EXPECT_LT(sink->OnEvent(nullptr), 0);
    EXPECT_TRUE(capture_.raw().empty());
}

// ---------------------------------------------------------------------------------------
// Events of a connected camera come on the platform's thread; object ids are the device's
// text and reach the host intact, one JSON object per line.
TEST_F(BridgeTest, DeviceControlledObjectIdsInEventsNeverBreakALine) {
    const std::wstring deviceId = sim::CameraSpec::nikon().deviceId;
    const std::string nikon = attach(sim::CameraSpec::nikon());
    connect(nikon);
    capture_.clear();

    const auto& texts = testing_support::hostileTexts();
    for (const auto& t : texts) {
        sim::world().fireEvent(deviceId, {wpd::WPD_EVENT_OBJECT_ADDED, t.wide});
        sim::world().fireEvent(deviceId, {kOtherEvent, t.wide});
    }
    sim::world().drainEvents();

    const auto lines = capture_.lines();
    ASSERT_EQ(lines.size(), 2 * texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].name);
        EXPECT_EQ(lines[2 * i], json({{"event", "object_added"}, {"camera_id", nikon}, {"item_id", texts[i].utf8}}));
        EXPECT_EQ(lines[2 * i + 1], json({{"event", "wpd_event"},
                                          {"camera_id", nikon},
                                          {"event_id", "{11111111-2222-3333-4455-66778899AABB}"},
                                          {"item_id", texts[i].utf8}}));
    }
}

// A device-removed event changes nothing but the line: the session stays until a refresh
// no longer lists the device.
TEST_F(BridgeTest, DeviceRemovedEventLeavesTheSessionAlone) {
    const std::wstring deviceId = sim::CameraSpec::nikon().deviceId;
    const std::string nikon = attach(sim::CameraSpec::nikon());
    connect(nikon);
    capture_.clear();
    sim::world().fireEvent(deviceId, {wpd::WPD_EVENT_DEVICE_REMOVED, std::nullopt});
    sim::world().drainEvents();

    EXPECT_EQ(capture_.lines(), std::vector<json>({{{"event", "camera_detached"}, {"camera_id", nikon}}}));
    ASSERT_NE(record(nikon), nullptr);
    EXPECT_TRUE(record(nikon)->device);
}

}  // namespace

namespace {

using testing_support::utf8;

// A driver that names new objects by their persistent unique id alone: the sink writes
// nothing itself (it never calls the device); the camera's next poll resolves the id and
// writes object_added with the object id the host downloads by. An id that names nothing on
// the camera any more is dropped.
TEST_F(BridgeTest, AnObjectNamedByItsPersistentIdAloneIsToldOfOnceResolved) {
    const sim::CameraSpec spec = sim::CameraSpec::nikon();
    sim::world().plug(spec);
    sim::DeviceSettings settings;
    settings.eventObjectKeys = sim::DeviceSettings::EventObjectKeys::PersistentId;
    sim::world().setDeviceSettings(spec.deviceId, settings);
    const std::string nikon = attach(spec);
    connect(nikon);
    capture_.clear();

    runCommands(json({{"command", "trigger"}, {"camera_id", nikon}}).dump() + "\n");
    sim::world().fireEvent(spec.deviceId,
                           {wpd::WPD_EVENT_OBJECT_ADDED, std::nullopt, L"{0000FFFF-0001-0001-0000-000000000000}"});
    sim::world().drainEvents();
    EXPECT_TRUE(capture_.events("object_added").empty()) << "the sink resolves nothing itself";

    pollAll();
    const std::wstring taken = sim::world().objects(spec.deviceId).back().objectId;
    EXPECT_EQ(capture_.events("object_added"),
              std::vector<json>({{{"event", "object_added"}, {"camera_id", nikon}, {"item_id", utf8(taken)}}}));
    EXPECT_EQ(story(spec.deviceId).back(), "GetObjectIDsFromPersistentUniqueIDs");

    // Named both ways, as the default cameras do: the line comes from the sink, at once.
    settings.eventObjectKeys = sim::DeviceSettings::EventObjectKeys::Both;
    sim::world().setDeviceSettings(spec.deviceId, settings);
    capture_.clear();
    runCommands(json({{"command", "trigger"}, {"camera_id", nikon}}).dump() + "\n");
    EXPECT_EQ(capture_.events("object_added").size(), 1u);
}

}  // namespace
