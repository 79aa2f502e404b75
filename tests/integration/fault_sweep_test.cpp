// Every platform call of every camera operation failed in turn, one occurrence at a time.
// For each failure the host must get the lines the catalogue gives for it (exactly one final
// line, of the failure form, or of the success form where the failing call's result is
// ignored by design), every line one JSON object; the bridge must go on serving; nothing
// may leak; and no partial file may stay where the behaviour says none does.
//
// Each operation's table is the list of platform calls it makes, in order, with what the
// host sees when that call fails. The clean run of the operation must make exactly the calls
// of its table, so a table that drifts from the code fails loudly instead of sweeping less.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sim/world.h>

#include "integration/sweep_calls.h"
#include "support/in_process_bridge.h"
#include "support/line_capture.h"
#include "support/sim_fixture.h"
#include "support/values.h"

namespace {

using namespace testing_support;
using namespace sweep;
using nlohmann::json;

// ---------------------------------------------------------------------------------------
// The operations.

struct Form {
    std::string event;
    std::string field;  // the member that tells this form apart, or empty
    std::string value;  // its value, or a prefix of it when prefix is set
    bool prefix = false;
    bool matches(const json& line) const {
        if (!line.is_object() || line.value("event", "") != event) return false;
        if (field.empty()) return true;
        const std::string v = line.value(field, "");
        return prefix ? v.rfind(value, 0) == 0 : v == value;
    }
};

enum Camera { kCanon, kSony, kNikon };

struct Sweep;

struct Operation {
    std::string name;
    Camera camera;
    Script script;
    Form success;  // the final line of a success (for polls: the data line, if any)
    Form failure;  // the final line of a failure; its message is checked apart
    std::string failureMessage;
    std::vector<std::string> otherEvents;   // further lines the operation may write
    std::function<void(Sweep&)> prepare{};  // brings the camera to where the operation can run
    std::function<void(Sweep&)> run{};
    // The operation repeats the same calls `steps` times with pauses in between, which makes
    // it slow: past its first step only the qualified SendCommand occurrences are swept.
    int steps = 1;
    // Retried with another operation of the camera when the operation itself is slow.
    std::function<void(Sweep&)> retry{};
};

void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

constexpr std::uint32_t kHandle = 0x500;
const char* const kHandleText = "0x500";
const char* const kObjectId = "sweep1";

// One sweep point's world and bridge.
struct Sweep {
    std::vector<std::wstring> ids;  // Canon, Sony, Nikon
    std::filesystem::path dir;
    std::vector<std::uint8_t> picture = sim::makeJpeg(7);
    std::vector<std::uint8_t> previous{'p', 'r', 'e', 'v'};
    std::unique_ptr<InProcessBridge> bridge;

    const std::wstring& id(Camera c) const { return ids[static_cast<std::size_t>(c)]; }
    std::filesystem::path wpdPath() const { return dir / "wpd" / "nikon.jpg"; }
    std::filesystem::path ptpPath() const { return dir / "ptp.jpg"; }

    void addPictures() {
        for (Camera c : {kCanon, kNikon}) {
            if (sim::world().findObject(id(c), kHandle)) continue;
            sim::SimObject object;
            object.handle = kHandle;
            object.objectId = sim::widen(kObjectId);
            object.name = object.originalFileName = L"SWEEP.JPG";
            object.data = sim::bytesData(picture);
            sim::world().addObject(id(c), std::move(object));
        }
    }

    void connect(Camera c) {
        if (!bridge->connected(id(c))) bridge->send(command("connect", id(c)));
        ASSERT_TRUE(bridge->connected(id(c)));
    }
    void send(Camera c, const char* name, const std::map<std::string, std::string>& fields = {}) {
        json line = command(name, id(c));
        for (auto& [key, value] : fields) line[key] = value;
        bridge->send(line);
    }
};

std::vector<Operation> operations() {
    const Form connected{"session_opened", "", ""};
    const Form connectFailed{"error", "message", "WPD session or event subscription failed"};
    auto connectOp = [&](const std::string& name, Camera c, const Script& setup) {
        Operation op{name,
                     c,
                     openDevice() + setup + advise(),
                     connected,
                     connectFailed,
                     "WPD session or event subscription failed",
                     {"message"}};
        op.prepare = [c](Sweep& s) {
            if (s.bridge->connected(s.id(c))) s.send(c, "disconnect");
        };
        op.run = [c](Sweep& s) { s.send(c, "connect"); };
        return op;
    };
    auto connectFirst = [](Camera c) { return [c](Sweep& s) { s.connect(c); }; };

    std::vector<Operation> ops;
    ops.push_back(connectOp("ConnectCanon", kCanon, canonSetup()));
    ops.push_back(connectOp("ConnectSony", kSony, sonySetup()));
    ops.push_back(connectOp("ConnectNikon", kNikon, {}));
    {
        // Closing ignores the results of Unadvise, of setting the modes back and of Close: it
        // always ends closed.
        Operation op{"DisconnectCanon",
                     kCanon,
                     Script{call("IPortableDevice::Unadvise", succeeds())} + canonTearDown() +
                         Script{call("IPortableDevice::Close", succeeds())},
                     {"session_closed", "", ""},
                     {"no failure line exists", "", ""},
                     "",
                     {}};
        op.prepare = connectFirst(kCanon);
        op.run = [](Sweep& s) {
            s.send(kCanon, "disconnect");
            EXPECT_FALSE(s.bridge->connected(s.id(kCanon)));
        };
        ops.push_back(op);
    }

    {
        Operation op{"TriggerCanon",
                     kCanon,
                     noData(2) + noData(1),
                     {"message", "text", "Canon remote shutter released"},
                     {"error", "message", "Canon remote shutter failed"},
                     "Canon remote shutter failed",
                     {}};
        op.prepare = connectFirst(kCanon);
        op.run = [](Sweep& s) { s.send(kCanon, "trigger"); };
        ops.push_back(op);
    }
    {
        Operation op{"TriggerNikon",
                     kNikon,
                     noData(2) + objectAddedEvent(),
                     {"message", "text", "Standard PTP shutter released"},
                     {"error", "message", "Standard PTP shutter failed"},
                     "Standard PTP shutter failed",
                     {}};
        op.prepare = connectFirst(kNikon);
        op.run = [](Sweep& s) { s.send(kNikon, "trigger"); };
        ops.push_back(op);
    }
    {
        Script steps;
        for (const char* label : {"Sony shutter failed at AutoFocus down", "Sony shutter failed at Capture down",
                                  "Sony shutter failed at Capture up", "Sony shutter failed at AutoFocus up"}) {
            steps += failingWithMessage(writeData(1), label);
        }
        Operation op{"TriggerSony",
                     kSony,
                     steps,
                     {"message", "text", "Sony remote shutter released"},
                     {"error", "message", "Sony shutter failed at ", true},
                     "",
                     {}};
        op.prepare = connectFirst(kSony);
        op.run = [](Sweep& s) { s.send(kSony, "trigger"); };
        op.steps = 4;
        op.retry = [](Sweep& s) {
            s.send(kSony, "describe", {{"item_id", sim::narrow(sim::world().objects(s.id(kSony)).back().objectId)}});
        };
        ops.push_back(op);
    }
    {
        // A shot leaves an ObjectAddedEx record waiting, so the poll has data to read.
        Operation op{"PollCanon",
                     kCanon,
                     readData(0, 1, succeeds()),
                     {"canon_event_data", "", ""},
                     {"error", "message", "Camera event polling failed"},
                     "Camera event polling failed",
                     {"session_closed"}};
        op.prepare = [](Sweep& s) {
            s.connect(kCanon);
            s.send(kCanon, "trigger");
        };
        op.run = [](Sweep& s) { s.bridge->poll(s.id(kCanon)); };
        ops.push_back(op);
    }
    {
        Operation op{"PollSony",
                     kSony,
                     readData(0, 1, succeeds()),
                     {"sony_prop_data", "", ""},
                     {"error", "message", "Camera event polling failed"},
                     "Camera event polling failed",
                     {"session_closed"}};
        op.prepare = connectFirst(kSony);
        op.run = [](Sweep& s) { s.bridge->poll(s.id(kSony)); };
        ops.push_back(op);
    }
    {
        Operation op{"Describe",
                     kNikon,
                     describeObject(),
                     {"object_info", "", ""},
                     {"download_failed", "", ""},
                     "Could not read WPD object metadata",
                     {}};
        op.prepare = connectFirst(kNikon);
        op.run = [](Sweep& s) { s.send(kNikon, "describe", {{"item_id", kObjectId}}); };
        ops.push_back(op);
    }
    {
        Operation op{"SonyDescribe",
                     kSony,
                     readData(1, 1, failsWith(S_OK)),
                     {"sony_object_info", "", ""},
                     {"download_failed", "", ""},
                     "Sony GetObjectInfo failed",
                     {}};
        op.prepare = [](Sweep& s) {
            s.connect(kSony);
            takeSonyShot(s.bridge->record(s.id(kSony))->device.get());
        };
        op.run = [](Sweep& s) { s.send(kSony, "sony_describe"); };
        ops.push_back(op);
    }
    {
        Operation op{"DownloadWpdNikon",
                     kNikon,
                     downloadWpd(),
                     {"download_finished", "", ""},
                     {"download_failed", "", ""},
                     "WPD object download failed",
                     {"download_progress"}};
        op.prepare = [](Sweep& s) {
            s.connect(kNikon);
            std::filesystem::remove_all(s.dir / "wpd");
        };
        op.run = [](Sweep& s) { s.send(kNikon, "download", {{"item_id", kObjectId}, {"path", s.wpdPath().string()}}); };
        ops.push_back(op);
    }
    {
        Operation op{"DownloadPtpCanon",
                     kCanon,
                     downloadPtp(),
                     {"download_finished", "", ""},
                     {"download_failed", "", ""},
                     "Canon GetObject failed",
                     {"download_progress"}};
        op.prepare = [](Sweep& s) {
            s.connect(kCanon);
            writeFile(s.ptpPath(), s.previous);
        };
        op.run = [](Sweep& s) {
            s.send(kCanon, "download", {{"item_id", kHandleText}, {"path", s.ptpPath().string()}});
        };
        ops.push_back(op);
    }
    {
        Operation op{"DownloadPtpSony",
                     kSony,
                     downloadPtp(),
                     {"download_finished", "", ""},
                     {"download_failed", "", ""},
                     "Canon GetObject failed",
                     {"download_progress"}};
        op.prepare = [](Sweep& s) {
            s.connect(kSony);
            takeSonyShot(s.bridge->record(s.id(kSony))->device.get());
            writeFile(s.ptpPath(), s.previous);
        };
        op.run = [](Sweep& s) {
            s.send(kSony, "download", {{"item_id", "0xFFFFC001"}, {"path", s.ptpPath().string()}});
        };
        ops.push_back(op);
    }
    {
        Operation op{"DeleteCanon",
                     kCanon,
                     noData(2),
                     {"delete_finished", "", ""},
                     {"delete_failed", "", ""},
                     "Canon DeleteObject failed",
                     {}};
        op.prepare = [](Sweep& s) {
            s.connect(kCanon);
            s.addPictures();
        };
        op.run = [](Sweep& s) { s.send(kCanon, "delete", {{"item_id", kHandleText}}); };
        ops.push_back(op);
    }
    {
        Operation op{"DeleteWpdNikon",    kNikon, deleteWpd(), {"delete_finished", "", ""}, {"delete_failed", "", ""},
                     "WPD Delete failed", {}};
        op.prepare = [](Sweep& s) {
            s.connect(kNikon);
            s.addPictures();
        };
        op.run = [](Sweep& s) { s.send(kNikon, "delete", {{"item_id", kObjectId}}); };
        ops.push_back(op);
    }
    return ops;
}

// ---------------------------------------------------------------------------------------

std::map<std::string, std::uint64_t> callCounts() {
    std::map<std::string, std::uint64_t> counts;
    for (const char* name : allCalls()) counts[name] = sim::world().callCount(name);
    return counts;
}

class FaultSweep : public SimTest, public ::testing::WithParamInterface<Operation> {
protected:
    // A fresh default world, with the sweep's pictures, and a bridge that has seen it.
    Sweep freshWorld() {
        sim::world().installDefault();
        Sweep s;
        s.ids = sim::world().deviceIds();
        s.dir = dir_;
        s.addPictures();
        return s;
    }

    void startBridge(Sweep& s) {
        s.bridge = std::make_unique<InProcessBridge>();
        s.bridge->refresh();
    }

    // The final lines of the operation among `lines`, checked against `expect`; returns
    // whether the operation failed.
    bool checkLines(const Operation& op, const std::vector<json>& lines, const Expect& expect) {
        std::vector<json> finals;
        for (const json& line : lines) {
            const std::string event = line.value("event", "");
            const bool known = op.success.matches(line) || op.failure.matches(line) || event == "object_added" ||
                               event == "wpd_event" ||
                               std::find(op.otherEvents.begin(), op.otherEvents.end(), event) != op.otherEvents.end();
            EXPECT_TRUE(known) << "unexpected line: " << line.dump();
            if (op.success.matches(line) || op.failure.matches(line)) finals.push_back(line);
        }
        const bool isPoll = op.name.rfind("Poll", 0) == 0;
        // A poll that succeeds with no data writes nothing.
        if (isPoll && finals.empty()) {
            EXPECT_NE(expect.result, Result::Fails) << "no failure line";
            return false;
        }
        EXPECT_EQ(finals.size(), 1u) << "final lines: " << json(finals).dump();
        if (finals.empty()) return false;
        const json& last = finals.back();
        const bool failed = op.failure.matches(last);
        if (expect.result == Result::Succeeds) {
            EXPECT_FALSE(failed) << last.dump();
        }
        if (expect.result == Result::Fails) {
            EXPECT_TRUE(failed) << last.dump();
        }
        if (failed && expect.result == Result::Fails) {
            const std::string message = expect.message ? expect.message : op.failureMessage;
            if (!message.empty()) {
                EXPECT_EQ(last.value("message", ""), message);
            }
            if (expect.hr) {
                EXPECT_EQ(last.value("hresult", ""), hex32(*expect.hr)) << last.dump();
            }
        }
        if (failed && isPoll) {
            EXPECT_EQ(last.value("recoverable", false), true);
            EXPECT_EQ(lines.back().value("event", ""), "session_closed") << "the failed poll closes the session";
        }
        if (failed && op.name.rfind("Connect", 0) == 0) {
            // A setup that failed says so in its last message line, at level error.
            std::size_t errors = 0;
            for (const json& line : lines) errors += line.value("level", "") == "error" ? 1 : 0;
            EXPECT_EQ(errors, last.value("hresult", "") == hex32(E_FAIL) ? 1u : 0u);
        }
        return failed;
    }

    void checkFiles(const Operation& op, Sweep& s, bool failed) {
        if (op.name == "DownloadWpdNikon") {
            if (failed) {
                // Nothing of its own: no staged file, and the folder made for it gone again.
                EXPECT_FALSE(std::filesystem::exists(s.wpdPath().parent_path()))
                    << "a failed WPD download left something";
            } else {
                EXPECT_EQ(readFile(s.wpdPath()), s.picture);
            }
        }
        if (op.name.rfind("DownloadPtp", 0) == 0) {
            // Nothing beside the destination: no staged file left, whatever failed.
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(s.dir)) {
                names.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(names, std::vector<std::string>{s.ptpPath().filename().string()});
            const auto content = readFile(s.ptpPath());
            ASSERT_TRUE(content.has_value());
            if (failed) {
                EXPECT_EQ(*content, s.previous) << "a failed PTP download touched the file";
            } else if (op.camera == kCanon) {
                EXPECT_EQ(*content, s.picture);
            } else {
                ASSERT_GE(content->size(), 2u);
                EXPECT_EQ((*content)[0], 0xFF) << "not a JPEG image";
                EXPECT_EQ((*content)[1], 0xD8) << "not a JPEG image";
            }
        }
    }

    // Runs the operation once with the given fault (or none) and checks everything.
    void runPoint(const Operation& op, const std::string& callName, int occurrence, const Expect& expect) {
        Sweep s = freshWorld();
        const long liveBefore = sim::world().liveComObjects();
        const long blocksBefore = sim::world().outstandingTaskBlocks();
        const std::size_t fdsBefore = openFileDescriptors();
        {
            LineCapture capture;
            startBridge(s);
            op.prepare(s);
            sim::world().drainEvents();
            capture.clear();

            if (!callName.empty()) sim::world().injectFault(callName, occurrence, kInjected);
            op.run(s);
            sim::world().drainEvents();
            sim::world().clearFaults();
            const bool failed = checkLines(op, capture.lines(), expect);
            checkFiles(op, s, failed);

            // The bridge goes on serving: the operation (or, for a slow one, another of the
            // same camera) works again.
            capture.clear();
            op.prepare(s);
            sim::world().drainEvents();
            capture.clear();
            if (op.retry) {
                op.retry(s);
                sim::world().drainEvents();
                ASSERT_EQ(capture.events("object_info").size(), 1u) << "the camera no longer serves";
            } else {
                op.run(s);
                sim::world().drainEvents();
                EXPECT_FALSE(checkLines(op, capture.lines(), succeeds())) << "the operation no longer works";
            }
            s.bridge.reset();
            sim::world().drainEvents();
        }
        EXPECT_EQ(sim::world().liveComObjects(), liveBefore) << "COM objects leaked";
        EXPECT_EQ(sim::world().outstandingTaskBlocks(), blocksBefore) << "task-allocator blocks leaked";
        EXPECT_EQ(openFileDescriptors(), fdsBefore) << "file descriptors leaked";
    }

    ScratchDir dir_{"brindle-sweep"};
};

TEST_P(FaultSweep, EveryCallFailingAtEveryOccurrence) {
    const Operation& op = GetParam();

    // The clean run: it succeeds and makes exactly the calls of the table.
    std::map<std::string, std::uint64_t> made;
    {
        Sweep s = freshWorld();
        LineCapture capture;
        startBridge(s);
        op.prepare(s);
        sim::world().drainEvents();
        capture.clear();
        const auto before = callCounts();
        op.run(s);
        sim::world().drainEvents();
        const auto after = callCounts();
        EXPECT_FALSE(checkLines(op, capture.lines(), succeeds())) << "the clean run failed";
        for (const auto& [name, count] : after) {
            if (count != before.at(name)) made[name] = count - before.at(name);
        }
        s.bridge.reset();
    }
    const auto expected = scriptCounts(op.script);
    for (const auto& [name, count] : made) {
        if (isPlatformSide(name)) continue;
        EXPECT_EQ(expected.contains(name) ? expected.at(name) : 0, count) << name << ": table and clean run differ";
    }
    for (const auto& [name, count] : expected) {
        EXPECT_TRUE(made.contains(name)) << name << " is in the table but the clean run never called it";
    }
    if (HasFailure()) return;

    const std::size_t firstStep = op.script.size() / static_cast<std::size_t>(op.steps);
    int swept = 0;
    for (const auto& [name, count] : made) {
        const bool platformSide = isPlatformSide(name);
        const auto occurrences = static_cast<int>(platformSide ? count / static_cast<std::uint64_t>(op.steps) : count);
        for (int n = 1; n <= occurrences; ++n) {
            Expect expect = either();
            if (!platformSide) {
                const auto found = expectationOf(op.script, name, n);
                ASSERT_TRUE(found.has_value());
                if (found->second >= firstStep && name.rfind("IPortableDevice::SendCommand:", 0) != 0) continue;
                expect = found->first;
            }
            SCOPED_TRACE(name + " failing at occurrence " + std::to_string(n));
            runPoint(op, name, n, expect);
            ++swept;
            if (HasFatalFailure()) return;
        }
    }
    std::cout << "[  SWEPT   ] " << swept << " failures over " << made.size() << " call names\n";
}

INSTANTIATE_TEST_SUITE_P(Operations, FaultSweep, ::testing::ValuesIn(operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) { return info.param.name; });

}  // namespace
