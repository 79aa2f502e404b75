// A host's command line, read once into what the dispatcher needs.
//
// A line that is one JSON object (a valid JSON text, hence UTF-8) is read as JSON: any
// white space, any member order, every escape decoded. Any other line is read as the
// bridge has always read it: exact byte patterns and string fields by key
// (app/command_text.h).
//
// Protocol 1 keeps every line that did something doing exactly that: in a JSON line the
// byte patterns still come first, and the JSON members count only where no pattern finds
// anything (for the commands, and for each field on its own). A field a pattern finds has
// its value decoded as JSON. Commands and fields may sit at any depth; a field is the first
// string-valued member of that name in document order.
//
// Protocol 2 reads one JSON object with one command: the object's own members id, command,
// camera_id, item_id, path and the options of its command; a line it cannot serve as read
// is rejected with a reason.
//
// In both, a \u escape of a lone surrogate cannot name a real camera, object or request: in
// ids and item ids it becomes U+FFFD, which matches nothing. A path keeps it (as bytes that
// are not UTF-8), so that the download fails as with any path that is not UTF-8 rather than
// write a file under another name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_text.h"
#include "events/catalogue.h"
#include "settings/names.h"

namespace app {

// The commands one protocol 1 line holds.
class CommandSet {
public:
    void add(Command command) { bits_ |= bit(command); }
    bool has(Command command) const { return (bits_ & bit(command)) != 0; }
    bool empty() const { return bits_ == 0; }

private:
    static std::uint32_t bit(Command command) { return 1u << static_cast<unsigned>(command); }
    std::uint32_t bits_ = 0;
};

struct Request {
    bool json = false;   // the line is one JSON object
    bool blank = false;  // nothing but white space

    // Protocol 1: every command the line holds (run in the dispatcher's order).
    CommandSet commands;

    // Protocol 2: the one command, its text as sent ("" when there is none or it is no
    // string), the request id, and why the line cannot be served as read.
    std::optional<Command> command;
    std::string commandText;
    // The request id as JSON text, to be echoed as it came: a string literal (quoted, escaped
    // as the bridge escapes) or a number exactly as written.
    std::optional<std::string> id;
    std::optional<events::lines::RejectReason> rejected;

    // The fields. Protocol 1: a missing camera_id is "" (it always has a value); protocol 2:
    // nothing when the line has no camera_id.
    std::optional<std::string> cameraId;
    std::string itemId;
    std::string path;

    // Protocol 2 only: connect's tethering, capture's and live view's options.
    std::optional<std::string> autoDownload;
    bool autoDelete = false;
    bool keep = false;
    std::optional<std::uint64_t> timeoutMs;
    // live_view_start's frames a second (1 to 30).
    std::optional<std::uint64_t> fps;

    // Protocol 2 only: set_setting's setting and value, and capture's focus first.
    std::optional<settings::Name> settingName;
    std::string settingValue;
    bool focus = false;
};

Request readRequest(std::string_view line, int protocol);

}  // namespace app
