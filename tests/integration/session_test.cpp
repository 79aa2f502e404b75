// Opening and closing camera sessions on the simulated world: the calls each path makes on
// the device, the lines the host sees, and nothing left behind on any failure.
#include <string>
#include <vector>

#include "events/event_writer.h"
#include "integration/bridge_fixture.h"
#include "session/session.h"

namespace {

using nlohmann::json;
using testing_support::BridgeTest;
using testing_support::utf8;
using Story = std::vector<std::string>;

// Connects and disconnects simulated cameras and compares two records of each path: story(), the
// calls the device saw, and capture_, the JSON lines the host got. Tests attach a camera first and
// then clear capture_, so that the lines of attaching do not count, and set any fault just before
// the call it should hit. A failed open yields one error line, built here, that differs between
// cases in its camera id and HRESULT text. The camera's record outlives the session, so tests look
// there for a leftover device, event sink or cookie.
json sessionError(const std::string& id, const char* hr) {
    return {{"event", "error"},
            {"camera_id", id},
            {"message", "WPD session or event subscription failed"},
            {"hresult", hr},
            {"recoverable", false}};
}

TEST_F(BridgeTest, ConnectSubscribesAndDisconnectUnsubscribesAndCloses) {
    const std::wstring deviceId = sim::CameraSpec::nikon().deviceId;
    const std::string nikon = attach(sim::CameraSpec::nikon());
    capture_.clear();

    connect(nikon);
    EXPECT_EQ(story(deviceId), (Story{"Open", "Advise"}));
    sim::world().fireEvent(deviceId, {wpd::WPD_EVENT_OBJECT_ADDED, L"o1"});
    // Lets the event be delivered before the disconnect, so that the object_added line comes ahead
    // of session_closed.
    sim::world().drainEvents();

    disconnect(nikon);
    EXPECT_EQ(story(deviceId), (Story{"Open", "Advise", "Unadvise", "Close"}));
    // Fired after Unadvise: o2 must not appear in the lines compared below, which hold o1 alone.
    sim::world().fireEvent(deviceId, {wpd::WPD_EVENT_OBJECT_ADDED, L"o2"});
    sim::world().drainEvents();

    EXPECT_EQ(capture_.lines(), std::vector<json>({{{"event", "session_opened"}, {"camera_id", nikon}},
                                                   {{"event", "object_added"}, {"camera_id", nikon}, {"item_id", "o1"}},
                                                   {{"event", "session_closed"}, {"camera_id", nikon}}}));
    EXPECT_FALSE(record(nikon)->device);
    EXPECT_FALSE(record(nikon)->eventSink);
    EXPECT_EQ(record(nikon)->eventCookie.get(), nullptr);
}

// ---------------------------------------------------------------------------------------
struct OpenFailureCase {
    const char* name;
    const char* fault;
    HRESULT hr;
    // Text of hr as the host sees it, with lowercase hex digits: E_OUTOFMEMORY is 0x8007000e.
    const char* hresult;
    Story story;  // what the device saw
};

// Test names show the case, not its bytes.
void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.name; }

class OpenFailure : public BridgeTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailure, ReportsTheStatusAndLeavesNoSessionBehind) {
    const OpenFailureCase& c = GetParam();
    const std::wstring deviceId = sim::CameraSpec::nikon().deviceId;
    const std::string nikon = attach(sim::CameraSpec::nikon());
    capture_.clear();
    sim::world().injectFault(c.fault, 1, c.hr);

    connect(nikon);
    EXPECT_EQ(capture_.lines(), std::vector<json>({sessionError(nikon, c.hresult)}));
    EXPECT_EQ(story(deviceId), c.story);
    EXPECT_FALSE(record(nikon)->device);
    EXPECT_FALSE(record(nikon)->eventSink);
    EXPECT_EQ(record(nikon)->eventCookie.get(), nullptr);
    // A failed open clears the device, the sink and the cookie, but the record still says that a
    // connection is wanted.
    EXPECT_TRUE(record(nikon)->wantConnected);
}

// How far the open got decides the cleanup. Without a device object the device sees no call; a
// refused Open is not followed by Close; a failed Advise comes after a successful Open, so Close
// has to follow, but no Unadvise, as there is no subscription.
INSTANTIATE_TEST_SUITE_P(
    Steps, OpenFailure,
    ::testing::Values(
        OpenFailureCase{
            "device_object_not_created", "CoCreateInstance:PortableDeviceFTM", REGDB_E_CLASSNOTREG, "0x80040154", {}},
        OpenFailureCase{"open_refused", "IPortableDevice::Open", E_ACCESSDENIED, "0x80070005", {"Open"}},
        OpenFailureCase{
            "advise_fails", "IPortableDevice::Advise", E_OUTOFMEMORY, "0x8007000e", {"Open", "Advise", "Close"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, ACameraGoneBeforeConnectFailsToOpen) {
    const std::string nikon = attach(sim::CameraSpec::nikon());
    // The camera goes after attach() has made its id known, so the open fails on a device that is
    // no longer there; 0x80070002 is the Win32 file-not-found error as an HRESULT.
    sim::world().unplug(sim::CameraSpec::nikon().deviceId);
    capture_.clear();
    connect(nikon);
    EXPECT_EQ(capture_.lines(), std::vector<json>({sessionError(nikon, "0x80070002")}));
}

// Without the client information the device is opened without it.
TEST_F(BridgeTest, ConnectGoesOnWithoutClientInformation) {
    const std::string nikon = attach(sim::CameraSpec::nikon());
    capture_.clear();
    sim::world().injectFault("CoCreateInstance:PortableDeviceValues", 1, E_OUTOFMEMORY);
    connect(nikon);
    EXPECT_EQ(capture_.lines(), std::vector<json>({{{"event", "session_opened"}, {"camera_id", nikon}}}));
}

// An id that has no UTF-16 form is refused before any WPD call. (Such an id never comes from
// WPD, whose ids always convert; the line then carries the bytes as they are, so it is
// looked at raw here.)
TEST_F(BridgeTest, AnIdWithoutUtf16FormIsRefusedBeforeAnyCall) {
    std::vector<std::string> raw;
    const events::LineSink previous = events::setLineSink([&](std::string_view line) { raw.emplace_back(line); });
    const std::uint64_t created = sim::world().callCount("CoCreateInstance");
    // An empty id, one with bytes that cannot occur in UTF-8, and one that ends in the middle of a
    // two-byte character.
    const std::string ids[] = {"", "usb#vid_04cb#\xff\xfe", "\xc3"};
    for (const std::string& id : ids) {
        camera::Camera r;
        r.id = id;
        session::connectCamera(r);
        EXPECT_FALSE(r.device);
    }
    // Put back before the assertions: a failing ASSERT leaves the test at once, and the sink would
    // keep a reference to the local raw.
    events::setLineSink(previous);

    ASSERT_EQ(raw.size(), std::size(ids));
    for (const std::string& line : raw) EXPECT_NE(line.find(R"("hresult":"0x80070057")"), std::string::npos) << line;
    EXPECT_EQ(sim::world().callCount("CoCreateInstance"), created);
}

TEST_F(BridgeTest, ClientInformationNamesTheBridgeAndNothingElse) {
    wpd::ComPtr<IPortableDeviceValues> info = session::makeClientInfo();
    ASSERT_TRUE(info);
    DWORD count = 0;
    ASSERT_GE(info->GetCount(&count), 0);
    // The name and the four numbers checked below make five, so a further value would show up
    // here.
    EXPECT_EQ(count, 5u);

    wpd::TaskString name;
    ASSERT_GE(info->GetStringValue(wpd::WPD_CLIENT_NAME, name.put()), 0);
    EXPECT_EQ(std::wstring(name.get()), L"Brindle WPD bridge");
    const std::pair<const PROPERTYKEY*, ULONG> numbers[] = {{&wpd::WPD_CLIENT_MAJOR_VERSION, 1},
                                                            {&wpd::WPD_CLIENT_MINOR_VERSION, 0},
                                                            {&wpd::WPD_CLIENT_REVISION, 0},
                                                            {&wpd::WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE, 0x20000}};
    for (const auto& [key, value] : numbers) {
        // Differs from the expected numbers, so a call that succeeds without writing is noticed,
        // even where 0 is expected.
        ULONG read = 0xFFFF;
        ASSERT_GE(info->GetUnsignedIntegerValue(*key, &read), 0);
        EXPECT_EQ(read, value);
    }

    sim::world().injectFault("CoCreateInstance:PortableDeviceValues", 1, E_OUTOFMEMORY);
    // An empty pointer is how the failure shows, and connecting carries on with it.
    EXPECT_FALSE(session::makeClientInfo());
}

TEST_F(BridgeTest, CloseSessionOnAClosedRecordDoesNothing) {
    const std::wstring deviceId = sim::CameraSpec::nikon().deviceId;
    const std::string nikon = attach(sim::CameraSpec::nikon());
    capture_.clear();
    camera::Camera& nikonCamera = *record(nikon);
    camera::runOnCamera(nikonCamera, [&] {
        session::closeSession(nikonCamera);
        // Covers closing twice in a row: with nothing open, neither call may produce a line or
        // reach the device.
        session::closeSession(nikonCamera);
    });
    EXPECT_TRUE(capture_.raw().empty());
    EXPECT_TRUE(story(deviceId).empty());
}

}  // namespace
