/*
 * Runs the real bridge against a simulated set of cameras and lets a test talk to them by serial
 * instead of by device id. Construction starts the process and reads its lines up to "ready",
 * learning which id belongs to which serial; destruction shuts it down. Requests go out with or
 * without waiting for their answer. Waits look through the lines already read before they read
 * more, so a line passed over by one wait can still satisfy another.
 */
#include "e2e/world_bridge.h"

#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "support/files.h"
#include "support/jpeg_check.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Json;

// The cast to unsigned char is needed because toupper is undefined for negative char values.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> options(const Scratch& scratch, const ControlFifo& control, const std::string& worldText,
                                 std::vector<std::string> extra) {
    std::vector<std::string> all = {
        "--interactive",   "--protocol",  "2", "--world", scratch.file("world.json", worldText).string(),
        "--world-control", control.path()};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

}  // namespace

// An unreadable file becomes an empty vector and fails the size check. That check also keeps the
// two-byte start and end markers from overlapping. ASSERT leaves only this function, so the
// caller's test runs on.
void expectJpeg(const fs::path& path) {
    const auto bytes = testing_support::readFile(path).value_or(std::vector<std::uint8_t>{});
    ASSERT_GE(bytes.size(), 4u) << path;
    EXPECT_TRUE(bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9)
        << path;
    EXPECT_TRUE(testing_support::decodeJpeg(bytes)) << path;
}

// The options are built from scratch_ and control_, so the class must declare both ahead of
// bridge_. If the output stops before "ready", ids_ holds just the cameras read until then.
World::World(const std::string& worldText, std::vector<std::string> extraOptions)
    : control_(scratch_), bridge_(options(scratch_, control_, worldText, std::move(extraOptions))) {
    while (true) {
        const auto line = bridge_.next();
        if (!line || line->event() == "ready") break;
        if (line->event() != "camera_attached") continue;
        const std::string id = line->json.value("camera_id", "");
        // The serial is the third '#'-separated part of the device id.
        const std::size_t from = id.find('#', id.find('#') + 1) + 1;
        // For "a#b#ca01#d", from is 4 and the next '#' is at 8, so the four characters "ca01" are
        // stored under "CA01".
        ids_[upper(id.substr(from, id.find('#', from) - from))] = id;
    }
}

// A test whose body passed still fails here if the bridge does not exit with 0 within 20 seconds.
World::~World() {
    bridge_.send(R"({"command":"shutdown"})");
    EXPECT_EQ(bridge_.wait(20s), 0);
}

std::vector<Line> World::call(const std::string& rid, const std::string& command, const std::string& serial,
                              Json fields, std::chrono::milliseconds timeout) {
    fields["id"] = rid;
    fields["command"] = command;
    fields["camera_id"] = id(serial);
    // The namespace is spelled out because the member function hides the free one. No result
    // becomes an empty list, in which callers then find no event.
    return e2e::call(bridge_, fields, timeout).value_or(std::vector<Line>{});
}

void World::send(const std::string& rid, const std::string& command, const std::string& serial, Json fields) {
    fields["id"] = rid;
    fields["command"] = command;
    fields["camera_id"] = id(serial);
    bridge_.send(fields.dump());
}

// With an empty rid the earliest matching line is returned, even one from long before this call;
// use waitForCount to wait for a repeated event.
std::optional<Line> World::waitFor(const std::string& serial, const std::string& event, const std::string& rid,
                                   std::chrono::milliseconds timeout) {
    auto matches = [&](const Line& l) {
        return l.event() == event && l.json.value("camera_id", "") == id(serial) &&
               (rid.empty() || l.json.value("id", "") == rid);
    };
    // Lines of different cameras come in any order: one already read counts.
    for (const Line& l : bridge_.all())
        if (matches(l)) return l;
    return bridge_.waitFor(matches, timeout);
}

// n counts from the bridge's start, not from this call. Each line read, of whatever camera,
// triggers a recount, and the deadline is shared by all reads.
bool World::waitForCount(const std::string& serial, const std::string& event, std::size_t n,
                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (linesOf(serial, event).size() < n) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so 0.4 ms left counts as 0 and ends the wait.
        if (left <= 0ms || !bridge_.next(left)) return false;
    }
    return true;
}

std::optional<Line> World::lineOf(const std::string& event, const std::string& rid, std::chrono::milliseconds timeout) {
    auto matches = [&](const Line& l) { return l.event() == event && l.json.value("id", "") == rid; };
    for (const Line& l : bridge_.all())
        if (matches(l)) return l;
    return bridge_.waitFor(matches, timeout);
}

// The fault names no camera; serial only chooses which one is probed to see that it has taken
// effect.
void World::failDescriptions(const std::string& serial) {
    control(R"({"fault":{"call":"IPortableDeviceProperties::GetValues","from_occurrence":1,"hresult":"0x80004005"}})");
    // The control line takes effect on its own time.
    for (int i = 0; i < 100; ++i) {
        const std::vector<Line> lines = call("probe" + std::to_string(i), "describe", serial, {{"item_id", "o1"}});
        if (findEvent(lines, "download_failed")) return;
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the fault never took effect";
}

// Reads nothing new from the bridge, so wait for the lines first; they come in the order read.
std::vector<Json> World::linesOf(const std::string& serial, const std::string& event) const {
    std::vector<Json> out;
    for (const Line& l : bridge_.all())
        if (l.event() == event && l.json.value("camera_id", "") == id(serial)) out.push_back(l.json);
    return out;
}

}  // namespace e2e
