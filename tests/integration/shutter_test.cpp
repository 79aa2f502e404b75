// Shutter release on the virtual cameras: the operations each variant sends, its one line,
// where a refusal stops it, and the timing of the Sony sequence.
#include <chrono>
#include <string>
#include <vector>

#include "integration/bridge_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::BridgeTest;
using testing_support::refusal;
using Clock = std::chrono::steady_clock;

// All four steps of the Sony sequence use this one opcode, so they differ only in the property
// given as parameter and in the two data bytes.
constexpr std::uint16_t kSonyControl = 0x9207;

// What the tests compare of an operation. The response code and the time are left out, so equality
// tells what was sent and in which order, not how the camera answered. Expected values are
// brace-initialised, so the order of the members matters.
struct Op {
    std::uint32_t opcode;
    std::vector<std::uint32_t> params;
    std::vector<std::uint8_t> data;
    bool operator==(const Op&) const = default;
};

// Lives in the same namespace as Op so that GoogleTest finds it by argument-dependent lookup and
// prints a failed comparison as readable operations.
std::ostream& operator<<(std::ostream& out, const Op& op) {
    out << std::hex << "0x" << op.opcode << "(";
    for (std::uint32_t p : op.params) out << p << ",";
    out << ")[";
    // The braces turn the byte into an int; a plain uint8_t would be written as a character.
    for (std::uint8_t b : op.data) out << int{b} << " ";
    // Hex is sticky on a stream, so the base is put back for whatever is printed next.
    return out << "]" << std::dec;
}

// A reply that sets nothing but the opcode. It takes the first place in a queue of scripted
// replies, so that the script after it meets the second operation of that opcode.
sim::ReplyScript asUsual(std::uint16_t opcode) {
    sim::ReplyScript r;
    r.opcode = opcode;
    return r;
}

class Shutter : public BridgeTest {
protected:
    // Connects the camera and forgets what the setup sent.
    std::string connected(const sim::CameraSpec& spec) {
        std::string id = attach(spec);
        connect(id);
        // Must come before the clear, which drops the event. EXPECT is used because ASSERT cannot
        // return from a function that has a result.
        EXPECT_EQ(capture_.events("session_opened").size(), 1u);
        capture_.clear();
        sim::world().clearTrace();
        return id;
    }
    // The command names no camera, so a test connects exactly one before calling this.
    void trigger() {
        runCommands(R"({"command":"trigger"})"
                    "\n");
    }
    // The shutter's own lines (the platform may add object_added from its thread).
    std::vector<json> shutterLines() const {
        std::vector<json> out;
        for (const auto& line : capture_.lines()) {
            // Indexing a const json needs the key to exist, so this relies on every captured line
            // having an "event".
            if (line["event"] == "message" || line["event"] == "error") out.push_back(line);
        }
        return out;
    }
    // The log in the order of sending, reduced to Op. Tests that need the times read ptpLog
    // directly.
    std::vector<Op> sent(const std::wstring& deviceId) const {
        std::vector<Op> out;
        for (const auto& op : sim::world().ptpLog(deviceId)) out.push_back({op.opcode, op.params, op.dataOut});
        return out;
    }
};

// Lines are compared as whole objects, so an extra or missing field fails the test, while the
// order of the keys does not matter.
json released(const std::string& id, const char* text) {
    return {{"event", "message"}, {"camera_id", id}, {"text", text}, {"level", "info"}};
}

// Both codes are expected as strings of eight hex digits. A refusal by the camera has a zero
// hresult and the PTP code; a failed send has the HRESULT and whatever response code was held by
// then.
json failed(const std::string& id, const char* message, const char* hr, const char* rc) {
    return {{"event", "error"}, {"camera_id", id}, {"message", message}, {"hresult", hr}, {"ptp_response", rc}};
}

// ---------------------------------------------------------------------------------------
struct TriggerCase {
    const char* name;
    sim::CameraSpec spec;
    // Queued in this order before the trigger; an empty list leaves the camera to its usual
    // answers.
    std::vector<sim::ReplyScript> replies;
    // Makes the first SendCommand of the trigger fail.
    bool transportFails;
    const char* message;  // the line's text or message
    const char* hresult;  // null for the success line
    // Not read when hresult is null.
    const char* rc;
    // The operations that reached the camera: a refused one is among them, one whose send failed
    // is not.
    std::vector<Op> sent;
};

// Test names show the case, not its bytes.
void PrintTo(const TriggerCase& c, std::ostream* out) { *out << c.name; }

class TriggerVariants : public Shutter, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerVariants, WritesOneLineAndStopsAtTheFirstRefusal) {
    const TriggerCase& c = GetParam();
    const std::string id = connected(c.spec);
    // Replies and fault are set up only after connecting, so that they meet the trigger's
    // operations and not those of the session setup.
    for (const auto& r : c.replies) sim::world().script(c.spec.deviceId, r);
    // ERROR_GEN_FAILURE is 31, or 0x1F, which HRESULT_FROM_WIN32 turns into the 0x8007001f the
    // cases expect.
    if (c.transportFails)
        sim::world().injectFault("IPortableDevice::SendCommand", 1, HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));

    trigger();

    const json expected = c.hresult == nullptr ? released(id, c.message) : failed(id, c.message, c.hresult, c.rc);
    // Comparing with a list of one also fails when a second message or error line is written.
    EXPECT_EQ(shutterLines(), std::vector<json>({expected}));
    EXPECT_EQ(sent(c.spec.deviceId), c.sent);
}

const Op kReleaseOn{0x9128, {3, 0}, {}};
const Op kReleaseOff{0x9129, {3}, {}};
const Op kInitiateCapture{0x100E, {0, 0}, {}};

// The Sony success is not among these cases because its pauses are checked too, in a test of its
// own. The last argument names each test after its case, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cameras, TriggerVariants,
                         ::testing::Values(TriggerCase{"canon",
                                                       sim::CameraSpec::canon(),
                                                       {},
                                                       false,
                                                       "Canon remote shutter released",
                                                       nullptr,
                                                       nullptr,
                                                       {kReleaseOn, kReleaseOff}},
                                           TriggerCase{"canon_refuses_release_on",
                                                       sim::CameraSpec::canon(),
                                                       {refusal(0x9128, 0x2019)},
                                                       false,
                                                       "Canon remote shutter failed",
                                                       "0x00000000",
                                                       "0x00002019",
                                                       {kReleaseOn}},
                                           TriggerCase{"canon_refuses_release_off",
                                                       sim::CameraSpec::canon(),
                                                       {refusal(0x9129, 0x2002)},
                                                       false,
                                                       "Canon remote shutter failed",
                                                       "0x00000000",
                                                       "0x00002002",
                                                       {kReleaseOn, kReleaseOff}},
                                           TriggerCase{"canon_transport_failure",
                                                       sim::CameraSpec::canon(),
                                                       {},
                                                       true,
                                                       "Canon remote shutter failed",
                                                       "0x8007001f",
                                                       "0x00000000",
                                                       {}},
                                           TriggerCase{"nikon",
                                                       sim::CameraSpec::nikon(),
                                                       {},
                                                       false,
                                                       "Standard PTP shutter released",
                                                       nullptr,
                                                       nullptr,
                                                       {kInitiateCapture}},
                                           TriggerCase{"standard_rejected",
                                                       sim::CameraSpec::generic(),
                                                       {refusal(0x100E, 0x2019)},
                                                       false,
                                                       "Standard PTP shutter failed",
                                                       "0x00000000",
                                                       "0x00002019",
                                                       {kInitiateCapture}},
                                           TriggerCase{"standard_transport_failure",
                                                       sim::CameraSpec::nikon(),
                                                       {},
                                                       true,
                                                       "Standard PTP shutter failed",
                                                       "0x8007001f",
                                                       "0x00000000",
                                                       {}},
                                           TriggerCase{"sony_transport_failure",
                                                       sim::CameraSpec::sony(),
                                                       {},
                                                       true,
                                                       "Sony shutter failed at AutoFocus down",
                                                       "0x8007001f",
                                                       "0x00000000",
                                                       {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The failure line of the release pair shows the last response code the camera gave: a send
// that fails after release on was answered OK carries that OK.
TEST_F(Shutter, CanonTransportFailureAtReleaseOffCarriesTheCodeOfReleaseOn) {
    const sim::CameraSpec canon = sim::CameraSpec::canon();
    const std::string id = connected(canon);
    // The count is 2 because release on is the first send: it is answered 0x2001, and release off
    // then never reaches the camera's log.
    sim::world().injectFault("IPortableDevice::SendCommand", 2, HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));

    trigger();

    EXPECT_EQ(shutterLines(),
              std::vector<json>({failed(id, "Canon remote shutter failed", "0x8007001f", "0x00002001")}));
    EXPECT_EQ(sent(canon.deviceId), std::vector<Op>({kReleaseOn}));
}

// ---------------------------------------------------------------------------------------
TEST_F(Shutter, SonyFullSequence) {
    const sim::CameraSpec sony = sim::CameraSpec::sony();
    const std::string id = connected(sony);

    const auto start = Clock::now();
    trigger();
    const auto took = Clock::now() - start;

    EXPECT_EQ(shutterLines(), std::vector<json>({released(id, "Sony remote shutter released")}));
    // The buttons go down as autofocus then capture and come up in reverse. The data is a
    // little-endian 16-bit value: 02 00 is 2 for down, 01 00 is 1 for up.
    EXPECT_EQ(sent(sony.deviceId), (std::vector<Op>{{kSonyControl, {0xD2C1}, {0x02, 0x00}},
                                                    {kSonyControl, {0xD2C2}, {0x02, 0x00}},
                                                    {kSonyControl, {0xD2C2}, {0x01, 0x00}},
                                                    {kSonyControl, {0xD2C1}, {0x01, 0x00}}}));
    const auto log = sim::world().ptpLog(sony.deviceId);
    // ASSERT, since the lines below index up to log[3].
    ASSERT_EQ(log.size(), 4u);
    // The pauses have lower bounds only, so a slow machine cannot fail the test.
    EXPECT_GE(log[1].at - log[0].at, 500ms);
    EXPECT_GE(log[2].at - log[1].at, 400ms);
    EXPECT_GE(log[3].at - log[2].at, 200ms);
    // The sum of the three pauses, 500 + 400 + 200: the command runs through the whole sequence
    // before trigger() returns.
    EXPECT_GE(took, 1100ms);
}

TEST_F(Shutter, SonyRefusalAtCaptureDownLeavesTheUpStepsUnsent) {
    const sim::CameraSpec sony = sim::CameraSpec::sony();
    const std::string id = connected(sony);
    // Replies are used in order: autofocus down is answered as usual, capture down gets the
    // refusal.
    sim::world().script(sony.deviceId, asUsual(kSonyControl));
    sim::world().script(sony.deviceId, refusal(kSonyControl, 0x2019));

    trigger();

    EXPECT_EQ(shutterLines(),
              std::vector<json>({failed(id, "Sony shutter failed at Capture down", "0x00000000", "0x00002019")}));
    const auto log = sim::world().ptpLog(sony.deviceId);
    // The refused step is logged as well, so two entries mean that neither up step was sent.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].params, std::vector<std::uint32_t>{0xD2C2});
    EXPECT_GE(log[1].at - log[0].at, 500ms);
}

}  // namespace
