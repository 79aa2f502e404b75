/*
 * Turns settings into wire names and back by scanning one shared table.
 */
#include "settings/names.h"

namespace settings {
namespace {

// A setting missing here would be written as "iso", the first row's key.
constexpr Keyed<std::string_view> kWords[] = {
    {Name::Iso, "iso"},
    {Name::Aperture, "aperture"},
    {Name::ShutterSpeed, "shutter_speed"},
    {Name::ExposureCompensation, "exposure_compensation"},
    {Name::WhiteBalance, "white_balance"},
};

}  // namespace

std::string_view wireName(Name name) { return keyOf(kWords, name); }

std::optional<Name> nameNamed(std::string_view text) { return nameOf(kWords, text); }

}  // namespace settings
