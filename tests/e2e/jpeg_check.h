// Whether bytes are a JPEG image a real decoder accepts: the SOI and EOI markers always,
// and, when the build found libjpeg, a full decode without a single warning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct JpegCheck {
    bool ok = false;
    bool decoded = false;  // false when libjpeg was not available to the build
    int width = 0;
    int height = 0;
    std::string problem;  // why it is not ok
};

JpegCheck checkJpeg(const std::vector<std::uint8_t>& bytes);

}  // namespace e2e
