// readRequest, the one reader of host command lines, in both protocols.
//
// Two kinds of input, chosen by the first byte:
// - any line. Invariants: no crash; protocol 1 reads what the byte patterns read wherever
//   they find something (the commands, and each field whose "key":" pattern is in the line),
//   unless the line holds a \u, \b or \f escape, which a JSON line decodes; protocol 2
//   rejects a line or names one known command, and its id and command text are UTF-8.
// - a command a JSON library wrote: fields from the input (UTF-8 text), written compact or
//   with white space, with \u escapes or raw UTF-8, members in any order. Invariant: both
//   protocols read back exactly the command and every field.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_text.h"
#include "app/request.h"
#include "events/json.h"
#include "reference_utf.h"

namespace {

using app::Command;

constexpr Command kProtocol1Commands[] = {Command::Shutdown, Command::Disconnect,   Command::Connect,  Command::Trigger,
                                          Command::Describe, Command::DescribeShot, Command::Download, Command::Delete};
constexpr std::string_view kFields[] = {"camera_id", "item_id", "path"};

[[noreturn]] void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "readRequest: %s\nline: [%.*s]\n", what, static_cast<int>(line.size()), line.data());
    std::abort();
}

std::string fieldOf(const app::Request& request, std::string_view key) {
    if (key == "camera_id") return request.cameraId.value_or("");
    return key == "item_id" ? request.itemId : request.path;
}

bool holdsDecodedEscape(std::string_view line) {
    return line.find("\\u") != std::string_view::npos || line.find("\\b") != std::string_view::npos ||
           line.find("\\f") != std::string_view::npos;
}

void checkAnyLine(std::string_view line) {
    const app::Request one = app::readRequest(line, 1);
    bool patterned = false;
    for (Command c : kProtocol1Commands) {
        if (app::containsCommand(line, c)) patterned = true;
        if (app::containsCommand(line, c) && !one.commands.has(c)) fail("a pattern's command is lost", line);
    }
    if (patterned) {
        for (Command c : kProtocol1Commands) {
            if (one.commands.has(c) && !app::containsCommand(line, c)) fail("a command beside the patterns'", line);
        }
    }
    if (!holdsDecodedEscape(line)) {
        for (std::string_view key : kFields) {
            const std::string search = "\"" + std::string(key) + "\":\"";
            if (line.find(search) == std::string_view::npos) continue;
            if (fieldOf(one, key) != app::extractStringField(line, key))
                fail("a pattern's field reads otherwise", line);
        }
    }

    const app::Request two = app::readRequest(line, 2);
    if (two.blank) return;
    if (!two.rejected && !two.command) fail("protocol 2: neither rejected nor a command", line);
    if (two.id && !fuzz::isUtf8(*two.id)) fail("protocol 2: id not UTF-8", line);
    if (!fuzz::isUtf8(two.commandText)) fail("protocol 2: command text not UTF-8", line);
}

// A valid UTF-8 text from the input, or nothing.
std::optional<std::string> text(FuzzedDataProvider& input) {
    std::string s = input.ConsumeRandomLengthString(64);
    if (!fuzz::isUtf8(s)) return std::nullopt;
    return s;
}

void checkWrittenCommand(FuzzedDataProvider& input) {
    const std::string names[] = {"shutdown",      "connect",  "disconnect", "trigger", "describe",
                                 "sony_describe", "download", "delete",     "list"};
    const std::string command = names[input.ConsumeIntegralInRange<std::size_t>(0, std::size(names) - 1)];
    const bool ascii = input.ConsumeBool();
    const bool spaced = input.ConsumeBool();
    std::vector<std::pair<std::string, std::string>> members{{"command", command}};
    for (const char* key : {"id", "camera_id", "item_id", "path"}) {
        const std::optional<std::string> value = text(input);
        if (!value) return;
        members.emplace_back(key, *value);
    }
    // Any order of the members.
    for (std::size_t i = members.size(); i > 1; --i) {
        std::swap(members[i - 1], members[input.ConsumeIntegralInRange<std::size_t>(0, i - 1)]);
    }
    std::string line = "{";
    for (const auto& [key, value] : members) {
        if (line.size() > 1) line += spaced ? ", " : ",";
        line += nlohmann::json(key).dump();
        line += spaced ? ": " : ":";
        line += nlohmann::json(value).dump(-1, ' ', ascii);
    }
    line += "}";

    auto value = [&](std::string_view key) {
        return std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; })->second;
    };
    for (int protocol : {1, 2}) {
        const app::Request request = app::readRequest(line, protocol);
        if (!request.json) fail("a written command is not read as JSON", line);
        for (std::string_view key : kFields) {
            if (fieldOf(request, key) != value(key)) fail("a field does not come back", line);
        }
        // The id comes back as JSON text, quoted as the bridge quotes.
        if (protocol == 2 &&
            (request.id != events::jsonQuote(value("id")) || request.commandText != command || request.rejected)) {
            fail("protocol 2: the command does not come back", line);
        }
    }
    const app::Request one = app::readRequest(line, 1);
    for (Command c : kProtocol1Commands) {
        if (one.commands.has(c) != (app::commandName(c) == command)) fail("protocol 1: another command", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        checkWrittenCommand(input);
    } else {
        checkAnyLine(input.ConsumeRemainingBytesAsString());
    }
    return 0;
}
