/*
 * Maps commands to their words and byte patterns through one table, and takes string fields out of
 * a line by plain searching. Lookups scan the table from the top, by enumerator or by word.
 * Nothing here parses JSON or keeps state between calls, so one line may match several commands,
 * and the caller decides which of them count.
 */
#include "app/command_text.h"

namespace app {
namespace {

struct CommandWords {
    Command command;
    std::string_view name;
    std::string_view pattern;
};

// The word stands in both the name and the pattern of a row. Change them together, or
// commandNamed() and containsCommand() will disagree about the command.
constexpr CommandWords kCommands[] = {
    {Command::Shutdown, "shutdown", R"("command":"shutdown")"},
    {Command::Disconnect, "disconnect", R"("command":"disconnect")"},
    {Command::Connect, "connect", R"("command":"connect")"},
    {Command::Trigger, "trigger", R"("command":"trigger")"},
    {Command::Describe, "describe", R"("command":"describe")"},
    {Command::DescribeShot, "sony_describe", R"("command":"sony_describe")"},
    {Command::Download, "download", R"("command":"download")"},
    {Command::Delete, "delete", R"("command":"delete")"},
    {Command::List, "list", R"("command":"list")"},
    {Command::Capture, "capture", R"("command":"capture")"},
    {Command::LiveViewStart, "live_view_start", R"("command":"live_view_start")"},
    {Command::LiveViewStop, "live_view_stop", R"("command":"live_view_stop")"},
    {Command::GetSettings, "get_settings", R"("command":"get_settings")"},
    {Command::SetSetting, "set_setting", R"("command":"set_setting")"},
    {Command::CameraInfo, "camera_info", R"("command":"camera_info")"},
    {Command::ListPictures, "list_pictures", R"("command":"list_pictures")"},
    {Command::Focus, "focus", R"("command":"focus")"},
};

const CommandWords& words(Command command) {
    for (const CommandWords& entry : kCommands) {
        if (entry.command == command) return entry;
    }
    return kCommands[0];  // every enumerator has its row
}

}  // namespace

std::string_view commandName(Command command) { return words(command).name; }

std::optional<Command> commandNamed(std::string_view name) {
    for (const CommandWords& entry : kCommands) {
        if (entry.name == name) return entry.command;
    }
    return std::nullopt;
}

std::string_view commandPattern(Command command) { return words(command).pattern; }

bool containsCommand(std::string_view line, Command command) {
    return line.find(commandPattern(command)) != std::string_view::npos;
}

std::string extractStringField(std::string_view line, std::string_view key) {
    std::string search;
    // The 4 covers the opening quote and the three bytes of quote, colon, quote after the key: the
    // key "id" makes a 6-byte search text.
    search.reserve(key.size() + 4);
    search += '"';
    search += key;
    search += R"(":")";

    const std::size_t found = line.find(search);
    if (found == std::string_view::npos) return {};

    std::string value;
    bool escaped = false;
    for (std::size_t i = found + search.size(); i < line.size(); ++i) {
        const char c = line[i];
        // This test comes before the one for a closing quote, so an escaped quote joins the value:
        // the bytes a\"b" give a"b, and only the last quote ends it.
        if (escaped) {
            switch (c) {
                case 'n': value += '\n'; break;
                case 'r': value += '\r'; break;
                case 't': value += '\t'; break;
                default: value += c;
            }
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            // A field that is present but empty also returns "" here, the same result as a missing
            // key.
            return value;
        } else {
            value += c;
        }
    }
    return {};  // no closing quote: the partial value is not used
}

}  // namespace app
