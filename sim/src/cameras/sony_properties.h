// A Sony body's device properties as the virtual Sony keeps them: Sony's codes and
// encodings, with the allowed values and what the camera shows for each.
#pragma once

#include "cameras/properties.h"

namespace sim::detail {

// F-number, exposure program, exposure compensation, shutter speed, ISO and ObjectInMemory
// (in the order and with the values the body has always listed first), then white balance
// and focus indication.
PropertySet sonyPropertySet();

}  // namespace sim::detail
