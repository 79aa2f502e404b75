// A driver that refuses a PTP operation answers SendCommand with S_OK and puts its failure in
// the results' WPD_PROPERTY_COMMON_HRESULT, without a response code. Every vendor step and
// every operation that reaches the executor reports that HRESULT where it reports a failed
// command, never success (which a missing response code mapped to OK would have given).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sim/world.h>

#include "support/in_process_bridge.h"
#include "support/line_capture.h"
#include "support/sim_fixture.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace driver_refusal {

using namespace testing_support;
using nlohmann::json;

constexpr HRESULT kRefused = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
const char* const kRefusedText = "0x8007001f";

enum Camera { kCanon, kSony, kNikon };

struct World {
    std::vector<std::wstring> ids;  // Canon, Sony, Nikon
    std::filesystem::path dir;
    InProcessBridge* bridge = nullptr;
    const std::wstring& id(Camera c) const { return ids[static_cast<std::size_t>(c)]; }
};

using Step = std::function<void(World&)>;

struct RefusalCase {
    const char* name;
    Camera camera;
    // Scripts for the operation's opcode, used in order by its next runs; the last refuses.
    std::uint16_t opcode;
    int asUsualBefore;   // runs of the opcode answered as usual first
    int refusedCommand;  // sim::kRefuseStart, the n-th chunk command, or sim::kRefuseEnd
    Step prepare;        // brings the camera to where the operation can run
    Step run;
    json failure;  // members of the line that must come
    json success;  // members of a line that must not
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

bool hasLine(const std::vector<json>& lines, const json& members) {
    return std::any_of(lines.begin(), lines.end(), [&](const json& line) {
        for (const auto& [key, value] : members.items()) {
            if (!line.contains(key) || line[key] != value) return false;
        }
        return true;
    });
}

Step connected(Camera c) {
    return [c](World& w) { w.bridge->send(command("connect", w.id(c))); };
}
Step send(Camera c, const char* name) {
    return [c, name](World& w) { w.bridge->send(command(name, w.id(c))); };
}
Step poll(Camera c) {
    return [c](World& w) { w.bridge->poll(w.id(c)); };
}
Step sonyShot() {
    return [](World& w) {
        w.bridge->send(command("connect", w.id(kSony)));
        takeSonyShot(w.bridge->record(w.id(kSony))->device.get());
    };
}
Step download(Camera c, bool sonyShot) {
    return [c, sonyShot](World& w) {
        json line = command("download", w.id(c));
        line["item_id"] = sonyShot ? "0xFFFFC001" : std::to_string(sim::world().objects(w.id(c)).back().handle);
        line["path"] = (w.dir / "shot.jpg").string();
        w.bridge->send(line);
    };
}
Step deleteLast(Camera c) {
    return [c](World& w) {
        json line = command("delete", w.id(c));
        line["item_id"] = std::to_string(sim::world().objects(w.id(c)).back().handle);
        w.bridge->send(line);
    };
}

json message(const std::string& text) { return {{"event", "message"}, {"text", text}}; }
json failed(const char* event, const char* text) {
    return {{"event", event}, {"message", text}, {"hresult", kRefusedText}};
}

const RefusalCase kCases[] = {
    {"CanonSetupRemoteMode",
     kCanon,
     0x9114,
     0,
     sim::kRefuseStart,
     {},
     connected(kCanon),
     message("SetRemoteMode(1) WPD=0x8007001f PTP=0x00000000"),
     {{"event", "session_opened"}}},
    {"CanonSetupEventMode",
     kCanon,
     0x9115,
     0,
     sim::kRefuseStart,
     {},
     connected(kCanon),
     message("SetEventMode(1) WPD=0x8007001f PTP=0x00000000"),
     {{"event", "session_opened"}}},
    // The handshake maps a missing response code to OK: a refusal must not pass for one.
    {"SonyHandshakeFirstStep",
     kSony,
     0x9201,
     0,
     sim::kRefuseStart,
     {},
     connected(kSony),
     message("Sony PC Remote handshake WPD=0x8007001f PTP=0x00000000"),
     {{"event", "session_opened"}}},
    {"SonyHandshakeLastStep",
     kSony,
     0x9201,
     2,
     sim::kRefuseStart,
     {},
     connected(kSony),
     message("Sony PC Remote handshake WPD=0x8007001f PTP=0x00002001"),
     {{"event", "session_opened"}}},
    {"SonyHandshakeDataStepEnd",
     kSony,
     0x9202,
     0,
     sim::kRefuseEnd,
     {},
     connected(kSony),
     message("Sony PC Remote handshake WPD=0x8007001f PTP=0x00002001"),
     {{"event", "session_opened"}}},
    {"CanonPoll",
     kCanon,
     0x9116,
     0,
     sim::kRefuseStart,
     connected(kCanon),
     poll(kCanon),
     failed("error", "Camera event polling failed"),
     {{"event", "canon_event_data"}}},
    {"SonyPollEnd",
     kSony,
     0x9209,
     0,
     sim::kRefuseEnd,
     connected(kSony),
     poll(kSony),
     failed("error", "Camera event polling failed"),
     {{"event", "sony_prop_data"}}},
    {"CanonShutterPress", kCanon, 0x9128, 0, sim::kRefuseStart, connected(kCanon), send(kCanon, "trigger"),
     failed("error", "Canon remote shutter failed"), message("Canon remote shutter released")},
    {"CanonShutterRelease", kCanon, 0x9129, 0, sim::kRefuseStart, connected(kCanon), send(kCanon, "trigger"),
     failed("error", "Canon remote shutter failed"), message("Canon remote shutter released")},
    {"StandardShutter", kNikon, 0x100E, 0, sim::kRefuseStart, connected(kNikon), send(kNikon, "trigger"),
     failed("error", "Standard PTP shutter failed"), message("Standard PTP shutter released")},
    // The control writes always map a missing response code to OK.
    {"SonyShutterWriteChunk", kSony, 0x9207, 0, 1, connected(kSony), send(kSony, "trigger"),
     failed("error", "Sony shutter failed at AutoFocus down"), message("Sony remote shutter released")},
    {"SonyShutterWriteEnd", kSony, 0x9207, 1, sim::kRefuseEnd, connected(kSony), send(kSony, "trigger"),
     failed("error", "Sony shutter failed at Capture down"), message("Sony remote shutter released")},
    {"SonyDescribe",
     kSony,
     0x1008,
     0,
     sim::kRefuseStart,
     sonyShot(),
     send(kSony, "sony_describe"),
     failed("download_failed", "Sony GetObjectInfo failed"),
     {{"event", "sony_object_info"}}},
    {"CanonDownloadChunk",
     kCanon,
     0x1009,
     0,
     1,
     connected(kCanon),
     download(kCanon, false),
     failed("download_failed", "Canon GetObject failed"),
     {{"event", "download_finished"}}},
    {"SonyDownloadEnd",
     kSony,
     0x1009,
     0,
     sim::kRefuseEnd,
     sonyShot(),
     download(kSony, true),
     failed("download_failed", "Canon GetObject failed"),
     {{"event", "download_finished"}}},
    {"CanonDelete",
     kCanon,
     0x100B,
     0,
     sim::kRefuseStart,
     connected(kCanon),
     deleteLast(kCanon),
     failed("delete_failed", "Canon DeleteObject failed"),
     {{"event", "delete_finished"}}},
};

class DriverRefusal : public SimTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    ScratchDir dir_{"brindle-refusal"};
};

TEST_P(DriverRefusal, IsReportedWithTheDriversHresult) {
    const RefusalCase& c = GetParam();
    sim::world().installDefault();
    World w{sim::world().deviceIds(), dir_};
    LineCapture capture;
    InProcessBridge bridge;
    w.bridge = &bridge;
    bridge.refresh();
    if (c.prepare) c.prepare(w);
    sim::world().drainEvents();
    capture.clear();

    sim::ReplyScript asUsual;
    asUsual.opcode = c.opcode;
    for (int i = 0; i < c.asUsualBefore; ++i) sim::world().script(w.id(c.camera), asUsual);
    sim::ReplyScript refusal = asUsual;
    refusal.refuseHr = kRefused;
    refusal.refuseCommand = c.refusedCommand;
    sim::world().script(w.id(c.camera), refusal);
    c.run(w);
    sim::world().drainEvents();

    const auto lines = capture.lines();
    EXPECT_TRUE(hasLine(lines, c.failure)) << json(lines).dump();
    EXPECT_FALSE(hasLine(lines, c.success)) << json(lines).dump();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "shot.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Refusals, DriverRefusal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace driver_refusal
}  // namespace
