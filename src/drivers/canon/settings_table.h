// An EOS body's properties of the settings and the texts of their codes: the one table of
// Canon's encodings (values in their 4-byte slot, as the event records carry them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/names.h"

namespace drivers {

std::uint32_t canonProperty(settings::Name name);
std::optional<settings::Name> canonSetting(std::uint32_t property);
// The code of a value as its 4-byte slot holds it: exposure compensation is its low byte
// alone (bodies leave the rest of the slot as they please).
std::int64_t canonCode(settings::Name name, std::int64_t slot);

std::optional<std::string> canonText(settings::Name name, std::int64_t code);

}  // namespace drivers
