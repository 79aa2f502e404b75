// Decoding a JPEG with libjpeg, to prove the virtual cameras' pictures are valid images.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace testing_support {

struct DecodedImage {
    int width = 0;
    int height = 0;
    int components = 0;
};

// The image when libjpeg decodes every scanline without an error or a warning; nullopt
// otherwise.
std::optional<DecodedImage> decodeJpeg(const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
