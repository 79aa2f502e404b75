// What the end-to-end tests need to read the bridge as a host does: the three default
// cameras as announced, command lines to send, the exact lines a command should bring, and
// checks that every line is one well-formed object.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/bridge_process.h"

namespace e2e {

using testing_support::BridgeProcess;
using testing_support::Line;

// The default world's cameras, by their announced ids.
struct DefaultCameras {
    std::string canon;
    std::string sony;
    std::string nikon;
};

// Takes lines until the three camera_attached lines have come, and returns their ids in
// the order they came (Canon, Sony, Nikon). Fails the test on anything else.
DefaultCameras waitForDefaultCameras(BridgeProcess& bridge);

// A JSON string literal, escaped as the bridge escapes (backslash and quote).
std::string jsonString(std::string_view text);

// A compact command line as a host writes it, without its line feed.
std::string command(std::string_view name, std::string_view cameraId);

// Exact lines the bridge writes.
std::string plainLine(std::string_view event, std::string_view cameraId);  // {"event":...,"camera_id":...}
std::string messageLine(std::string_view cameraId, std::string_view text, std::string_view level = "info");

// ---- Protocol 2 ----

// The line a command with this id causes: the protocol 1 line with "id" as its last member.
std::string withId(std::string_view line, std::string_view id);
std::string doneLine(std::string_view command, std::string_view id);
std::string rejectedLine(std::string_view command, std::string_view reason, std::string_view id);

// Sends the command (a JSON object; its "id" member names the request) and takes lines up
// to its command_done or command_rejected. Returns every line carrying its id, in order,
// the last being that command_done or command_rejected (nothing on timeout).
std::optional<std::vector<Line>> call(BridgeProcess& bridge, const testing_support::Json& command,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
// The first of the lines whose event is `event`, or null.
const Line* findEvent(const std::vector<Line>& lines, std::string_view event);

// Lines from the monitor's vendor polls.
bool isVendorData(const Line& line);
// Lines from the platform's event thread.
bool isWpdEvent(const Line& line);
// Protocol 2's new pictures, from the monitor's polls.
bool isPictureAdded(const Line& line);

// The raw lines of one command's sequence: every line but vendor data, WPD event and
// picture_added lines.
std::vector<std::string> commandLines(const std::vector<Line>& lines);

// Every line is one JSON object whose first member is "event"; vendor data lines name a
// Canon (canon_event_data) or Sony (sony_prop_data) camera and carry even-length lowercase
// hex whose byte count is their size member; Canon data is a well-formed record list.
void expectWellFormed(const std::vector<Line>& lines, const DefaultCameras& cameras);

// The code of a Canon event record telling of a new object on the card (ObjectAddedEx).
constexpr std::uint32_t kCanonObjectAddedEx = 0xC181;

// One record of Canon event data.
struct CanonRecord {
    std::uint32_t size = 0;  // including the 8-byte header
    std::uint32_t code = 0;
    std::vector<std::uint8_t> payload;
};

std::vector<std::uint8_t> fromHex(std::string_view hex);
// The records up to and without the terminating {8, 0} record; nothing when the data is
// not exactly such a list.
std::optional<std::vector<CanonRecord>> parseCanonRecords(const std::vector<std::uint8_t>& data);
std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t at);

}  // namespace e2e
