// A virtual camera's device properties: each one's code, data type and current value, and
// the values it allows with the text the camera shows for each (what a photographer reads
// on its screen and turns its dial to). Each maker's camera keeps its own set, with its
// maker's codes and encodings (canon_properties.cpp, sony_properties.cpp,
// standard_properties.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cameras/byte_writer.h"
#include "sim/world.h"

namespace sim::detail {

struct ShownValue {
    std::int64_t code;
    std::string text;
};

struct SimProperty {
    SimProperty(std::uint16_t code_, std::uint16_t type_, bool settable_, std::int64_t current_,
                std::vector<ShownValue> allowed_, std::string setting_)
        : code(code_),
          type(type_),
          settable(settable_),
          current(current_),
          allowed(std::move(allowed_)),
          setting(std::move(setting_)) {}

    std::uint16_t code = 0;
    std::uint16_t type = 0;
    bool settable = true;
    std::int64_t current = 0;
    std::vector<ShownValue> allowed;  // an enumeration in the camera's order; empty = no form
    std::string setting;              // the host's name of the setting it holds ("iso"); "" for none
    // A range form (minimum, maximum, step) instead of an enumeration.
    std::optional<std::array<std::int64_t, 3>> range;

    bool allows(std::int64_t value) const;
    // The code of a shown text; nothing when no allowed value shows it.
    std::optional<std::int64_t> codeOf(std::string_view text) const;
};

class PropertySet {
public:
    void add(SimProperty property) { properties_.push_back(std::move(property)); }
    SimProperty* find(std::uint32_t code);
    const SimProperty* find(std::uint32_t code) const;
    SimProperty* findSetting(std::string_view setting);
    const std::vector<SimProperty>& all() const { return properties_; }
    std::vector<SimProperty>& all() { return properties_; }
    bool empty() const { return properties_.empty(); }

private:
    std::vector<SimProperty> properties_;
};

// A value in the width of its data type.
void putValue(ptp::ByteWriter& w, std::uint16_t type, std::int64_t value);
// A value of its data type read from a host's data phase; nothing when it is too short.
std::optional<std::int64_t> valueOf(std::uint16_t type, const std::vector<std::uint8_t>& data);

// The standard GetDevicePropDesc dataset: code, type, get/set, default (the current
// value), current value, form.
std::vector<std::uint8_t> propertyDescDataset(const SimProperty& property);

// The standard device properties of a Nikon or a generic camera (standard_properties.cpp);
// none for the makers that keep theirs apart.
PropertySet standardPropertySet(CameraKind kind);

// The default world's battery level.
inline constexpr std::uint32_t kBatteryPercent = 82;

}  // namespace sim::detail
