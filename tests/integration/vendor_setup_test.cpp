// Remote-mode setup when a Canon or Sony session opens: the operations each camera gets,
// the message lines, and a refusal at any step ending the connection.
#include <string>
#include <utility>
#include <vector>

#include "integration/bridge_fixture.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace vendor_setup {

using nlohmann::json;
using testing_support::BridgeTest;

// One PTP operation as the camera received it. Equality covers all three fields, so a wrong
// parameter or written byte fails a case just as a wrong opcode does. The data defaults to empty,
// which lets operations that write nothing be listed as opcode and parameters alone.
struct Op {
    std::uint32_t opcode;
    std::vector<std::uint32_t> params;
    std::vector<std::uint8_t> data = {};  // what the host wrote
    bool operator==(const Op&) const = default;
};

// Lets a failed comparison show operations readably: kPriority prints as "0x9205(d25a,) 1".
std::ostream& operator<<(std::ostream& out, const Op& op) {
    out << std::hex << "0x" << op.opcode << "(";
    for (std::uint32_t p : op.params) out << p << ",";
    out << ")";
    // Without the cast a byte would be printed as a character, not as a number.
    for (std::uint8_t b : op.data) out << " " << static_cast<unsigned>(b);
    // The stream belongs to the caller, so its number base goes back to decimal.
    return out << std::dec;
}

// One connection attempt: how the camera is made to answer, and what the host and the camera must
// then have seen.
struct SetupCase {
    const char* name;
    sim::CameraSpec spec;
    // Queued in this order; a step that should be answered normally ahead of a scripted one with
    // the same opcode needs an asUsual entry.
    std::vector<sim::ReplyScript> replies;
    bool omitHandshakeResponseCodes;
    const char* fault;  // failed at its first call after the camera was announced
    std::vector<std::pair<std::string, std::string>> messages;  // text, level
    bool opened;
    // Lists the operations that reached the camera, so a step stopped in the transport is left
    // out.
    std::vector<Op> sent;
};

// Test names show the case, not its bytes.
void PrintTo(const SetupCase& c, std::ostream* out) { *out << c.name; }

// A reply that reaches the host with the given response code: the transport succeeds
// (WPD=0x00000000) and the refusal shows in the PTP half of the message line.
sim::ReplyScript reply(std::uint16_t opcode, std::uint32_t rc) {
    sim::ReplyScript r;
    r.opcode = opcode;
    r.responseCode = rc;
    return r;
}

// Answered by the camera as it would without a script (keeps later scripts in order).
sim::ReplyScript asUsual(std::uint16_t opcode) {
    sim::ReplyScript r;
    r.opcode = opcode;
    return r;
}

// The command itself goes through but its result holds no response code. For the Canon's 0x9114
// the host then reports WPD=0x80070490 (element not found) with PTP=0x00000000, and the session
// does not open.
sim::ReplyScript noResponseCode(std::uint16_t opcode) {
    sim::ReplyScript r;
    r.opcode = opcode;
    r.omitResponseCode = true;
    return r;
}

// Remote mode comes before event mode, so a refusal here means 0x9115 is never sent.
const Op kRemoteMode{0x9114, {1}};
const Op kEventMode{0x9115, {1}};
// 0x9201 is sent three times, with 1, 2 and 3 as its first parameter, and 0x9202 stands between
// the second and third. The failure cases pick their expected steps by index, so the order here
// matters.
const std::vector<Op> kHandshake{{0x9201, {1, 0, 0}}, {0x9201, {2, 0, 0}}, {0x9202, {300}}, {0x9201, {3, 0, 0}}};
// After the handshake: the application takes priority, PriorityMode (0xD25A) = 1 as one byte.
const Op kPriority{0x9205, {0xD25A}, {1}};

// Takes the list by value, so appending leaves the shared kHandshake as it is.
std::vector<Op> then(std::vector<Op> ops, const Op& op) {
    ops.push_back(op);
    return ops;
}

// Fails the command with 0x8007001f at its start, before the camera gets the operation. It
// therefore leaves no entry in the camera's log, unlike a refusal made by reply().
sim::ReplyScript refusedBeforeTheCamera(std::uint16_t opcode) {
    sim::ReplyScript r;
    r.opcode = opcode;
    r.refuseHr = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    r.refuseCommand = sim::kRefuseStart;
    return r;
}

class VendorSetup : public BridgeTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(VendorSetup, ReportsEachStepAndOpensOnlyWhenAllSucceeded) {
    const SetupCase& c = GetParam();
    const std::string id = attach(c.spec);
    // Drops the lines attach() caused, since the comparison below is over everything captured.
    capture_.clear();
    for (const auto& r : c.replies) sim::world().script(c.spec.deviceId, r);
    sim::DeviceSettings settings;
    // With this set the Sony case still expects PTP=0x00002001 and an open session: a missing code
    // in the handshake counts as success, whereas the Canon setup treats it as a failure.
    settings.omitHandshakeResponseCode = c.omitHandshakeResponseCodes;
    sim::world().setDeviceSettings(c.spec.deviceId, settings);
    // Injected after attach(), so that the first call counted is one made by connect().
    if (c.fault != nullptr) sim::world().injectFault(c.fault, 1, HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));

    connect(id);

    // The expected output is the message lines in order, then exactly one closing line:
    // session_opened or the error.
    std::vector<json> expected;
    for (const auto& [text, level] : c.messages) {
        expected.push_back({{"event", "message"}, {"camera_id", id}, {"text", text}, {"level", level}});
    }
    if (c.opened) {
        expected.push_back({{"event", "session_opened"}, {"camera_id", id}});
    } else {
        // The error line is the same whichever step failed, with the general 0x80004005. The
        // step's own codes appear in the message line before it.
        expected.push_back({{"event", "error"},
                            {"camera_id", id},
                            {"message", "WPD session or event subscription failed"},
                            {"hresult", "0x80004005"},
                            {"recoverable", false}});
    }
    EXPECT_EQ(capture_.lines(), expected);

    std::vector<Op> sent;
    for (const auto& op : sim::world().ptpLog(c.spec.deviceId)) sent.push_back({op.opcode, op.params, op.dataOut});
    EXPECT_EQ(sent, c.sent);
    // The camera's record holds a device exactly when the session opened.
    EXPECT_EQ(static_cast<bool>(record(id)->device), c.opened);
    if (!c.opened) {
        // A failed setup must still close the device it had opened, as the last thing done to it.
        EXPECT_EQ(story(c.spec.deviceId).back(), "Close");
    }
}

// In sony_fails_at_step_2, asUsual takes the first 0x9201 and the 0x2002 reply meets the second,
// so two operations are logged. In sony_transport_failure_at_step_3 the 0x9202 never arrives: the
// line pairs WPD=0x8007001f with the 0x2001 left from step 2. Case names become test names, so
// they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Makers, VendorSetup,
    ::testing::Values(SetupCase{"canon",
                                sim::CameraSpec::canon(),
                                {},
                                false,
                                nullptr,
                                {{"SetRemoteMode(1) WPD=0x00000000 PTP=0x00002001", "info"},
                                 {"SetEventMode(1) WPD=0x00000000 PTP=0x00002001", "info"}},
                                true,
                                {kRemoteMode, kEventMode}},
                      SetupCase{"canon_refuses_remote_mode",
                                sim::CameraSpec::canon(),
                                {reply(0x9114, 0x2019)},
                                false,
                                nullptr,
                                {{"SetRemoteMode(1) WPD=0x00000000 PTP=0x00002019", "error"}},
                                false,
                                {kRemoteMode}},
                      SetupCase{"canon_without_response_code",
                                sim::CameraSpec::canon(),
                                {noResponseCode(0x9114)},
                                false,
                                nullptr,
                                {{"SetRemoteMode(1) WPD=0x80070490 PTP=0x00000000", "error"}},
                                false,
                                {kRemoteMode}},
                      SetupCase{"canon_refuses_event_mode",
                                sim::CameraSpec::canon(),
                                {reply(0x9115, 0x2005)},
                                false,
                                nullptr,
                                {{"SetRemoteMode(1) WPD=0x00000000 PTP=0x00002001", "info"},
                                 {"SetEventMode(1) WPD=0x00000000 PTP=0x00002005", "error"}},
                                false,
                                {kRemoteMode, kEventMode}},
                      SetupCase{"sony",
                                sim::CameraSpec::sony(),
                                {},
                                false,
                                nullptr,
                                {{"Sony PC Remote handshake WPD=0x00000000 PTP=0x00002001", "info"}},
                                true,
                                then(kHandshake, kPriority)},
                      SetupCase{"sony_driver_without_response_codes",
                                sim::CameraSpec::sony(),
                                {},
                                true,
                                nullptr,
                                {{"Sony PC Remote handshake WPD=0x00000000 PTP=0x00002001", "info"}},
                                true,
                                then(kHandshake, kPriority)},
                      // A body without priority to give still serves the rest: the session opens.
                      SetupCase{"sony_refuses_priority",
                                sim::CameraSpec::sony(),
                                {reply(0x9205, 0x200A)},
                                false,
                                nullptr,
                                {{"Sony PC Remote handshake WPD=0x00000000 PTP=0x00002001", "info"}},
                                true,
                                then(kHandshake, kPriority)},
                      SetupCase{"sony_fails_at_step_2",
                                sim::CameraSpec::sony(),
                                {asUsual(0x9201), reply(0x9201, 0x2002)},
                                false,
                                nullptr,
                                {{"Sony PC Remote handshake WPD=0x00000000 PTP=0x00002002", "error"}},
                                false,
                                {kHandshake[0], kHandshake[1]}},
                      SetupCase{"sony_transport_failure_at_step_1",
                                sim::CameraSpec::sony(),
                                {},
                                false,
                                "IPortableDevice::SendCommand",
                                {{"Sony PC Remote handshake WPD=0x8007001f PTP=0x00000000", "error"}},
                                false,
                                {}},
                      // The line shows the last response code the camera gave.
                      SetupCase{"sony_transport_failure_at_step_3",
                                sim::CameraSpec::sony(),
                                {refusedBeforeTheCamera(0x9202)},
                                false,
                                nullptr,
                                {{"Sony PC Remote handshake WPD=0x8007001f PTP=0x00002001", "error"}},
                                false,
                                {kHandshake[0], kHandshake[1]}},
                      SetupCase{"nikon_gets_no_setup", sim::CameraSpec::nikon(), {}, false, nullptr, {}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The host still wants the camera: every later pass tries the whole setup again.
TEST_F(BridgeTest, AFailedSetupIsTriedAgainByEveryPass) {
    const sim::CameraSpec canon = sim::CameraSpec::canon();
    const std::string id = attach(canon);
    // One refusal for connect() and one for each of the two passes in the loop; the fourth attempt
    // finds no script left.
    for (int i = 0; i < 3; ++i) sim::world().script(canon.deviceId, reply(0x9114, 0x2019));
    capture_.clear();
    connect(id);
    const auto firstTry = capture_.lines();
    // The SetRemoteMode message and the error line. Without this check, three silent attempts
    // would also compare equal.
    ASSERT_EQ(firstTry.size(), 2u);
    for (int pass = 0; pass < 2; ++pass) {
        // Cleared in each pass, so the comparison sees the lines of one attempt.
        capture_.clear();
        refresh();
        EXPECT_EQ(capture_.lines(), firstTry);
    }
    capture_.clear();
    refresh();  // the camera accepts now
    EXPECT_EQ(capture_.events("session_opened").size(), 1u);
}

}  // namespace vendor_setup
}  // namespace
