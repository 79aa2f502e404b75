// A small baseline JPEG encoder (sequential DCT, Huffman coding with the standard tables)
// for the pictures the virtual cameras take.
#pragma once

#include <cstdint>
#include <vector>

namespace sim::jpeg {

struct Image {
    int width = 0;
    int height = 0;
    int components = 3;               // 1 (grey) or 3 (RGB, stored as YCbCr 4:4:4)
    std::vector<std::uint8_t> pixels; // row-major, `components` bytes a pixel
};

// A JFIF file holding the image at a fixed quality.
std::vector<std::uint8_t> encode(const Image& image);

// A test card: gradients and a checker pattern that differ with every seed.
Image testCard(int width, int height, int components, std::uint32_t seed);

}  // namespace sim::jpeg
