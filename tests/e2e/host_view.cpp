/*
 * Helpers that let the end-to-end tests drive a bridge process and judge what it writes. One group
 * builds the exact text of commands and expected lines, another sends a command and gathers its
 * replies, and a third sorts lines by event so that interleaved ones can be set aside. The last
 * group checks the form of each line, decoding vendor data from hex to bytes and, for Canon, from
 * bytes to records. Expected lines are compared as raw text, so member order and spacing matter.
 */
#include "e2e/host_view.h"

#include <gtest/gtest.h>

namespace e2e {

// Ids are assigned by order of arrival: first Canon, then Sony, then Nikon. A line with another
// event fails the test but does not end the wait.
DefaultCameras waitForDefaultCameras(BridgeProcess& bridge) {
    std::vector<std::string> ids;
    while (ids.size() < 3) {
        const std::optional<Line> line = bridge.next();
        if (!line) {
            ADD_FAILURE() << "the three default cameras were not announced";
            break;
        }
        EXPECT_EQ(line->event(), "camera_attached") << line->raw;
        if (line->event() == "camera_attached") ids.push_back(line->json.value("camera_id", ""));
    }
    // After an early break, this pads with empty ids so that the three indexes below stay valid.
    ids.resize(3);
    return {ids[0], ids[1], ids[2]};
}

std::string jsonString(std::string_view text) { return testing_support::Json(std::string(text)).dump(); }

std::string command(std::string_view name, std::string_view cameraId) {
    return R"({"command":")" + std::string(name) + R"(","camera_id":)" + jsonString(cameraId) + "}";
}

std::string plainLine(std::string_view event, std::string_view cameraId) {
    return R"({"event":")" + std::string(event) + R"(","camera_id":)" + jsonString(cameraId) + "}";
}

std::string messageLine(std::string_view cameraId, std::string_view text, std::string_view level) {
    return R"({"event":"message","camera_id":)" + jsonString(cameraId) + R"(,"text":)" + jsonString(text) +
           R"(,"level":)" + jsonString(level) + "}";
}

// Replaces the closing brace, so the line must end in one and already hold a member: {"event":"x"}
// with id q becomes {"event":"x","id":"q"}.
std::string withId(std::string_view line, std::string_view id) {
    std::string out(line.substr(0, line.size() - 1));
    return out + R"(,"id":)" + jsonString(id) + "}";
}

std::string doneLine(std::string_view command, std::string_view id) {
    return withId(R"({"event":"command_done","command":)" + jsonString(command) + "}", id);
}

std::string rejectedLine(std::string_view command, std::string_view reason, std::string_view id) {
    const std::string line =
        R"({"event":"command_rejected","command":)" + jsonString(command) + R"(,"reason":)" + jsonString(reason) + "}";
    return id.empty() ? line : withId(line, id);
}

std::optional<std::vector<Line>> call(BridgeProcess& bridge, const testing_support::Json& command,
                                      std::chrono::milliseconds timeout) {
    const std::string id = command.value("id", "");
    const auto ofRequest = [&](const Line& l) { return l.isObject() && l.json.value("id", "") == id; };
    // Taken before the send, so that even an immediate reply falls after the mark.
    const std::size_t mark = bridge.mark();
    bridge.send(command.dump());
    const std::optional<Line> last = bridge.waitFor(
        [&](const Line& l) { return ofRequest(l) && (l.event() == "command_done" || l.event() == "command_rejected"); },
        timeout);
    if (!last) {
        ADD_FAILURE() << command.dump() << " did not end: " << bridge.rawOutput();
        return std::nullopt;
    }
    std::vector<Line> lines;
    // Lines of other requests may be mixed in, and more may have arrived since the wait ended;
    // only this id's lines up to its closing one are kept.
    for (const Line& line : bridge.since(mark)) {
        if (!ofRequest(line)) continue;
        lines.push_back(line);
        if (line.raw == last->raw) break;
    }
    return lines;
}

// The result points into the caller's vector and must not outlive it.
const Line* findEvent(const std::vector<Line>& lines, std::string_view event) {
    for (const Line& line : lines)
        if (line.event() == event) return &line;
    return nullptr;
}

bool isVendorData(const Line& line) {
    const std::string event = line.event();
    return event == "canon_event_data" || event == "sony_prop_data";
}

bool isWpdEvent(const Line& line) {
    const std::string event = line.event();
    return event == "object_added" || event == "wpd_event";
}

bool isPictureAdded(const Line& line) { return line.event() == "picture_added"; }

std::vector<std::string> commandLines(const std::vector<Line>& lines) {
    std::vector<std::string> raw;
    for (const Line& line : lines)
        if (!isVendorData(line) && !isWpdEvent(line) && !isPictureAdded(line)) raw.push_back(line.raw);
    return raw;
}

namespace {

bool isLowerHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void expectWellFormedVendorData(const Line& line, const DefaultCameras& cameras) {
    const std::string event = line.event();
    const std::string id = line.json.value("camera_id", "");
    // The caller passes only vendor data, so whatever is not Canon's is Sony's.
    EXPECT_EQ(id, event == "canon_event_data" ? cameras.canon : cameras.sony) << line.raw;

    const std::string hex = line.json.value("data_hex", "");
    ASSERT_TRUE(line.json.contains("size") && line.json["size"].is_number_unsigned()) << line.raw;
    // Rebuilding the line from its parsed values catches extra members, a changed order or stray
    // spaces, which parsing alone would accept.
    EXPECT_EQ(line.raw, R"({"event":")" + event + R"(","camera_id":)" + jsonString(id) + R"(,"data_hex":")" + hex +
                            R"(","size":)" + std::to_string(line.json["size"].get<std::uint64_t>()) + "}");
    EXPECT_FALSE(hex.empty()) << "a poll without data writes nothing: " << line.raw;
    EXPECT_EQ(hex.size() % 2, 0u) << line.raw;
    EXPECT_TRUE(isLowerHex(hex)) << line.raw;
    EXPECT_EQ(line.json["size"].get<std::uint64_t>(), hex.size() / 2) << line.raw;
    if (event == "canon_event_data") {
        EXPECT_TRUE(parseCanonRecords(fromHex(hex))) << "not a Canon record list: " << line.raw;
    }
}

}  // namespace

void expectWellFormed(const std::vector<Line>& lines, const DefaultCameras& cameras) {
    for (const Line& line : lines) {
        ASSERT_TRUE(line.isObject()) << "not one JSON object: " << line.raw;
        EXPECT_EQ(line.raw.rfind(R"({"event":")", 0), 0u) << line.raw;
        if (isVendorData(line)) expectWellFormedVendorData(line, cameras);
    }
}

std::vector<std::uint8_t> fromHex(std::string_view hex) {
    // Expects lower-case digits and checks nothing: "1f" gives 1 << 4 | 15 = 31.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return bytes;
}

// Reads little-endian, so bytes 10 01 00 00 (hex) give 0x110. The caller must ensure that four
// bytes remain at this offset.
std::uint32_t readU32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A record's size includes its 8-byte header. In 20 bytes, a first record of size 12 yields a
// 4-byte payload and moves to offset 12, where size 8 with code 0 ends the list exactly at 20.
std::optional<std::vector<CanonRecord>> parseCanonRecords(const std::vector<std::uint8_t>& data) {
    std::vector<CanonRecord> records;
    std::size_t at = 0;
    while (at + 8 <= data.size()) {
        CanonRecord record;
        record.size = readU32(data, at);
        record.code = readU32(data, at + 4);
        // The minimum of 8 keeps the loop advancing, and comparing with the bytes left keeps the
        // payload copy inside the data.
        if (record.size < 8 || record.size > data.size() - at) return std::nullopt;
        if (record.size == 8 && record.code == 0) {
            if (at + 8 != data.size()) return std::nullopt;  // the terminator is the last record
            return records;
        }
        record.payload.assign(data.begin() + static_cast<std::ptrdiff_t>(at + 8),
                              data.begin() + static_cast<std::ptrdiff_t>(at + record.size));
        at += record.size;
        records.push_back(std::move(record));
    }
    return std::nullopt;  // no terminator
}

}  // namespace e2e
