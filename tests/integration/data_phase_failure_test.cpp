// Every data phase of every operation the makers' drivers run, failed at each of its chunks:
// the READ_DATA or WRITE_DATA command failing, or the driver refusing it. The operation
// reports its failure, the transfer is ended all the same (END_DATA_TRANSFER follows the
// failed chunk at once), and the next operation on that camera works: a camera left in the
// middle of a transaction would answer it with DeviceBusy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sim/world.h>

#include "support/in_process_bridge.h"
#include "support/line_capture.h"
#include "support/sim_fixture.h"
#include "support/values.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace data_phase_failure {

using namespace testing_support;
using nlohmann::json;

constexpr std::uint32_t kReadData = 15;
constexpr std::uint32_t kWriteData = 16;
constexpr std::uint32_t kEnd = 17;

enum Camera { kCanon, kSony };

struct World {
    std::vector<std::wstring> ids;  // Canon, Sony
    std::filesystem::path dir;
    InProcessBridge* bridge = nullptr;
    const std::wstring& id(Camera c) const { return ids[static_cast<std::size_t>(c)]; }
    void connect(Camera c) {
        if (!bridge->connected(id(c))) bridge->send(command("connect", id(c)));
    }
};

using Step = std::function<void(World&)>;

struct PhaseCase {
    const char* name;
    Camera camera;
    std::uint16_t opcode;
    int asUsualBefore;      // operations of the opcode before the one that fails
    std::uint32_t optimal;  // the camera's chunk size, so that the phase takes a few chunks
    Step prepare;           // brings the camera to where the operation can run (again)
    Step run;
    std::string success;  // the event of the operation's success line
};

void PrintTo(const PhaseCase& c, std::ostream* out) { *out << c.name; }

Step send(Camera c, const char* name, const json& fields = json::object()) {
    return [c, name, fields](World& w) {
        json line = command(name, w.id(c));
        line.update(fields);
        w.bridge->send(line);
    };
}
Step connected(Camera c) {
    return [c](World& w) { w.connect(c); };
}
Step pollOf(Camera c) {
    return [c](World& w) { w.bridge->poll(w.id(c)); };
}
Step sonyShot() {
    return [](World& w) {
        w.connect(kSony);
        takeSonyShot(w.bridge->record(w.id(kSony))->device.get());
    };
}
Step download(Camera c, std::string item) {
    return [c, item](World& w) {
        send(c, "download", {{"item_id", item}, {"path", (w.dir / "shot.jpg").string()}})(w);
    };
}

constexpr std::uint32_t kCanonPicture = 0x700;

const PhaseCase kCases[] = {
    // The first poll after the event mode is set brings the camera's property values.
    {"CanonPoll", kCanon, 0x9116, 0, 24, connected(kCanon), pollOf(kCanon), "canon_event_data"},
    {"CanonDownload", kCanon, 0x1009, 0, 100, connected(kCanon), download(kCanon, "0x700"), "download_finished"},
    {"SonyHandshake", kSony, 0x9202, 0, 16, {}, send(kSony, "connect"), "session_opened"},
    {"SonyPoll", kSony, 0x9209, 0, 48, connected(kSony), pollOf(kSony), "sony_prop_data"},
    {"SonyDescribeShot", kSony, 0x1008, 0, 24, sonyShot(), send(kSony, "sony_describe"), "sony_object_info"},
    {"SonyDownloadShot", kSony, 0x1009, 0, 512, sonyShot(), download(kSony, "0xFFFFC001"), "download_finished"},
    // The shutter's controls write two bytes each; the second control fails.
    {"SonyShutter", kSony, 0x9207, 1, 65536, connected(kSony), send(kSony, "trigger"), "message"},
};

enum class Fault { CommandFails, DriverRefuses };

class DataPhaseFailure : public SimTest, public ::testing::WithParamInterface<PhaseCase> {
protected:
    // A fresh default world with the camera's chunk size and a small picture on the Canon.
    World freshWorld(const PhaseCase& c) {
        sim::world().installDefault();
        World w{sim::world().deviceIds(), dir_};
        w.ids.resize(2);
        sim::DeviceSettings settings = sim::world().deviceSettings(w.id(c.camera));
        settings.ptpOptimalSize = c.optimal;
        sim::world().setDeviceSettings(w.id(c.camera), settings);
        sim::SimObject picture;
        picture.handle = kCanonPicture;
        picture.name = picture.originalFileName = L"IMG_0700.JPG";
        picture.data = sim::bytesData(pattern(300));
        sim::world().addObject(w.id(kCanon), picture);
        return w;
    }

    // The SendCommand entries of the operation's data phase: the command ids from the start
    // (13 or 14) of its `asUsualBefore`+1-th run to its end (17).
    std::vector<std::uint32_t> operationCommands(const PhaseCase& c, const World& w) const {
        const auto trace = sim::world().trace(w.id(c.camera));
        std::vector<std::uint32_t> out;
        int starts = 0;
        for (const auto& e : trace) {
            if (e.call != "SendCommand") continue;
            if (out.empty()) {
                if ((e.commandId == 13 || e.commandId == 14) && e.opcode == c.opcode && starts++ == c.asUsualBefore) {
                    out.push_back(e.commandId);
                }
                continue;
            }
            out.push_back(e.commandId);
            if (e.commandId == kEnd) break;
        }
        return out;
    }

    static bool hasSuccess(const PhaseCase& c, const std::vector<json>& lines) {
        return std::any_of(lines.begin(), lines.end(), [&](const json& line) {
            if (line.value("event", "") != c.success) return false;
            return c.success != "message" || line.value("text", "") == "Sony remote shutter released";
        });
    }

    ScratchDir dir_{"brindle-data-phase"};
};

TEST_P(DataPhaseFailure, AtEveryChunkEndsTheTransferAndLeavesTheCameraReady) {
    const PhaseCase& c = GetParam();

    // The clean run: how many chunk commands the operation's data phase takes.
    int chunks = 0;
    {
        World w = freshWorld(c);
        LineCapture capture;
        InProcessBridge bridge;
        w.bridge = &bridge;
        bridge.refresh();
        if (c.prepare) c.prepare(w);
        sim::world().clearTrace();
        c.run(w);
        ASSERT_TRUE(hasSuccess(c, capture.lines())) << json(capture.lines()).dump();
        const auto commands = operationCommands(c, w);
        chunks = static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                                [](std::uint32_t id) { return id == kReadData || id == kWriteData; }));
        ASSERT_GE(chunks, c.opcode == 0x9207 ? 1 : 2) << "the phase should take a few chunks";
        ASSERT_LE(chunks, 40);  // the Canon's first poll brings every property and allowed list
    }

    for (const Fault fault : {Fault::CommandFails, Fault::DriverRefuses}) {
        for (int n = 1; n <= chunks; ++n) {
            SCOPED_TRACE(std::string(fault == Fault::CommandFails ? "chunk command fails" : "driver refuses chunk") +
                         " at chunk " + std::to_string(n));
            World w = freshWorld(c);
            LineCapture capture;
            InProcessBridge bridge;
            w.bridge = &bridge;
            bridge.refresh();
            if (c.prepare) c.prepare(w);
            sim::world().clearTrace();

            sim::ReplyScript asUsual;
            asUsual.opcode = c.opcode;
            for (int i = 0; i < c.asUsualBefore; ++i) sim::world().script(w.id(c.camera), asUsual);
            sim::ReplyScript failing = asUsual;
            if (fault == Fault::CommandFails) {
                failing.failChunk = n;
                failing.failChunkHr = E_ABORT;
            } else {
                failing.refuseHr = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
                failing.refuseCommand = n;
            }
            sim::world().script(w.id(c.camera), failing);
            capture.clear();
            c.run(w);
            sim::world().drainEvents();
            EXPECT_FALSE(hasSuccess(c, capture.lines())) << json(capture.lines()).dump();

            // The failed chunk command is followed by the end at once.
            const auto commands = operationCommands(c, w);
            ASSERT_EQ(commands.size(), static_cast<std::size_t>(n) + 2) << "the transfer was not ended at once";
            EXPECT_EQ(commands.back(), kEnd);

            // The camera is ready: the operation works again (on a session opened again where
            // the failure closed it).
            capture.clear();
            if (c.prepare) c.prepare(w);
            c.run(w);
            sim::world().drainEvents();
            EXPECT_TRUE(hasSuccess(c, capture.lines()))
                << "the camera no longer serves: " << json(capture.lines()).dump();
            if (HasFatalFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, DataPhaseFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PhaseCase>& info) { return info.param.name; });

}  // namespace data_phase_failure
}  // namespace
