// A strict reader of one JSON string literal, for the fuzz targets: the whole text must be
// the literal, quotes included, with no raw control character inside, only the escapes JSON
// defines, and \u surrogates only in pairs. Bytes from 0x80 up are taken as they are, so
// the bytes of a text that was not UTF-8 come back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reference_utf.h"

namespace fuzz {

namespace detail {

inline std::optional<std::uint32_t> readHex4(std::string_view text, std::size_t at) {
    if (text.size() < at + 4) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
        const char c = text[k];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace detail

// The decoded bytes of the literal, or nothing when the text is not exactly one literal.
inline std::optional<std::string> readJsonString(std::string_view text) {
    if (text.size() < 2 || text.front() != '"') return std::nullopt;
    std::string out;
    std::size_t i = 1;
    while (i < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == '"') return i + 1 == text.size() ? std::optional<std::string>(out) : std::nullopt;
        if (byte < 0x20) return std::nullopt;
        if (byte != '\\') {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) return std::nullopt;
        const char escape = text[i + 1];
        i += 2;
        switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                const std::optional<std::uint32_t> unit = detail::readHex4(text, i);
                if (!unit) return std::nullopt;
                i += 4;
                char32_t c = *unit;
                if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
                if (c >= 0xD800 && c <= 0xDBFF) {
                    if (text.substr(i, 2) != "\\u") return std::nullopt;
                    const std::optional<std::uint32_t> low = detail::readHex4(text, i + 2);
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                    i += 6;
                    c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
                }
                appendUtf8(out, c);
                break;
            }
            default: return std::nullopt;
        }
    }
    return std::nullopt;  // no closing quote
}

}  // namespace fuzz
