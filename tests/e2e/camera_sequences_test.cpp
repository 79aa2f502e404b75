// connect, trigger and disconnect on each default camera through the real binary, in both
// protocols: each command brings exactly its maker's lines (in protocol 2 each with the
// command's id, the trigger's shutter_released, and command_done last), and the new picture
// shows up the way that maker tells of it (Canon event poll record, Sony release timing, WPD
// object-added event).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "e2e/host_view.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Kind { Canon, Sony, Nikon };

struct Maker {
    Kind kind;
    const char* name;
    std::string DefaultCameras::*camera;
    std::vector<const char*> setupTexts;  // the connect's message lines before session_opened
    const char* releaseText;
};

void PrintTo(const Maker& maker, std::ostream* os) { *os << maker.name; }

class CameraSequence : public testing::TestWithParam<std::tuple<Maker, int>> {
protected:
    const Maker& maker() const { return std::get<0>(GetParam()); }
    int protocol() const { return std::get<1>(GetParam()); }

    // The lines a command should bring: in protocol 2 each with the command's id, then
    // command_done.
    std::vector<std::string> expect(const std::string& name, std::vector<std::string> lines) const {
        if (protocol() == 1) return lines;
        for (std::string& line : lines) line = withId(line, name);
        lines.push_back(doneLine(name, name));
        return lines;
    }

    struct Sequence {
        std::vector<Line> lines;  // every line written since the command was sent
        std::optional<Line> last;
    };

    // Sends one command and takes lines up to the one that ends its sequence.
    Sequence run(const std::string& name, const std::string& id, const std::function<bool(const Line&)>& isLast) {
        const std::size_t mark = bridge.mark();
        sentAt = Clock::now();
        Sequence sequence;
        if (protocol() == 2) {
            // The command's id is its name; its end is command_done.
            testing_support::Json line = testing_support::Json::parse(command(name, id));
            line["id"] = name;
            bridge.send(line.dump());
            sequence.last = bridge.waitFor([&](const Line& l) { return l.raw == doneLine(name, name); }, 10s);
        } else {
            bridge.send(command(name, id));
            sequence.last = bridge.waitFor(isLast, 10s);
        }
        EXPECT_TRUE(sequence.last) << name << " did not end: " << bridge.rawOutput();
        sequence.lines = bridge.since(mark);
        return sequence;
    }

    static std::function<bool(const Line&)> eventFor(const std::string& event, const std::string& id) {
        return [=](const Line& l) { return l.event() == event && l.json.value("camera_id", "") == id; };
    }

    BridgeProcess bridge{protocol() == 2 ? std::vector<std::string>{"--interactive", "--protocol", "2"}
                                         : std::vector<std::string>{"--interactive"}};
    Clock::time_point sentAt;
};

TEST_P(CameraSequence, ConnectTriggerAndDisconnectGiveTheMakersLines) {
    const Maker& maker = this->maker();
    const DefaultCameras cameras = waitForDefaultCameras(bridge);
    if (protocol() == 2) {
        ASSERT_EQ(bridge.next().value_or(Line{}).event(), "ready");
    }
    const std::string id = cameras.*maker.camera;

    // connect: the setup messages, then session_opened.
    std::vector<std::string> expected;
    for (const char* text : maker.setupTexts) expected.push_back(messageLine(id, text));
    expected.push_back(plainLine("session_opened", id));
    const auto isSessionEnd = [&](const Line& l) {
        return (l.event() == "session_opened" || l.event() == "error") && l.json.value("camera_id", "") == id;
    };
    EXPECT_EQ(commandLines(run("connect", id, isSessionEnd).lines), expect("connect", expected));

    // A Canon body reports its property values on the first poll after the event mode is
    // set; the picture's record must come in a later poll.
    if (maker.kind == Kind::Canon) {
        ASSERT_TRUE(bridge.waitFor(eventFor("canon_event_data", id), 3s));
    }

    // trigger: one release message.
    const std::size_t triggerMark = bridge.mark();
    const auto isRelease = [&](const Line& l) {
        return (l.event() == "message" || l.event() == "error") && l.json.value("camera_id", "") == id;
    };
    const Sequence trigger = run("trigger", id, isRelease);
    ASSERT_TRUE(trigger.last);
    std::vector<std::string> released{messageLine(id, maker.releaseText)};
    if (protocol() == 2) released.push_back(plainLine("shutter_released", id));
    EXPECT_EQ(commandLines(trigger.lines), expect("trigger", released));

    if (maker.kind == Kind::Canon) {
        // The next poll carries the ObjectAddedEx record of the new picture.
        const std::optional<Line> poll = bridge.waitFor(eventFor("canon_event_data", id), 3s);
        ASSERT_TRUE(poll) << bridge.rawOutput();
        const auto records = parseCanonRecords(fromHex(poll->json.value("data_hex", "")));
        ASSERT_TRUE(records) << poll->raw;
        std::vector<std::uint32_t> handles;
        for (const CanonRecord& record : *records) {
            if (record.code != kCanonObjectAddedEx) continue;
            ASSERT_GE(record.payload.size(), 4u) << poll->raw;
            handles.push_back(readU32(record.payload, 0));
        }
        ASSERT_EQ(handles.size(), 1u) << poll->raw;
        EXPECT_NE(handles[0], 0u);
    }
    if (maker.kind == Kind::Sony) {
        // Four timed control steps: no release before 1.1 s after the command was written.
        EXPECT_GE(trigger.last->at - sentAt, 1100ms);
    }
    if (maker.kind == Kind::Nikon) {
        // The object-added event travels on the platform's thread; a disconnect before it is
        // delivered would rightly drop it, so a host waits for it first.
        const auto seen = [&] {
            for (const Line& line : bridge.since(triggerMark))
                if (line.event() == "object_added") return true;
            return false;
        };
        if (!seen()) bridge.waitForEvent("object_added", 10s);
    }
    // disconnect: session_closed and nothing more from this camera, not even a poll.
    const std::size_t disconnectMark = bridge.mark();
    run("disconnect", id, eventFor("session_closed", id));
    std::this_thread::sleep_for(900ms);  // two monitor cycles
    bridge.send(R"({"command":"shutdown","id":"end"})");
    EXPECT_EQ(bridge.wait(10s), 0);

    const std::vector<Line> all = bridge.all();
    expectWellFormed(all, cameras);
    const std::vector<Line> afterDisconnect = bridge.since(disconnectMark);
    std::vector<std::string> closedLines = expect("disconnect", {plainLine("session_closed", id)});
    if (protocol() == 2) closedLines.push_back(doneLine("shutdown", "end"));
    EXPECT_EQ(commandLines(afterDisconnect), closedLines);
    bool closed = false;
    for (const Line& line : afterDisconnect) {
        if (line.event() == "session_closed") closed = true;
        if (closed && isVendorData(line)) ADD_FAILURE() << "polled after session_closed: " << line.raw;
    }

    if (maker.kind == Kind::Nikon) {
        // WPD tells of the new object on its own thread, before or after the release line.
        std::vector<Line> added;
        for (const Line& line : bridge.since(triggerMark))
            if (line.event() == "object_added") added.push_back(line);
        ASSERT_EQ(added.size(), 1u) << bridge.rawOutput();
        const std::string item = added[0].json.value("item_id", "");
        EXPECT_FALSE(item.empty()) << added[0].raw;
        // No id: the event is the camera's, not the trigger's.
        EXPECT_EQ(added[0].raw, R"({"event":"object_added","camera_id":)" + jsonString(id) + R"(,"item_id":)" +
                                    jsonString(item) + "}");
    }
}

INSTANTIATE_TEST_SUITE_P(
    DefaultWorld, CameraSequence,
    testing::Combine(
        testing::Values(Maker{Kind::Canon,
                              "Canon",
                              &DefaultCameras::canon,
                              {"SetRemoteMode(1) WPD=0x00000000 PTP=0x00002001",
                               "SetEventMode(1) WPD=0x00000000 PTP=0x00002001"},
                              "Canon remote shutter released"},
                        Maker{Kind::Sony,
                              "Sony",
                              &DefaultCameras::sony,
                              {"Sony PC Remote handshake WPD=0x00000000 PTP=0x00002001"},
                              "Sony remote shutter released"},
                        Maker{Kind::Nikon, "Nikon", &DefaultCameras::nikon, {}, "Standard PTP shutter released"}),
        testing::Values(1, 2)),
    [](const testing::TestParamInfo<std::tuple<Maker, int>>& info) {
        return std::string(std::get<0>(info.param).name) + "_Protocol" + std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace e2e
