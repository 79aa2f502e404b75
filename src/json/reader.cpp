/*
 * Turns JSON text into a tree of values by recursive descent and gives typed access to the result.
 * A single cursor walks the text; a parsing step that fails records an error and returns nothing,
 * and its callers pass that straight up. Numbers stay in their source spelling until a caller asks
 * for a type, so a 64-bit integer loses no digits on the way through a double.
 */
#include "json/reader.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace json {

Value Value::boolean(bool b) {
    Value v;
    v.kind_ = Kind::Bool;
    v.bool_ = b;
    return v;
}

// The text is not checked here. The typed readers expect a valid, non-empty JSON number, which
// parseNumber delivers.
Value Value::number(std::string text) {
    Value v;
    v.kind_ = Kind::Number;
    v.text_ = std::move(text);
    return v;
}

Value Value::string(std::string text) {
    Value v;
    v.kind_ = Kind::String;
    v.text_ = std::move(text);
    return v;
}

Value Value::array(std::vector<Value> items) {
    Value v;
    v.kind_ = Kind::Array;
    v.items_ = std::move(items);
    return v;
}

Value Value::object(std::vector<Member> members) {
    Value v;
    v.kind_ = Kind::Object;
    v.members_ = std::move(members);
    return v;
}

// The first match wins: in {"a":1,"a":2} the key a gives 1. The pointer leads into this value, so
// it must not be used after the value is gone.
const Value* Value::find(std::string_view key) const {
    for (const Member& member : members_) {
        if (member.first == key) return &member.second;
    }
    return nullptr;
}

namespace {

// Goes by spelling, not by value: 1.0 and 1e3 do not count as integers.
bool isPlainInteger(const std::string& text) { return text.find_first_of(".eE") == std::string::npos; }

template <class T>
std::optional<T> integer(const std::string& text) {
    T value{};
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(first, last, value);
    // Both checks are needed: ec reports overflow, as for 18446744073709551616 in 64 bits, and ptr
    // shows whether the whole text was used.
    if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint64_t> Value::asUint64() const {
    // Even -0 gives nothing here, while asInt64 reads it as 0. front() relies on the text not
    // being empty.
    if (kind_ != Kind::Number || !isPlainInteger(text_) || text_.front() == '-') return std::nullopt;
    return integer<std::uint64_t>(text_);
}

std::optional<std::int64_t> Value::asInt64() const {
    if (kind_ != Kind::Number || !isPlainInteger(text_)) return std::nullopt;
    return integer<std::int64_t>(text_);
}

std::optional<double> Value::asDouble() const {
    if (kind_ != Kind::Number) return std::nullopt;
    // The result may be rounded: 9007199254740993 comes back as 9007199254740992, where asInt64
    // keeps it exact. 1e999 becomes infinity, not nothing.
    return std::strtod(text_.c_str(), nullptr);
}

const char* Value::kindName() const {
    switch (kind_) {
        case Kind::Null: return "null";
        case Kind::Bool: return "boolean";
        case Kind::Number: return "number";
        case Kind::String: return "string";
        case Kind::Array: return "array";
        case Kind::Object: return "object";
    }
    return "?";
}

namespace {

// One instance parses one text, since the cursor and the error are never reset. A parsing method
// starts with pos_ on the first character of its item and, when it succeeds, leaves pos_ just past
// the last.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<Value> document(ParseError* error) {
        skipSpace();
        std::optional<Value> value = parseValue(0);
        if (value) {
            skipSpace();
            // Without this check, 1 2 would pass as the number 1; it fails at offset 2 instead.
            if (pos_ != text_.size()) {
                fail("unexpected text after the JSON value");
                value.reset();
            }
        }
        if (!value && error != nullptr) {
            *error = error_;
            error->line = 1;
            error->column = 1;
            for (std::size_t i = 0; i < error_.offset && i < text_.size(); ++i) {
                if (text_[i] == '\n') {
                    ++error->line;
                    error->column = 1;
                } else {
                    ++error->column;
                }
            }
        }
        return value;
    }

private:
    // The first failure is kept and later ones are ignored. The offset is taken from pos_, so the
    // cursor must stand on the offending character before the call.
    void fail(std::string message) {
        if (!failed_) {
            failed_ = true;
            error_.offset = pos_;
            error_.message = std::move(message);
        }
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    // The NUL given at the end matches no character the grammar looks for, so callers can compare
    // without testing for the end first.
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    void skipSpace() {
        while (!atEnd()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    bool literal(std::string_view word) {
        // substr stops at the end of the text, so a cut-off tru compares unequal. What follows the
        // word is left to the caller: truex passes here and fails there at the x.
        if (text_.substr(pos_, word.size()) != word) {
            fail("invalid literal");
            return false;
        }
        pos_ += word.size();
        return true;
    }

    // Expects spaces to be skipped already. depth is the number of containers open around this
    // value; the outermost container therefore gets depth 1.
    std::optional<Value> parseValue(int depth) {
        if (atEnd()) {
            fail("unexpected end of text");
            return std::nullopt;
        }
        switch (peek()) {
            case '{': return parseObject(depth + 1);
            case '[': return parseArray(depth + 1);
            case '"': {
                std::optional<std::string> s = parseString();
                if (!s) return std::nullopt;
                return Value::string(std::move(*s));
            }
            case 't': return literal("true") ? std::optional<Value>(Value::boolean(true)) : std::nullopt;
            case 'f': return literal("false") ? std::optional<Value>(Value::boolean(false)) : std::nullopt;
            case 'n': return literal("null") ? std::optional<Value>(Value::null()) : std::nullopt;
            // A character that can start no value also ends up here, and parseNumber reports it.
            default: return parseNumber();
        }
    }

    std::optional<Value> parseObject(int depth) {
        // Every level uses stack, so without the limit a long run of opening brackets could
        // exhaust it. A depth of exactly kMaxDepth is still accepted.
        if (depth > kMaxDepth) {
            fail("nested too deeply");
            return std::nullopt;
        }
        ++pos_;  // {
        std::vector<Member> members;
        skipSpace();
        // The empty object is accepted only before the loop. After a comma a key must follow, so
        // {"a":1,} fails at the closing brace.
        if (peek() == '}') {
            ++pos_;
            return Value::object(std::move(members));
        }
        while (true) {
            skipSpace();
            if (peek() != '"') {
                fail("expected a string as object key");
                return std::nullopt;
            }
            std::optional<std::string> key = parseString();
            if (!key) return std::nullopt;
            skipSpace();
            if (peek() != ':') {
                fail("expected ':' after an object key");
                return std::nullopt;
            }
            ++pos_;
            skipSpace();
            std::optional<Value> value = parseValue(depth);
            if (!value) return std::nullopt;
            // Duplicate keys are all kept, in source order.
            members.emplace_back(std::move(*key), std::move(*value));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return Value::object(std::move(members));
            }
            fail("expected ',' or '}' in an object");
            return std::nullopt;
        }
    }

    std::optional<Value> parseArray(int depth) {
        if (depth > kMaxDepth) {
            fail("nested too deeply");
            return std::nullopt;
        }
        ++pos_;  // [
        std::vector<Value> items;
        skipSpace();
        // As with objects, this is tested before the first item alone: in [1,] the closing bracket
        // reaches parseNumber and is an unexpected character.
        if (peek() == ']') {
            ++pos_;
            return Value::array(std::move(items));
        }
        while (true) {
            skipSpace();
            std::optional<Value> value = parseValue(depth);
            if (!value) return std::nullopt;
            items.push_back(std::move(*value));
            skipSpace();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return Value::array(std::move(items));
            }
            fail("expected ',' or ']' in an array");
            return std::nullopt;
        }
    }

    // Checks the grammar and keeps the spelling; nothing is converted, so no number is too large
    // here.
    std::optional<Value> parseNumber() {
        const std::size_t start = pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (!atEnd() && peek() >= '0' && peek() <= '9') ++pos_;
            return pos_ > from;
        };
        if (peek() == '-') ++pos_;
        // A leading zero stands alone: in 012 the number ends after the 0 and the caller fails on
        // the 1.
        if (peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            // An unmoved cursor means there was not even a minus sign, so this was no number at
            // all.
            fail(pos_ == start ? "unexpected character" : "invalid number");
            return std::nullopt;
        }
        if (peek() == '.') {
            ++pos_;
            if (!digits()) {
                fail("invalid number");
                return std::nullopt;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!digits()) {
                fail("invalid number");
                return std::nullopt;
            }
        }
        return Value::number(std::string(text_.substr(start, pos_ - start)));
    }

    std::optional<unsigned> hex4() {
        if (pos_ + 4 > text_.size()) {
            fail("incomplete \\u escape");
            return std::nullopt;
        }
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                // Steps back so that the error offset names the bad digit, not the character after
                // it.
                --pos_;
                fail("invalid hex digit in a \\u escape");
                return std::nullopt;
            }
        }
        return value;
    }

    // Expects at most 0x10FFFF, the highest value a surrogate pair can give. For example, 0xE9
    // becomes the two bytes 0xC3 0xA9.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::optional<std::string> parseString() {
        ++pos_;  // opening quote
        std::string out;
        while (true) {
            if (atEnd()) {
                fail("unterminated string");
                return std::nullopt;
            }
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            // The cast lets UTF-8 bytes from 0x80 up pass where char is signed. A raw tab or line
            // feed is refused; it has to be escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character inside a string");
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            ++pos_;
            if (atEnd()) {
                fail("unterminated string");
                return std::nullopt;
            }
            const char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::optional<unsigned> unit = hex4();
                    if (!unit) return std::nullopt;
                    unsigned cp = *unit;
                    // Code points above 0xFFFF arrive as two escapes, high half first, so the
                    // second is read ahead before anything is appended.
                    if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
                        const std::size_t save = pos_;
                        pos_ += 2;
                        std::optional<unsigned> low = hex4();
                        if (!low) return std::nullopt;
                        if (*low >= 0xDC00 && *low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                        } else {
                            pos_ = save;  // not a pair: the next escape stands on its own
                        }
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    // Back onto the character after the backslash, where the error belongs.
                    --pos_;
                    fail("invalid escape in a string");
                    return std::nullopt;
            }
        }
    }

    // A view, not a copy: the caller's text must outlive the parser.
    std::string_view text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    // Holds just the offset and message from fail; document adds line and column to the caller's
    // copy.
    ParseError error_;
};

}  // namespace

// error may be null and is left untouched on success. The values own their strings, so text need
// not outlive the result.
std::optional<Value> parse(std::string_view text, ParseError* error) { return Parser(text).document(error); }

}  // namespace json
