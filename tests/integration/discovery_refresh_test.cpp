// The device list refresh on the simulated world: announcements and their vendor values,
// device-controlled names, removal of connected cameras, reconnection, and what a pass does
// when WPD's answers are incomplete.
#include <string>
#include <vector>

#include "integration/bridge_fixture.h"

namespace {

using nlohmann::json;
using testing_support::BridgeTest;
using testing_support::utf8;

// Takes the spec by value, so the caller's spec keeps its own id while the copy gets one made up
// for the case.
sim::CameraSpec withId(sim::CameraSpec spec, const std::wstring& deviceId) {
    spec.deviceId = deviceId;
    spec.instanceId.clear();
    return spec;
}

// ---------------------------------------------------------------------------------------
struct VendorCase {
    // Used as the parameter's name in gtest, so it must be unique within the table and hold
    // letters, digits and underscores.
    const char* name;
    sim::CameraSpec spec;
    // The decimal form of the hexadecimal number behind vid_ in the device id: vid_04a9 gives 4 *
    // 256 + 169 = 1193. It is 0 when no known maker is recognised.
    int vendorId;
    bool canTrigger;
    bool canShutterOnCamera;
    // When an id matches two makers, both names are expected, joined by a plus sign.
    const char* driver;  // the driver's name
};

// Test names show the case, not its bytes.
void PrintTo(const VendorCase& c, std::ostream* out) { *out << c.name; }

class RefreshVendors : public BridgeTest, public ::testing::WithParamInterface<VendorCase> {};

TEST_P(RefreshVendors, AnnouncesWithTheValuesOfItsMaker) {
    const VendorCase& c = GetParam();
    // The name is set between plugging in and the refresh, because the refresh is what reads it.
    sim::world().setFriendlyName(sim::world().plug(c.spec), L"Body");
    refresh();

    const std::string id = utf8(c.spec.deviceId);
    // The complete list of lines is compared, so an additional field or a second line fails as
    // well. The friendly name serves as both name and model, and product_id is 0 even for the row
    // whose id holds pid_32d2.
    EXPECT_EQ(capture_.lines(), std::vector<json>({{{"event", "camera_attached"},
                                                    {"camera_id", id},
                                                    {"name", "Body"},
                                                    {"model", "Body"},
                                                    {"vendor_id", c.vendorId},
                                                    {"product_id", 0},
                                                    {"can_trigger", c.canTrigger},
                                                    {"can_shutter_on_camera", c.canShutterOnCamera}}}));
    // An ASSERT, because the checks below go through the returned pointer.
    ASSERT_NE(record(id), nullptr);
    EXPECT_EQ(record(id)->driver->name(), c.driver);
    EXPECT_EQ(record(id)->vendorId, c.vendorId);
    // An announced camera is merely known: no session is wanted and no device is open until the
    // host sends a connect.
    EXPECT_FALSE(record(id)->wantConnected);
    EXPECT_FALSE(record(id)->device);
}

// The last three rows pin down how the id is matched. VID_04A9 in capitals is not recognised, so
// that Canon gets the values of an unknown maker. An id with two makers takes vendor id and
// abilities from Canon or Nikon rather than Sony, although vid_054c stands first in the text:
// canon+sony gives 1193 and no shutter on the camera, where Sony alone would have it.
INSTANTIATE_TEST_SUITE_P(
    Makers, RefreshVendors,
    ::testing::Values(VendorCase{"canon", sim::CameraSpec::canon(), 1193, true, false, "canon"},
                      VendorCase{"nikon", sim::CameraSpec::nikon(), 1200, true, true, "nikon"},
                      VendorCase{"sony", sim::CameraSpec::sony(), 1356, true, true, "sony"},
                      VendorCase{"other_maker", sim::CameraSpec::generic(), 0, false, true, "standard"},
                      VendorCase{"canon_vid_in_capitals",
                                 withId(sim::CameraSpec::canon(), L"\\\\?\\usb#VID_04A9&pid_32d2#x#{1}"), 0, false,
                                 true, "standard"},
                      VendorCase{"canon_and_sony_ids", withId(sim::CameraSpec::canon(), L"usb#vid_054c#vid_04a9#both"),
                                 1193, true, false, "canon+sony"},
                      VendorCase{"nikon_and_sony_ids", withId(sim::CameraSpec::sony(), L"usb#vid_054c#vid_04b0#both"),
                                 1200, true, true, "nikon+sony"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
TEST_F(BridgeTest, NewDevicesAreAnnouncedOnceInWpdOrderAndVanishedOnesDetached) {
    const std::wstring canon = sim::world().plug(sim::CameraSpec::canon());
    const std::wstring nikon = sim::world().plug(sim::CameraSpec::nikon());
    const std::wstring sony = sim::world().plug(sim::CameraSpec::sony());
    refresh();
    // Counted after the first pass, so the check below does not depend on how many calls one name
    // takes.
    const std::uint64_t namesRead = sim::world().callCount("IPortableDeviceManager::GetDeviceFriendlyName");
    refresh();  // nothing changed: no line, and no name is read again

    using Seen = std::vector<std::pair<std::string, std::string>>;
    // The capture was not cleared between the two passes, so these three lines are the output of
    // both together.
    EXPECT_EQ(
        eventsAndCameras(),
        (Seen{{"camera_attached", utf8(canon)}, {"camera_attached", utf8(nikon)}, {"camera_attached", utf8(sony)}}));
    EXPECT_EQ(sim::world().callCount("IPortableDeviceManager::GetDeviceFriendlyName"), namesRead);

    capture_.clear();
    sim::world().unplug(nikon);
    refresh();
    EXPECT_EQ(eventsAndCameras(), (Seen{{"camera_detached", utf8(nikon)}}));
    // The registry keeps its order when an entry in the middle goes: Canon, Nikon, Sony becomes
    // Canon, Sony.
    std::vector<std::string> left;
    for (const auto& r : bridge().registry()) left.push_back(r.id);
    EXPECT_EQ(left, (std::vector<std::string>{utf8(canon), utf8(sony)}));

    // Back again: a new camera, announced at the end of the list, not connected.
    capture_.clear();
    sim::world().plug(sim::CameraSpec::nikon());
    refresh();
    EXPECT_EQ(eventsAndCameras(), (Seen{{"camera_attached", utf8(nikon)}}));
    EXPECT_EQ(bridge().registry().size(), 3u);
    EXPECT_EQ(std::prev(bridge().registry().end())->id, utf8(nikon));
}

TEST_F(BridgeTest, EmptyWorldWritesNothing) {
    refresh();
    refresh();
    // The raw text is checked instead of the parsed lines, so even a stray line feed would fail.
    EXPECT_TRUE(capture_.raw().empty());
    EXPECT_TRUE(bridge().registry().empty());
}

// ---------------------------------------------------------------------------------------
// Names and ids come from the device: whatever they hold, each line stays one JSON object
// and carries the text intact.
TEST_F(BridgeTest, DeviceControlledNamesAndIdsNeverBreakALine) {
    const auto& texts = testing_support::hostileTexts();
    for (const auto& t : texts) {
        sim::CameraSpec spec = sim::CameraSpec::generic();
        // The fixed prefix names none of the three known makers. Since the text is part of the id
        // too, each text must differ from the others, or two cameras would share one id.
        spec.deviceId = L"usb#vid_04cb#" + t.wide;
        spec.friendlyName = t.wide;
        spec.instanceId.clear();
        sim::world().plug(spec);
    }
    refresh();
    // The ids are built again from the same prefix and text and must match those plugged in above,
    // or the cameras would stay and the second pass would write no detach lines.
    for (const auto& t : texts) sim::world().unplug(L"usb#vid_04cb#" + t.wide);
    refresh();

    const auto lines = capture_.lines();  // each one parsed as exactly one JSON object
    ASSERT_EQ(lines.size(), 2 * texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].name);
        const std::string id = "usb#vid_04cb#" + texts[i].utf8;
        EXPECT_EQ(lines[i]["event"], "camera_attached");
        EXPECT_EQ(lines[i]["camera_id"], id);
        EXPECT_EQ(lines[i]["name"], texts[i].utf8);
        EXPECT_EQ(lines[i]["model"], texts[i].utf8);
        EXPECT_EQ(lines[texts.size() + i], json({{"event", "camera_detached"}, {"camera_id", id}}));
    }
}

struct NameCase {
    const char* name;
    std::wstring friendlyName;
    const char* fault;  // a failure injected into the first friendly-name call, or null
    // Read together with fault; without one it is not used.
    HRESULT faultHr;
};

// Test names show the case, not its bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class RefreshNames : public BridgeTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(RefreshNames, AnUnreadableNameIsEmptyAndTheCameraIsStillAdded) {
    const NameCase& c = GetParam();
    const std::wstring id = sim::world().plug(sim::CameraSpec::nikon());
    sim::world().setFriendlyName(id, c.friendlyName);
    // The fault is set after plugging in and before the refresh, so it hits the first name call of
    // that pass.
    if (c.fault != nullptr) sim::world().injectFault(c.fault, 1, c.faultHr);
    refresh();

    const auto attached = capture_.events("camera_attached");
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0]["name"], "");
    EXPECT_EQ(attached[0]["model"], "");
    // The camera stays usable without a name, because the host addresses it by its id.
    EXPECT_NE(record(utf8(id)), nullptr);
}

// Reading a name takes two calls, one for the length and one for the text. An empty name needs no
// fault, while the other two rows give the camera a real name, so an empty result there can come
// from the failure alone.
INSTANTIATE_TEST_SUITE_P(
    Names, RefreshNames,
    ::testing::Values(
        NameCase{"empty_name", L"", nullptr, S_OK},
        NameCase{"sizing_call_fails", L"Nikon Z 6", "IPortableDeviceManager::GetDeviceFriendlyName", E_FAIL},
        // The sizing call claims a short buffer without telling the length: no second call.
        NameCase{"insufficient_buffer_without_length", L"Nikon Z 6", "IPortableDeviceManager::GetDeviceFriendlyName",
                 HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, NameReadFailingOnTheSecondCallGivesAnEmptyName) {
    const std::wstring id = sim::world().plug(sim::CameraSpec::nikon());
    // The sizing call succeeds and the call that fetches the text fails, so a length is known but
    // no text may be reported.
    sim::world().injectFault("IPortableDeviceManager::GetDeviceFriendlyName", 2, E_ACCESSDENIED);
    refresh();
    const auto attached = capture_.events("camera_attached");
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0]["name"], "");
    // Two calls in all: the failed read is not tried again within the pass.
    EXPECT_EQ(sim::world().callCount("IPortableDeviceManager::GetDeviceFriendlyName"), 2u);
}

// ---------------------------------------------------------------------------------------
// GetDevices failing after the sizing call leaves every entry of the array null: no camera
// with an empty id is invented, and (as with an empty list) the known cameras are detached
// until the next pass lists them again.
TEST_F(BridgeTest, NullDeviceListEntriesAreSkipped) {
    const std::string canon = attach(sim::CameraSpec::canon());
    // Plugged in but not yet seen by a refresh, so the bridge does not know this camera and no
    // detach line is expected for it.
    sim::world().plug(sim::CameraSpec::nikon());
    capture_.clear();

    // The second call is the one that fills the array, after the first has given the number of
    // devices.
    sim::world().injectFault("IPortableDeviceManager::GetDevices", 2, E_FAIL);
    refresh();
    EXPECT_EQ(eventsAndCameras(), (std::vector<std::pair<std::string, std::string>>{{"camera_detached", canon}}));
    EXPECT_TRUE(bridge().registry().empty());

    capture_.clear();
    refresh();
    // The fault hit a single call, so this pass sees both cameras. The Canon is announced again
    // because the failed pass had removed it.
    EXPECT_EQ(capture_.events("camera_attached").size(), 2u);
    EXPECT_EQ(bridge().registry().size(), 2u);
}

TEST_F(BridgeTest, FailingListCallsDetachEverythingUntilTheListComesBack) {
    const std::string nikon = attach(sim::CameraSpec::nikon());
    connect(nikon);
    capture_.clear();

    sim::world().injectFault("IPortableDeviceManager::GetDevices", 1, E_FAIL);  // the sizing call
    refresh();
    EXPECT_EQ(eventsAndCameras(), (std::vector<std::pair<std::string, std::string>>{{"camera_detached", nikon}}));
    // The trace still holds the opening of the session, so just its last entry is checked:
    // dropping a connected camera from the list also closes its device.
    EXPECT_EQ(story(sim::CameraSpec::nikon().deviceId).back(), "Close");

    capture_.clear();
    refresh();
    // No session_opened follows: the wish to be connected went away with the old entry, and the
    // host has to connect again.
    EXPECT_EQ(eventsAndCameras(), (std::vector<std::pair<std::string, std::string>>{{"camera_attached", nikon}}));
}

// ---------------------------------------------------------------------------------------
TEST_F(BridgeTest, UnpluggingAConnectedCameraDetachesAndClosesItsSession) {
    const std::wstring deviceId = sim::CameraSpec::canon().deviceId;
    const std::string canon = attach(sim::CameraSpec::canon());
    connect(canon);
    ASSERT_EQ(capture_.events("session_opened").size(), 1u);
    capture_.clear();
    sim::world().clearTrace();

    sim::world().unplug(deviceId);
    // The line does not come from a refresh, so the test waits for it. Draining the events before
    // the refresh then keeps the two detach lines from mixing.
    ASSERT_TRUE(capture_.waitForEvent("camera_detached"));  // from the event sink
    sim::world().drainEvents();
    refresh();  // and from the refresh that no longer lists it

    using Seen = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(eventsAndCameras(), (Seen{{"camera_detached", canon}, {"camera_detached", canon}}));
    // The session is closed once although the removal is reported twice. No operation is sent to
    // the Canon that is gone, whereas a disconnect while it is plugged in runs 0x9115 and 0x9114
    // between these two calls.
    EXPECT_EQ(story(deviceId), (std::vector<std::string>{"Unadvise", "Close"}));
    EXPECT_TRUE(bridge().registry().empty());

    // Plugged back in: announced again, and not reconnected by itself.
    capture_.clear();
    sim::world().clearTrace();
    sim::world().plug(sim::CameraSpec::canon());
    // Two passes, so that a reconnection put off until the pass after the announcement would show
    // up as well.
    refresh();
    refresh();
    EXPECT_EQ(eventsAndCameras(), (Seen{{"camera_attached", canon}}));
    EXPECT_TRUE(story(deviceId).empty());
}

TEST_F(BridgeTest, AWantedCameraThatFailedToOpenIsOpenedByTheNextPass) {
    const std::wstring deviceId = sim::CameraSpec::nikon().deviceId;
    const std::string nikon = attach(sim::CameraSpec::nikon());
    // Just the first creation of the device object fails, so the connect reports an error and the
    // next attempt can succeed.
    sim::world().injectFault("CoCreateInstance:PortableDeviceFTM", 1, E_OUTOFMEMORY);
    connect(nikon);
    ASSERT_EQ(capture_.events("error").size(), 1u);
    capture_.clear();
    sim::world().clearTrace();

    // The first pass opens the wanted camera; the second finds it open and must not open it again
    // or report it twice, hence the single Open below.
    refresh();
    refresh();
    EXPECT_EQ(eventsAndCameras(), (std::vector<std::pair<std::string, std::string>>{{"session_opened", nikon}}));
    EXPECT_EQ(story(deviceId), (std::vector<std::string>{"Open", "Advise"}));
}

TEST_F(BridgeTest, FailingReconnectionReportsOncePerPassUntilDisconnected) {
    const std::string nikon = attach(sim::CameraSpec::nikon());
    capture_.clear();
    // Unlike a fault on one call, this one lasts from the first call onwards, so each attempt
    // below fails too.
    sim::world().injectFaultFrom("CoCreateInstance:PortableDeviceFTM", 1, E_OUTOFMEMORY);
    connect(nikon);
    refresh();
    refresh();

    // The hresult field carries E_OUTOFMEMORY, the code injected above, as hexadecimal text.
    const json error = {{"event", "error"},
                        {"camera_id", nikon},
                        {"message", "WPD session or event subscription failed"},
                        {"hresult", "0x8007000e"},
                        {"recoverable", false}};
    // Three attempts give three equal errors: one from the connect and one from each refresh.
    EXPECT_EQ(capture_.lines(), std::vector<json>({error, error, error}));

    capture_.clear();
    // Disconnecting withdraws the wish to be connected, which is what ends the attempts. It is
    // answered with session_closed even though no session was ever open.
    disconnect(nikon);
    refresh();
    refresh();
    EXPECT_EQ(capture_.lines(), std::vector<json>({{{"event", "session_closed"}, {"camera_id", nikon}}}));
    // The count is still 1 + 1 + 1 from before the disconnect, so the last two passes did not try
    // to open the camera.
    EXPECT_EQ(sim::world().callCount("CoCreateInstance:PortableDeviceFTM"), 3u);
}

}  // namespace
