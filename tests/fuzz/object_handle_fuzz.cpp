// parseObjectHandle on any text, against C's strtoull with automatic base read by the
// documented rules: leading white space, a sign, 0x/0X or 0 for the base, digits up to the
// first other character; a minus sign negates modulo 2^32; no digit, or a value above
// 0xFFFFFFFF, is no handle.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "objects/object_handle.h"

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::optional<std::uint32_t> reference(std::string_view text) {
    // strtoull stops at the first NUL, and so does the digit scan of the parser (a NUL is no digit).
    const std::string bytes(text.substr(0, text.find('\0')));
    std::size_t first = 0;
    while (first < bytes.size() && isCSpace(bytes[first])) ++first;
    const bool negative = first < bytes.size() && bytes[first] == '-';

    errno = 0;
    char* end = nullptr;
    const unsigned long long read = std::strtoull(bytes.c_str(), &end, 0);
    if (end == bytes.c_str()) return std::nullopt;  // no digit converted
    if (errno == ERANGE) return std::nullopt;       // beyond even 64 bits
    // strtoull negates a signed text in 64 bits; take the magnitude back.
    const unsigned long long magnitude = negative ? 0ull - read : read;
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    const auto handle = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0u - handle) : handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::uint32_t> got = objects::parseObjectHandle(text);
    const std::optional<std::uint32_t> want = reference(text);
    if (got != want) {
        std::fprintf(stderr, "parseObjectHandle(\"%.*s\"): got %s%08x, want %s%08x\n", static_cast<int>(size),
                     text.data(), got ? "0x" : "none ", got.value_or(0), want ? "0x" : "none ", want.value_or(0));
        std::abort();
    }
    return 0;
}
