/*
 * Draws a picture from its size and a seed alone, so equal arguments give equal pixels.
 */
#include "cameras/test_card.h"

#include <algorithm>

namespace sim::jpeg {

Image testCard(int width, int height, int components, std::uint32_t seed) {
    Image image;
    image.width = width;
    image.height = height;
    image.components = components;
    image.pixels.resize(static_cast<std::size_t>(width) * height * components);
    const std::uint32_t hue = seed * 2654435761u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Squares of 8 by 8 pixels; an odd seed swaps the light and dark ones.
            const bool checker = ((x / 8) + (y / 8) + static_cast<int>(seed)) % 2 == 0;
            // The sums may pass 255 and wrap in the cast, which puts a jump in the gradient. The
            // max keeps a picture one pixel wide or high from dividing by zero.
            const std::uint8_t base[3] = {
                static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1) + (hue & 0xFF)),
                static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1) + ((hue >> 8) & 0xFF)),
                static_cast<std::uint8_t>((checker ? 200 : 40) + ((hue >> 16) & 0x3F)),
            };
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * components];
            if (components == 1) {
                p[0] = static_cast<std::uint8_t>((base[0] + base[1] + base[2]) / 3);
            } else {
                // Writes three bytes per pixel, so components has to be 3 here.
                for (int c = 0; c < 3; ++c) p[c] = base[c];
            }
        }
    }
    return image;
}

}  // namespace sim::jpeg
