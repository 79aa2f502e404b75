// Reading world files and action lines: a JSON value together with where it sits in the
// document, and readers that check its type, range and members. Every problem becomes a
// SpecError whose text names the place, e.g. `cameras[1].maker: unknown maker "leica" ...`.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"

namespace sim::detail {

class SpecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Checked {
public:
    // `path` is where the value sits: "" for the whole document, else e.g. "cameras[1].maker".
    Checked(const json::Value& value, std::string path) : value_(&value), path_(std::move(path)) {}

    const json::Value& value() const { return *value_; }
    const std::string& path() const { return path_; }

    // Throws a SpecError "<path>: <message>" (the message alone for the whole document).
    [[noreturn]] void fail(const std::string& message) const;

    // An object whose members are all named in `allowed` or `more`, each at most once.
    void expectObject(std::initializer_list<std::string_view> allowed,
                      std::span<const std::string_view> more = {}) const;
    std::optional<Checked> member(std::string_view key) const;
    Checked required(std::string_view key) const;
    std::vector<Checked> items() const;  // of an array

    bool isNull() const { return value_->isNull(); }
    std::string string() const;
    bool boolean() const;
    // A plain integer from min to max.
    std::uint64_t integer(std::uint64_t min, std::uint64_t max) const;
    // An HRESULT: "0x" and one to eight hex digits, or an integer from -2^31 to 2^32-1.
    std::uint32_t hresult() const;

private:
    const json::Value* value_;
    std::string path_;
};

// "a", "a or b", "a, b or c".
std::string alternatives(std::span<const std::string_view> names);
inline std::string alternatives(std::initializer_list<std::string_view> names) {
    return alternatives(std::span<const std::string_view>(names.begin(), names.size()));
}
// A string as JSON writes it, for messages.
std::string quoted(std::string_view text);

}  // namespace sim::detail
