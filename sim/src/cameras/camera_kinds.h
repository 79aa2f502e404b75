// Factories of the cameras with vendor operations.
#pragma once

#include <memory>

#include "cameras/camera.h"

namespace sim::detail {

std::unique_ptr<Camera> makeCanonCamera(std::uint32_t seed);
std::unique_ptr<Camera> makeSonyCamera(std::uint32_t seed);
std::unique_ptr<Camera> makeNikonCamera(std::uint32_t seed);

}  // namespace sim::detail
