// JPEG files for the pictures the virtual cameras take, written by libjpeg.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::jpeg {

struct Image {
    int width = 0;
    int height = 0;
    int components = 3;                // 1 (grey) or 3 (RGB)
    std::vector<std::uint8_t> pixels;  // row-major, `components` bytes a pixel
};

// A baseline JFIF file holding the image at a fixed quality. The same image always gives
// the same bytes, whichever build of libjpeg-turbo (with or without its SIMD code) runs.
std::vector<std::uint8_t> encode(const Image& image);

}  // namespace sim::jpeg
