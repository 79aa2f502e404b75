// Three threads write lines at once: the main thread (command replies), the monitor
// (vendor poll data) and the platform's event thread (object_added). Under a stream of
// triggers every line must still arrive whole, and every line must be accounted for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/host_view.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Waits for this camera's own session_opened, so the caller connects the cameras strictly one
// after another.
void connect(BridgeProcess& bridge, const std::string& id) {
    bridge.send(command("connect", id));
    ASSERT_TRUE(bridge.waitFor([&](const Line& l) {
        return l.event() == "session_opened" && l.json.value("camera_id", "") == id;
    })) << bridge.rawOutput();
}

TEST(LineIntegrity, EventThreadLinesNeverMixWithCommandAndPollLines) {
    constexpr int kBatches = 15;
    constexpr int kNikonPerBatch = 10;  // and one Canon trigger per batch

    BridgeProcess bridge({"--interactive"});
    const DefaultCameras cameras = waitForDefaultCameras(bridge);
    connect(bridge, cameras.canon);
    connect(bridge, cameras.sony);
    connect(bridge, cameras.nikon);
    // Taken after the connects, so the attach and session lines stay out of a count that allows no
    // other lines.
    const std::size_t mark = bridge.mark();

    // Batches spread over about a second, so monitor cycles run between them.
    std::string batch;
    // One write carries eleven commands, so replies and events come close together.
    for (int i = 0; i < kNikonPerBatch; ++i) batch += command("trigger", cameras.nikon) + "\n";
    batch += command("trigger", cameras.canon) + "\n";
    for (int i = 0; i < kBatches; ++i) {
        bridge.write(batch);
        std::this_thread::sleep_for(70ms);
    }

    // Wait until every picture is accounted for: N object_added lines for the Nikon and
    // one ObjectAddedEx record per Canon release in the Canon polls.
    const int nikonShots = kBatches * kNikonPerBatch;
    // 15 batches of 10 give 150 Nikon shots, and one per batch gives 15 Canon shots.
    const int canonShots = kBatches;
    struct Counts {
        int nikonReleased = 0, canonReleased = 0, objectAdded = 0, canonRecords = 0, canonData = 0, sonyData = 0,
            other = 0;
        // Sets beside the counters: a repeated id or handle raises the count but not the set's
        // size.
        std::set<std::string> items;
        std::set<std::uint32_t> handles;
    };
    // Counts afresh from the mark on each call, so it can be repeated while lines still arrive.
    auto count = [&] {
        Counts c;
        for (const Line& line : bridge.since(mark)) {
            const std::string event = line.event();
            const std::string id = line.json.value("camera_id", "");
            // The whole raw line is compared, so a reply with foreign bytes in it matches neither
            // text and is not counted as a release.
            if (line.raw == messageLine(cameras.nikon, "Standard PTP shutter released")) {
                ++c.nikonReleased;
            } else if (line.raw == messageLine(cameras.canon, "Canon remote shutter released")) {
                ++c.canonReleased;
            } else if (event == "object_added" && id == cameras.nikon) {
                ++c.objectAdded;
                c.items.insert(line.json.value("item_id", ""));
            } else if (event == "canon_event_data") {
                ++c.canonData;
                // Data that is not a proper record list adds no records, yet its line still counts
                // as canonData.
                if (const auto records = parseCanonRecords(fromHex(line.json.value("data_hex", "")))) {
                    for (const CanonRecord& r : *records) {
                        // The handle is the payload's first four bytes, so a shorter payload is
                        // passed over before readU32.
                        if (r.code != kCanonObjectAddedEx || r.payload.size() < 4) continue;
                        ++c.canonRecords;
                        c.handles.insert(readU32(r.payload, 0));
                    }
                }
            } else if (event == "sony_prop_data") {
                ++c.sonyData;
            } else {
                ++c.other;
            }
        }
        return c;
    };
    Counts counts;
    // Running out of time does not fail here; the equalities below then show what is missing. The
    // >= lets a surplus end the wait too, and the same equalities catch it.
    for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
        counts = count();
        if (counts.objectAdded >= nikonShots && counts.canonRecords >= canonShots) break;
        std::this_thread::sleep_for(50ms);
    }
    bridge.send(R"({"command":"shutdown"})");
    ASSERT_EQ(bridge.wait(10s), 0);
    // Counted again after the process has ended, so lines written between the last poll and the
    // exit are included.
    counts = count();

    const std::vector<Line> all = bridge.all();
    expectWellFormed(all, cameras);
    const std::string raw = bridge.rawOutput();
    // One line feed per line, and one at the very end: an unfinished last line would fail.
    EXPECT_EQ(static_cast<std::size_t>(std::count(raw.begin(), raw.end(), '\n')), all.size());
    EXPECT_EQ(raw.back(), '\n');

    EXPECT_EQ(counts.nikonReleased, nikonShots);
    EXPECT_EQ(counts.objectAdded, nikonShots);
    EXPECT_EQ(counts.items.size(), static_cast<std::size_t>(nikonShots)) << "item ids must differ";
    // A line without item_id is read as an empty id, which the set's size alone could hide.
    EXPECT_EQ(counts.items.count(""), 0u);
    EXPECT_EQ(counts.canonReleased, canonShots);
    EXPECT_EQ(counts.canonRecords, canonShots);
    EXPECT_EQ(counts.handles.size(), static_cast<std::size_t>(canonShots)) << "handles must differ";
    EXPECT_EQ(counts.handles.count(0), 0u);
    // Without poll lines the monitor would not have been writing alongside the other threads, and
    // the run would prove little.
    EXPECT_GT(counts.sonyData, 0) << "the monitor did not poll during the run";
    EXPECT_EQ(counts.other, 0) << raw;
    // Each line falls into one branch of count, so these five add up to all lines when other is 0.
    // canonRecords stays out of the sum because one canon_event_data line can hold several
    // records.
    EXPECT_EQ(counts.nikonReleased + counts.canonReleased + counts.objectAdded + counts.canonData + counts.sonyData,
              static_cast<int>(bridge.since(mark).size()));
}

}  // namespace
}  // namespace e2e
