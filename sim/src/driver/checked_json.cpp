/*
 * Wraps JSON values so that each read either yields a checked C++ value or throws a SpecError
 * naming the place. member(), required() and items() hand out further Checked objects with a
 * longer path, and string(), boolean(), integer() and hresult() end the chain. A Checked only
 * points at its JSON value, so the parsed document must outlive it. Unknown or repeated members
 * are noticed only if the caller runs expectObject().
 */
#include "driver/checked_json.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace sim::detail {

std::string alternatives(std::span<const std::string_view> names) {
    std::string text;
    std::size_t i = 0;
    for (std::string_view name : names) {
        // For three names, ", " goes before the second and " or " before the third: "a, b or c".
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += name;
        ++i;
    }
    return text;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // With a signed char, UTF-8 bytes from 0x80 up would be negative, fall below 0x20 and be
        // escaped; unsigned, they pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void Checked::fail(const std::string& message) const {
    throw SpecError(path_.empty() ? message : path_ + ": " + message);
}

void Checked::expectObject(std::initializer_list<std::string_view> allowed,
                           std::span<const std::string_view> more) const {
    if (!value_->isObject()) fail(std::string("expected an object, found ") + value_->kindName());
    std::vector<std::string_view> names(allowed);
    names.insert(names.end(), more.begin(), more.end());
    const auto& members = value_->members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string& key = members[i].first;
        const std::string where = path_.empty() ? key : path_ + "." + key;
        if (std::find(names.begin(), names.end(), key) == names.end()) {
            throw SpecError(
                where + ": unknown member" +
                (names.empty() ? std::string(" (this object takes none)") : " (known: " + alternatives(names) + ")"));
        }
        // Compares with earlier members only, so the error comes at the second appearance of a
        // key.
        for (std::size_t j = 0; j < i; ++j) {
            if (members[j].first == key) throw SpecError(where + ": member given twice");
        }
    }
}

std::optional<Checked> Checked::member(std::string_view key) const {
    const json::Value* found = value_->find(key);
    if (found == nullptr) return std::nullopt;
    return Checked(*found, path_.empty() ? std::string(key) : path_ + "." + std::string(key));
}

Checked Checked::required(std::string_view key) const {
    std::optional<Checked> found = member(key);
    if (!found) fail("missing member \"" + std::string(key) + "\"");
    return *found;
}

std::vector<Checked> Checked::items() const {
    if (!value_->isArray()) fail(std::string("expected an array, found ") + value_->kindName());
    std::vector<Checked> items;
    const auto& values = value_->items();
    for (std::size_t i = 0; i < values.size(); ++i)
        items.emplace_back(values[i], path_ + "[" + std::to_string(i) + "]");
    return items;
}

std::string Checked::string() const {
    if (!value_->isString()) fail(std::string("expected a string, found ") + value_->kindName());
    return value_->text();
}

bool Checked::boolean() const {
    if (!value_->isBool()) fail(std::string("expected true or false, found ") + value_->kindName());
    return value_->asBool();
}

std::uint64_t Checked::integer(std::uint64_t min, std::uint64_t max) const {
    const std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    if (!value_->isNumber()) fail("expected " + range + ", found " + value_->kindName());
    const std::optional<std::uint64_t> n = value_->asUint64();
    // Both ends are allowed. A number that does not convert to an unsigned 64-bit integer gets the
    // same message as one out of range.
    if (!n || *n < min || *n > max) fail(value_->text() + " is not " + range);
    return *n;
}

std::uint32_t Checked::hresult() const {
    const char* expected = "an HRESULT such as \"0x8007001F\"";
    if (value_->isNumber()) {
        const std::optional<std::int64_t> n = value_->asInt64();
        if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::uint32_t>::max()) {
            fail(value_->text() + " is not " + expected);
        }
        // Conversion is modulo 2^32, so the signed and unsigned spellings agree: -2147024865 and
        // 2147942431 both give 0x8007001F.
        return static_cast<std::uint32_t>(*n);
    }
    if (!value_->isString()) fail(std::string("expected ") + expected + ", found " + value_->kindName());
    const std::string& text = value_->text();
    std::uint32_t value = 0;
    const bool prefixed = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* last = text.data() + text.size();
    // std::from_chars takes no "0x" itself, so parsing starts after it. Ten characters at most
    // leave eight digits, which always fit 32 bits.
    const auto parsed = prefixed && text.size() <= 10
                            ? std::from_chars(text.data() + 2, last, value, 16)
                            : std::from_chars_result{text.data(), std::errc::invalid_argument};
    // Parsing stops at the first character that is no hex digit, so the end check is what rejects
    // "0x80zz".
    if (parsed.ec != std::errc() || parsed.ptr != last) fail(quoted(text) + " is not " + expected);
    return value;
}

}  // namespace sim::detail
