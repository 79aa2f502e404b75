#include "settings/names.h"

namespace settings {
namespace {

struct NameWord {
    Name name;
    std::string_view word;
};

constexpr NameWord kWords[] = {
    {Name::Iso, "iso"},
    {Name::Aperture, "aperture"},
    {Name::ShutterSpeed, "shutter_speed"},
    {Name::ExposureCompensation, "exposure_compensation"},
    {Name::WhiteBalance, "white_balance"},
};

}  // namespace

std::string_view wireName(Name name) {
    for (const NameWord& entry : kWords) {
        if (entry.name == name) return entry.word;
    }
    return kWords[0].word;  // every enumerator has its row
}

std::optional<Name> nameNamed(std::string_view text) {
    for (const NameWord& entry : kWords) {
        if (entry.word == text) return entry.name;
    }
    return std::nullopt;
}

}  // namespace settings
