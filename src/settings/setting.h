// A camera's settings as a host sees them: each one's value and the choices the camera offers
// now, as texts photographers write ("800", "5.6", "1/125", "+0.3", "daylight"), and the way
// from a maker's codes to those texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/names.h"

namespace settings {

// The value given to a setting whose code has no text.
inline constexpr std::string_view kUnknownValue = "unknown";

struct Setting {
    Name name = Name::Iso;
    std::string value;
    std::vector<std::string> choices;  // in the camera's order, each once
};

// In the order of kNames; a setting the camera lacks is left out.
using Settings = std::vector<Setting>;

const Setting* findSetting(const Settings& all, Name name);
bool offers(const Setting& setting, std::string_view value);

// A setting as the camera holds it: its current code and the codes it allows now, in its
// order, with the code's width and signedness left to the maker.
struct Coded {
    Name name = Name::Iso;
    std::int64_t current = 0;
    std::vector<std::int64_t> allowed;
};

// A maker's texts of its codes: nothing for a code it has no text for.
using TextOf = std::function<std::optional<std::string>(Name, std::int64_t)>;

// The setting in texts: codes without a text, and texts met before, are left out of the
// choices; a current code without a text is kUnknownValue.
Setting describe(const Coded& coded, const TextOf& textOf);

// The first allowed code whose text is `value`; nothing when no choice is.
std::optional<std::int64_t> codeFor(const Coded& coded, const TextOf& textOf, std::string_view value);

}  // namespace settings
