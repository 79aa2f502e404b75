#include "app/command_text.h"

namespace app {

std::string_view commandPattern(Command command) {
    switch (command) {
        case Command::Shutdown: return R"("command":"shutdown")";
        case Command::Disconnect: return R"("command":"disconnect")";
        case Command::Connect: return R"("command":"connect")";
        case Command::Trigger: return R"("command":"trigger")";
        case Command::Describe: return R"("command":"describe")";
        case Command::SonyDescribe: return R"("command":"sony_describe")";
        case Command::Download: return R"("command":"download")";
        case Command::Delete: return R"("command":"delete")";
    }
    return {};
}

bool containsCommand(std::string_view line, Command command) {
    return line.find(commandPattern(command)) != std::string_view::npos;
}

std::string extractStringField(std::string_view line, std::string_view key) {
    std::string search;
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
            return value;
        } else {
            value += c;
        }
    }
    return {};  // no closing quote: the partial value is not used
}

}  // namespace app
