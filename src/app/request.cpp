#include "app/request.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "events/json.h"
#include "json/reader.h"

namespace app {
namespace {

using events::lines::RejectReason;

// The commands protocol 1 knows, in any order (the dispatcher decides which run).
constexpr Command kProtocol1Commands[] = {Command::Shutdown, Command::Disconnect,   Command::Connect,  Command::Trigger,
                                          Command::Describe, Command::DescribeShot, Command::Download, Command::Delete};

bool isProtocol1Command(Command command) {
    return std::find(std::begin(kProtocol1Commands), std::end(kProtocol1Commands), command) !=
           std::end(kProtocol1Commands);
}

// Well-formed UTF-8: no overlong form, no surrogate, nothing above U+10FFFF, no cut
// sequence. JSON text exchanged between programs is UTF-8 (RFC 8259), so a line that is
// not is read the old way.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;  // the allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (next < min || next > max) return false;
        }
        i += length;
    }
    return true;
}

// In a line that is UTF-8, the only ill-formed bytes a decoded string can hold are the
// three-byte forms json::parse keeps for lone surrogates; each becomes U+FFFD.
std::string withoutLoneSurrogates(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xED && i + 2 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0xA0) {
            out += "\xEF\xBF\xBD";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The string literal that follows the first "key":" in the line, quotes included: the
// bytes extractStringField reads its value from. Nothing when the pattern is absent or the
// literal is not closed.
std::optional<std::string_view> patternLiteral(std::string_view line, std::string_view key) {
    std::string search = "\"";
    search += key;
    search += R"(":")";
    const std::size_t found = line.find(search);
    if (found == std::string_view::npos) return std::nullopt;
    const std::size_t open = found + search.size() - 1;
    bool escaped = false;
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        if (escaped) {
            escaped = false;
        } else if (line[i] == '\\') {
            escaped = true;
        } else if (line[i] == '"') {
            return line.substr(open, i + 1 - open);
        }
    }
    return std::nullopt;
}

// The string values of every member named "command", at any depth.
void collectCommands(const json::Value& value, CommandSet& commands) {
    for (const json::Member& member : value.members()) {
        if (member.first == "command" && member.second.isString()) {
            const std::optional<Command> command = commandNamed(member.second.text());
            if (command && isProtocol1Command(*command)) commands.add(*command);
        }
        collectCommands(member.second, commands);
    }
    for (const json::Value& item : value.items()) collectCommands(item, commands);
}

// The first string-valued member named key, at any depth, in document order.
const json::Value* firstStringMember(const json::Value& value, std::string_view key) {
    for (const json::Member& member : value.members()) {
        if (member.first == key && member.second.isString()) return &member.second;
        if (const json::Value* inner = firstStringMember(member.second, key)) return inner;
    }
    for (const json::Value& item : value.items()) {
        if (const json::Value* inner = firstStringMember(item, key)) return inner;
    }
    return nullptr;
}

// A protocol 1 field of a JSON line: the pattern's literal, decoded, else the first member.
std::string protocol1Field(std::string_view line, const json::Value& object, std::string_view key) {
    if (const std::optional<std::string_view> literal = patternLiteral(line, key)) {
        // Inside a valid JSON text the literal is a whole, valid string token.
        const std::optional<json::Value> value = json::parse(*literal);
        return value && value->isString() ? value->text() : std::string();
    }
    const json::Value* member = firstStringMember(object, key);
    return member != nullptr ? member->text() : std::string();
}

Request readProtocol1(std::string_view line, const json::Value* object) {
    Request request;
    request.json = object != nullptr;
    request.blank = isBlank(line);
    for (Command command : kProtocol1Commands) {
        if (containsCommand(line, command)) request.commands.add(command);
    }
    if (object == nullptr) {
        request.cameraId = extractStringField(line, "camera_id");
        request.itemId = extractStringField(line, "item_id");
        request.path = extractStringField(line, "path");
        return request;
    }
    if (request.commands.empty()) collectCommands(*object, request.commands);
    request.cameraId = withoutLoneSurrogates(protocol1Field(line, *object, "camera_id"));
    request.itemId = withoutLoneSurrogates(protocol1Field(line, *object, "item_id"));
    request.path = protocol1Field(line, *object, "path");
    return request;
}

// A protocol 2 member that must be a string when present: its text, nothing when absent,
// or false through `ok` when it is something else.
std::optional<std::string> stringMember(const json::Value& object, std::string_view key, bool& ok) {
    const json::Value* member = object.find(key);
    if (member == nullptr) return std::nullopt;
    if (!member->isString()) {
        ok = false;
        return std::nullopt;
    }
    return member->text();
}

// A protocol 2 flag: "true" or "false", as a string or a JSON boolean; false through `ok`
// for anything else.
bool flagMember(const json::Value& object, std::string_view key, bool& ok) {
    const json::Value* member = object.find(key);
    if (member == nullptr) return false;
    if (member->isBool()) return member->asBool();
    if (member->isString() && (member->text() == "true" || member->text() == "false")) return member->text() == "true";
    ok = false;
    return false;
}

constexpr std::uint64_t kMaxTimeoutMs = 3'600'000;
constexpr std::uint64_t kMaxFps = 30;

// A whole number from `low` to `high`, as a JSON number or a string of digits.
std::optional<std::uint64_t> wholeMember(const json::Value& object, std::string_view key, std::uint64_t low,
                                         std::uint64_t high, bool& ok) {
    const json::Value* member = object.find(key);
    if (member == nullptr) return std::nullopt;
    std::optional<std::uint64_t> value;
    if (member->isNumber()) {
        value = member->asUint64();
    } else if (member->isString()) {
        const std::string& text = member->text();
        if (!text.empty() && text.size() <= 10 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            value = std::stoull(text);
        }
    }
    if (!value || *value < low || *value > high) {
        ok = false;
        return std::nullopt;
    }
    return value;
}

Request readProtocol2(std::string_view line, const json::Value* object) {
    Request request;
    request.json = object != nullptr;
    request.blank = isBlank(line);
    if (request.blank) return request;
    if (object == nullptr) {
        request.rejected = RejectReason::NotJson;
        return request;
    }
    auto reject = [&](RejectReason reason) {
        request.rejected = reason;
        return request;
    };

    // The command as sent, when it is a string, even on a line rejected for another member.
    bool ok = true;
    const std::optional<std::string> command = stringMember(*object, "command", ok);
    if (command) request.commandText = withoutLoneSurrogates(*command);
    // The id, a string or a number, is echoed as JSON of its own type; any other kind of id
    // cannot be echoed, and the line is rejected without one.
    if (const json::Value* id = object->find("id")) {
        if (id->isString()) {
            request.id = events::jsonQuote(withoutLoneSurrogates(id->text()));
        } else if (id->isNumber()) {
            request.id = id->text();
        } else {
            return reject(RejectReason::InvalidMember);
        }
    }

    // Every member the bridge reads must be a string; then the command must be known, and
    // name at most one camera.
    const std::optional<std::string> itemId = stringMember(*object, "item_id", ok);
    const std::optional<std::string> path = stringMember(*object, "path", ok);
    request.autoDownload = stringMember(*object, "auto_download", ok);
    request.autoDelete = flagMember(*object, "auto_delete", ok);
    request.keep = flagMember(*object, "keep", ok);
    request.timeoutMs = wholeMember(*object, "timeout_ms", 1, kMaxTimeoutMs, ok);
    request.fps = wholeMember(*object, "fps", 1, kMaxFps, ok);
    const std::optional<std::string> settingName = stringMember(*object, "name", ok);
    const std::optional<std::string> settingValue = stringMember(*object, "value", ok);
    request.focus = flagMember(*object, "focus", ok);
    bool ambiguous = false;
    for (const json::Member& member : object->members()) {
        if (member.first != "camera_id") continue;
        if (!member.second.isString()) {
            ok = false;
        } else if (!request.cameraId) {
            request.cameraId = member.second.text();
        } else if (*request.cameraId != member.second.text()) {
            ambiguous = true;
        }
    }
    if (!ok) return reject(RejectReason::InvalidMember);
    if (command) request.command = commandNamed(*command);
    if (!request.command) return reject(RejectReason::UnknownCommand);
    if (ambiguous) return reject(RejectReason::AmbiguousCamera);
    // set_setting names one of the settings and gives a value.
    if (settingName) request.settingName = settings::nameNamed(*settingName);
    request.settingValue = settingValue.value_or("");
    if (*request.command == Command::SetSetting && (!request.settingName || !settingValue)) {
        return reject(RejectReason::InvalidMember);
    }
    if (request.cameraId) request.cameraId = withoutLoneSurrogates(*request.cameraId);
    request.itemId = withoutLoneSurrogates(itemId.value_or(""));
    request.path = path.value_or("");
    return request;
}

}  // namespace

Request readRequest(std::string_view line, int protocol) {
    std::optional<json::Value> parsed;
    if (isUtf8(line)) parsed = json::parse(line);
    const json::Value* object = parsed && parsed->isObject() ? &*parsed : nullptr;
    return protocol == 2 ? readProtocol2(line, object) : readProtocol1(line, object);
}

}  // namespace app
