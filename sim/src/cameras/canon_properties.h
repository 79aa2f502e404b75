// An EOS body's exposure properties as the virtual Canon keeps them: Canon's codes, each
// value in a 4-byte slot, with the allowed values and what the camera shows for each.
#pragma once

#include "cameras/properties.h"

namespace sim::detail {

// Aperture, shutter speed, ISO, exposure compensation (the first four, in the order and
// with the values the body reported before it told of its allowed lists), white balance and
// battery.
PropertySet canonPropertySet();

}  // namespace sim::detail
