// Factories of the cameras with vendor operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "cameras/camera.h"

namespace sim::detail {

// The caller alone owns the returned camera and drives it through the Camera interface, so
// concrete classes stay private; nullopt for captureBytes means small pictures.
std::unique_ptr<Camera> makeCanonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes);
std::unique_ptr<Camera> makeSonyCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes);
std::unique_ptr<Camera> makeNikonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes);

}  // namespace sim::detail
