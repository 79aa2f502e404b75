// The picture the virtual cameras take: a test card that differs with every seed.
#pragma once

#include <cstdint>

#include "cameras/jpeg_encoder.h"

namespace sim::jpeg {

// Gradients and a checker pattern, `components` 1 (grey) or 3 (RGB).
Image testCard(int width, int height, int components, std::uint32_t seed);

}  // namespace sim::jpeg
