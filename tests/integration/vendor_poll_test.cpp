// Vendor event polling on the virtual cameras: what each maker is asked, the data lines,
// a busy camera left to the next cycle, and a failing poll ending the session for good.
#include <optional>
#include <string>
#include <vector>

#include "discovery/poll.h"
#include "drivers/makers.h"
#include "integration/bridge_fixture.h"
#include "session/session.h"

namespace {

using nlohmann::json;
using testing_support::BridgeTest;
using testing_support::refusal;
using testing_support::utf8;

constexpr std::uint32_t kCanonPoll = 0x9116;
constexpr std::uint32_t kSonyPoll = 0x9209;
// What closing a session sends: the Canon's event and remote modes back to 0, the Sony's
// priority back to the camera.
constexpr std::uint32_t kCanonEventMode = 0x9115;
constexpr std::uint32_t kCanonRemoteMode = 0x9114;
constexpr std::uint32_t kSonyPriority = 0x9205;

struct PollCase {
    const char* name;
    sim::CameraSpec spec;
    std::optional<sim::ReplyScript> reply;  // the camera's answer to the poll, scripted
    const char* fault;                      // a failure injected into the poll's transport
    std::vector<std::uint32_t> sent;        // the operations the poll (and a close) sent
    std::vector<json> lines;                // camera_id is added by the test
};

// Test names show the case, not its bytes.
void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

sim::ReplyScript answer(std::uint16_t opcode, std::vector<std::uint8_t> data) {
    sim::ReplyScript r;
    r.opcode = opcode;
    r.data = std::move(data);
    return r;
}

sim::ReplyScript withoutResponseCode(std::uint16_t opcode, std::vector<std::uint8_t> data) {
    sim::ReplyScript r = answer(opcode, std::move(data));
    r.omitResponseCode = true;
    return r;
}

json pollError(const char* hr, const char* rc) {
    return {{"event", "error"},
            {"message", "Camera event polling failed"},
            {"hresult", hr},
            {"ptp_response", rc},
            {"recoverable", true}};
}

const json kClosed = {{"event", "session_closed"}};

class VendorPoll : public BridgeTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(VendorPoll, PassesTheDataOnOrEndsTheSession) {
    const PollCase& c = GetParam();
    const std::string id = attach(c.spec);
    connect(id);
    ASSERT_EQ(capture_.events("session_opened").size(), 1u);
    capture_.clear();
    sim::world().clearTrace();
    if (c.reply) sim::world().script(c.spec.deviceId, *c.reply);
    if (c.fault != nullptr) sim::world().injectFault(c.fault, 1, HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));

    pollAll();

    std::vector<json> expected = c.lines;
    for (json& line : expected) line["camera_id"] = id;
    EXPECT_EQ(capture_.lines(), expected);
    EXPECT_EQ(opcodes(c.spec.deviceId), c.sent);
    const bool lost = !expected.empty() && expected.back()["event"] == "session_closed";
    EXPECT_EQ(static_cast<bool>(record(id)->device), !lost);
    EXPECT_EQ(record(id)->wantConnected, !lost);
}

INSTANTIATE_TEST_SUITE_P(
    Polls, VendorPoll,
    ::testing::Values(
        PollCase{"canon_data",
                 sim::CameraSpec::canon(),
                 answer(kCanonPoll, {0x01, 0x02, 0xab}),
                 nullptr,
                 {kCanonPoll},
                 {{{"event", "canon_event_data"}, {"data_hex", "0102ab"}, {"size", 3}}}},
        PollCase{"canon_nothing_pending", sim::CameraSpec::canon(), answer(kCanonPoll, {}), nullptr, {kCanonPoll}, {}},
        PollCase{"sony_data",
                 sim::CameraSpec::sony(),
                 answer(kSonyPoll, {0xff, 0x00}),
                 nullptr,
                 {kSonyPoll},
                 {{{"event", "sony_prop_data"}, {"data_hex", "ff00"}, {"size", 2}}}},
        PollCase{"sony_without_response_code",
                 sim::CameraSpec::sony(),
                 withoutResponseCode(kSonyPoll, {0x05}),
                 nullptr,
                 {kSonyPoll},
                 {{{"event", "sony_prop_data"}, {"data_hex", "05"}, {"size", 1}}}},
        PollCase{"canon_without_response_code",
                 sim::CameraSpec::canon(),
                 withoutResponseCode(kCanonPoll, {0x05}),
                 nullptr,
                 {kCanonPoll, kCanonEventMode, kCanonRemoteMode},
                 {pollError("0x80070490", "0x00000000"), kClosed}},
        // An idle EOS body's answer: protocol 1 passes on whatever data comes.
        PollCase{"canon_terminator_alone",
                 sim::CameraSpec::canon(),
                 answer(kCanonPoll, {8, 0, 0, 0, 0, 0, 0, 0}),
                 nullptr,
                 {kCanonPoll},
                 {{{"event", "canon_event_data"}, {"data_hex", "0800000000000000"}, {"size", 8}}}},
        PollCase{"canon_refused",
                 sim::CameraSpec::canon(),
                 refusal(kCanonPoll, 0x2002),
                 nullptr,
                 {kCanonPoll, kCanonEventMode, kCanonRemoteMode},
                 {pollError("0x00000000", "0x00002002"), kClosed}},
        // Busy for a moment: no line, the session stays.
        PollCase{"canon_busy", sim::CameraSpec::canon(), refusal(kCanonPoll, 0x2019), nullptr, {kCanonPoll}, {}},
        PollCase{
            "canon_object_not_ready", sim::CameraSpec::canon(), refusal(kCanonPoll, 0xA102), nullptr, {kCanonPoll}, {}},
        PollCase{"sony_busy", sim::CameraSpec::sony(), refusal(kSonyPoll, 0x2019), nullptr, {kSonyPoll}, {}},
        PollCase{"sony_refused",
                 sim::CameraSpec::sony(),
                 refusal(kSonyPoll, 0x2002),
                 nullptr,
                 {kSonyPoll, kSonyPriority},
                 {pollError("0x00000000", "0x00002002"), kClosed}},
        // ObjectNotReady is Canon's busy answer, not Sony's.
        PollCase{"sony_a102_is_a_failure",
                 sim::CameraSpec::sony(),
                 refusal(kSonyPoll, 0xA102),
                 nullptr,
                 {kSonyPoll, kSonyPriority},
                 {pollError("0x00000000", "0x0000a102"), kClosed}},
        PollCase{"transport_failure",
                 sim::CameraSpec::canon(),
                 std::nullopt,
                 "IPortableDevice::SendCommand",
                 {kCanonEventMode, kCanonRemoteMode},
                 {pollError("0x8007001f", "0x00000000"), kClosed}},
        PollCase{"nikon_is_not_polled", sim::CameraSpec::nikon(), std::nullopt, nullptr, {}, {}},
        PollCase{"other_maker_is_not_polled", sim::CameraSpec::generic(), std::nullopt, nullptr, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
TEST_F(BridgeTest, AFailedPollEndsTheSessionAndNothingPollsOrReopensItAgain) {
    const std::wstring deviceId = sim::CameraSpec::canon().deviceId;
    const std::string canon = attach(sim::CameraSpec::canon());
    connect(canon);
    capture_.clear();
    sim::world().clearTrace();
    sim::world().script(deviceId, refusal(kCanonPoll, 0x2002));

    for (int cycle = 0; cycle < 3; ++cycle) {
        refresh();
        pollAll();
    }

    const auto seen = eventsAndCameras();
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"error", canon}, {"session_closed", canon}}));
    // Closing sets the event and remote modes back to 0.
    EXPECT_EQ(story(deviceId), (std::vector<std::string>{"0x9116", "Unadvise", "0x9115", "0x9114", "Close"}));

    // The host connects it again: setup, session, polls as before.
    capture_.clear();
    connect(canon);
    EXPECT_EQ(capture_.events("session_opened").size(), 1u);
}

TEST_F(BridgeTest, OnePollFailingDoesNotStopThePollsAfterIt) {
    const sim::CameraSpec canon = sim::CameraSpec::canon();
    const sim::CameraSpec sony = sim::CameraSpec::sony();
    connect(attach(canon));
    connect(attach(sony));
    sim::world().clearTrace();
    sim::world().script(canon.deviceId, refusal(kCanonPoll, 0x2002));

    pollAll();
    EXPECT_EQ(opcodes(sony.deviceId), (std::vector<std::uint32_t>{kSonyPoll}));
}

// A camera busy for a moment (writing its card) answers a poll with DeviceBusy and no data:
// no line, the session stays, and the next cycle's poll brings what was waiting.
TEST_F(BridgeTest, ABusyPollIsPolledAgainByTheNextCycle) {
    const sim::CameraSpec canon = sim::CameraSpec::canon();
    const sim::CameraSpec sony = sim::CameraSpec::sony();
    const std::string canonId = attach(canon);
    const std::string sonyId = attach(sony);
    connect(canonId);
    connect(sonyId);
    capture_.clear();
    sim::world().clearTrace();
    sim::world().answerOperation(canon.deviceId, kCanonPoll, 0x2019, 1);
    sim::world().answerOperation(sony.deviceId, kSonyPoll, 0x2019, 1);

    pollAll();
    EXPECT_TRUE(capture_.lines().empty()) << json(capture_.lines()).dump();
    EXPECT_TRUE(record(canonId)->device);
    EXPECT_TRUE(record(sonyId)->device);
    // The Canon's property values, kept by the camera through its busy answer.
    pollAll();
    EXPECT_EQ(eventsAndCameras(), (std::vector<std::pair<std::string, std::string>>{{"canon_event_data", canonId},
                                                                                    {"sony_prop_data", sonyId}}));
    EXPECT_EQ(opcodes(canon.deviceId), (std::vector<std::uint32_t>{kCanonPoll, kCanonPoll}));
}

// A device id holding both vendor ids gets the driver of both makers; it is polled as a
// Canon camera only.
TEST_F(BridgeTest, ACameraOfBothMakersIsPolledAsCanon) {
    const std::wstring deviceId = sim::world().plug(sim::CameraSpec::canon());
    camera::Camera both;
    both.id = utf8(deviceId);
    both.driver = drivers::driverFor("usb#vid_054c#vid_04a9#both");
    both.wantConnected = true;
    IPortableDevice* device = openDevice(deviceId);
    device->AddRef();
    both.device = wpd::ComPtr<IPortableDevice>::adopt(device);
    sim::world().script(deviceId, answer(kCanonPoll, {0x42}));

    discovery::pollCamera(both);
    EXPECT_EQ(opcodes(deviceId), (std::vector<std::uint32_t>{kCanonPoll}));
    EXPECT_EQ(
        capture_.lines(),
        std::vector<json>({{{"event", "canon_event_data"}, {"camera_id", both.id}, {"data_hex", "42"}, {"size", 1}}}));
    session::closeSession(both);
}

}  // namespace
