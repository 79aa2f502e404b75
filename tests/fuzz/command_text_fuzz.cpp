// extractStringField on any line and key.
//
// Invariants: no crash; the value is never longer than the line; a non-empty value needs
// the quoted key, colon and opening quote, and a closing quote after them; and a value a
// host escaped the way the protocol describes (\\, \", \n, \r, \t) comes back exactly, with
// any prefix and suffix around it that does not hold the key first.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/command_text.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view line, std::string_view key) {
    std::fprintf(stderr, "extractStringField: %s\nkey:  [%.*s]\nline: [%.*s]\n", what, static_cast<int>(key.size()),
                 key.data(), static_cast<int>(line.size()), line.data());
    std::abort();
}

// How a host writes a string value for the bridge (the escapes the reader gives back).
std::string escapeForHost(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

void checkArbitrary(std::string_view line, std::string_view key) {
    const std::string value = app::extractStringField(line, key);
    if (value.size() > line.size()) fail("value longer than the line", line, key);
    if (value.empty()) return;
    const std::string search = "\"" + std::string(key) + "\":\"";
    const std::size_t start = line.find(search);
    if (start == std::string_view::npos) fail("value without its key", line, key);
    const std::size_t after = start + search.size();
    if (line.find('"', after) == std::string_view::npos) fail("value without a closing quote", line, key);
    if (value.size() > line.size() - after) fail("value longer than the text after its key", line, key);
}

void checkRoundTrip(std::string_view prefix, std::string_view key, std::string_view value, std::string_view suffix) {
    const std::string search = "\"" + std::string(key) + "\":\"";
    const std::string line = std::string(prefix) + search + escapeForHost(value) + "\"" + std::string(suffix);
    if (line.find(search) != prefix.size()) return;  // the key is found earlier: another value
    if (app::extractStringField(line, key) != value) fail("escaped value does not come back", line, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool roundTrip = input.ConsumeBool();
    const std::string key = input.ConsumeRandomLengthString(32);
    if (roundTrip) {
        const std::string prefix = input.ConsumeRandomLengthString(256);
        const std::string value = input.ConsumeRandomLengthString(256);
        const std::string suffix = input.ConsumeRemainingBytesAsString();
        checkRoundTrip(prefix, key, value, suffix);
    } else {
        checkArbitrary(input.ConsumeRemainingBytesAsString(), key);
    }
    return 0;
}
