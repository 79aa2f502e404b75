// A small, strict JSON reader (RFC 8259) for what the bridge reads as JSON: host command
// lines and world files. It parses a whole text into a tree of values; objects keep their
// members in document order (duplicates included), and numbers keep their text so that
// integers of any width are read exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

class Value;
using Member = std::pair<std::string, Value>;

class Value {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Value() = default;
    static Value null() { return Value(); }
    static Value boolean(bool b);
    // `text` is the number exactly as written (valid JSON number syntax).
    static Value number(std::string text);
    static Value string(std::string text);
    static Value array(std::vector<Value> items);
    static Value object(std::vector<Member> members);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isString() const { return kind_ == Kind::String; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isObject() const { return kind_ == Kind::Object; }

    bool asBool() const { return bool_; }
    // Strings: the decoded UTF-8 text; numbers: the text as written.
    const std::string& text() const { return text_; }
    const std::vector<Value>& items() const { return items_; }
    const std::vector<Member>& members() const { return members_; }

    // The first member with this key, or null when there is none (or this is no object).
    const Value* find(std::string_view key) const;

    // Numbers written as plain integers (no fraction, no exponent) that fit the type;
    // nothing otherwise, and for every other kind.
    std::optional<std::uint64_t> asUint64() const;
    std::optional<std::int64_t> asInt64() const;
    // Any number, as the nearest double; nothing for other kinds.
    std::optional<double> asDouble() const;

    // The JSON type name, for messages: "null", "boolean", "number", "string", "array",
    // "object".
    const char* kindName() const;

private:
    Kind kind_ = Kind::Null;
    bool bool_ = false;
    std::string text_;
    std::vector<Value> items_;
    std::vector<Member> members_;
};

struct ParseError {
    std::size_t offset = 0;  // byte offset of the problem in the text
    std::size_t line = 1;    // 1-based
    std::size_t column = 1;  // 1-based, in bytes
    std::string message;     // what is wrong, e.g. "expected ':' after an object key"
};

// The one JSON value that the whole text holds, with white space around it allowed.
// Strings decode every escape; \uXXXX pairs of surrogates give one character, and a lone
// surrogate is kept in its three-byte form, which is no valid UTF-8, so that whoever uses
// the text can tell it from a real character. Bytes from 0x80 up inside strings are kept
// as they are. Raw control characters inside strings, trailing commas, comments and
// nesting deeper than kMaxDepth are errors.
constexpr int kMaxDepth = 64;
std::optional<Value> parse(std::string_view text, ParseError* error = nullptr);

}  // namespace json
