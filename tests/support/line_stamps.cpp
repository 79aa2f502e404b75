#include "support/line_stamps.h"

namespace testing_support {
namespace {

// Where the JSON string literal starting at `open` (its opening quote) ends, one past its
// closing quote; npos when it does not end.
std::size_t literalEnd(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string withoutStamps(std::string_view line) {
    constexpr std::string_view kTime = R"(,"time":)";
    constexpr std::string_view kSerial = R"(,"serial":)";
    const std::size_t time = line.rfind(kTime);
    if (time == std::string_view::npos) return std::string(line);
    std::size_t end = time + kTime.size();
    if (end >= line.size() || !isDigit(line[end])) return std::string(line);
    while (end < line.size() && isDigit(line[end])) ++end;
    const std::string_view rest = line.substr(end);
    if (rest != "}" && !rest.starts_with(R"(,"id":)")) return std::string(line);

    std::size_t start = time;
    const std::size_t serial = line.rfind(kSerial, time);
    if (serial != std::string_view::npos && serial + kSerial.size() < time && line[serial + kSerial.size()] == '"' &&
        literalEnd(line, serial + kSerial.size()) == time) {
        start = serial;
    }
    return std::string(line.substr(0, start)) + std::string(rest);
}

}  // namespace testing_support
