// The settings a host reads and sets on any camera, whatever its maker: their names on the
// wire, in the order a settings line lists them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace settings {

enum class Name { Iso, Aperture, ShutterSpeed, ExposureCompensation, WhiteBalance };

inline constexpr Name kNames[] = {Name::Iso, Name::Aperture, Name::ShutterSpeed, Name::ExposureCompensation,
                                  Name::WhiteBalance};

// A table with one row for every setting and its key somewhere else: its wire name, or a
// maker's property code.
template <typename Key>
struct Keyed {
    Name name;
    Key key;
};

// The setting's key; the first row's when the table lacks it (every table has every setting).
template <typename Key, std::size_t N>
constexpr Key keyOf(const Keyed<Key> (&table)[N], Name name) {
    for (const Keyed<Key>& row : table) {
        if (row.name == name) return row.key;
    }
    return table[0].key;
}

// The setting of that key, or nothing.
template <typename Key, std::size_t N>
constexpr std::optional<Name> nameOf(const Keyed<Key> (&table)[N], const Key& key) {
    for (const Keyed<Key>& row : table) {
        if (row.key == key) return row.name;
    }
    return std::nullopt;
}

// "iso", "aperture", "shutter_speed", "exposure_compensation", "white_balance".
std::string_view wireName(Name name);
// The setting of that wire name (exact, case-sensitive), or nothing.
std::optional<Name> nameNamed(std::string_view text);

}  // namespace settings
