/*
 * Checks, finds and converts property values, which are held as signed 64-bit numbers whatever
 * their wire type. PropertySet finds the property, SimProperty tests a value or maps its shown
 * text to a code, and putValue and valueOf turn numbers into bytes and back. The pointers the
 * finders return point into the set's vector, so a later add can leave them dangling.
 */
#include "cameras/properties.h"

#include "cameras/ptp_codes.h"

namespace sim::detail {

bool SimProperty::allows(std::int64_t value) const {
    // A range takes precedence over the list, and its step must not be zero because of the
    // remainder. With 0, 100, 1 the value 82 passes and 101 fails. With neither form nothing is
    // allowed.
    if (range) return value >= (*range)[0] && value <= (*range)[1] && ((value - (*range)[0]) % (*range)[2]) == 0;
    for (const ShownValue& shown : allowed) {
        if (shown.code == value) return true;
    }
    return false;
}

std::optional<std::int64_t> SimProperty::codeOf(std::string_view text) const {
    for (const ShownValue& shown : allowed) {
        if (shown.text == text) return shown.code;
    }
    return std::nullopt;
}

SimProperty* PropertySet::find(std::uint32_t code) {
    for (SimProperty& property : properties_) {
        if (property.code == code) return &property;
    }
    return nullptr;
}

const SimProperty* PropertySet::find(std::uint32_t code) const {
    for (const SimProperty& property : properties_) {
        if (property.code == code) return &property;
    }
    return nullptr;
}

SimProperty* PropertySet::findSetting(std::string_view setting) {
    for (SimProperty& property : properties_) {
        // Properties without a setting name are skipped, so an empty name finds nothing.
        if (!property.setting.empty() && property.setting == setting) return &property;
    }
    return nullptr;
}

void putValue(ptp::ByteWriter& w, std::uint16_t type, std::int64_t value) {
    const auto raw = static_cast<std::uint64_t>(value);
    switch (ptp::widthOf(type)) {
        case 1: w.u8(static_cast<std::uint8_t>(raw)); break;
        case 2: w.u16(static_cast<std::uint16_t>(raw)); break;
        case 4: w.u32(static_cast<std::uint32_t>(raw)); break;
        default: w.u64(raw); break;
    }
}

std::optional<std::int64_t> valueOf(std::uint16_t type, const std::vector<std::uint8_t>& data) {
    const std::size_t width = ptp::widthOf(type);
    if (width == 0 || width > 8 || data.size() < width) return std::nullopt;
    std::uint64_t raw = 0;
    // The lowest byte comes first in the data, so the loop runs down from the top one; bytes
    // beyond the width are ignored.
    for (std::size_t i = width; i-- > 0;) raw = raw << 8 | data[i];
    // Extends the sign: bytes D4 FE of a signed 16-bit type give 0xFED4, which becomes -300. Width
    // 8 is excluded because its mask would need a shift by 64, which is undefined.
    if (ptp::isSigned(type) && width < 8 && (raw >> (8 * width - 1)) != 0)
        raw |= ~((std::uint64_t{1} << (8 * width)) - 1);
    return static_cast<std::int64_t>(raw);
}

std::vector<std::uint8_t> propertyDescDataset(const SimProperty& property) {
    ptp::ByteWriter w;
    w.u16(property.code).u16(property.type).u8(property.settable ? 1 : 0);
    putValue(w, property.type, property.current);  // factory default
    putValue(w, property.type, property.current);
    if (property.range) {
        w.u8(ptp::kFormRange);
        for (std::int64_t bound : *property.range) putValue(w, property.type, bound);
    } else if (!property.allowed.empty()) {
        w.u8(ptp::kFormEnumeration).u16(static_cast<std::uint16_t>(property.allowed.size()));
        for (const ShownValue& shown : property.allowed) putValue(w, property.type, shown.code);
    } else {
        w.u8(ptp::kFormNone);
    }
    return w.take();
}

}  // namespace sim::detail
