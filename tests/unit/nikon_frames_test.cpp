// A Nikon body's live view frame: the JPEG after a header whose length differs by the body's
// generation, found by its start within the longest header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "drivers/nikon/live_view.h"

namespace {
namespace nikon_frames {

using Bytes = std::vector<std::uint8_t>;

const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0xFF, 0xD9};

Bytes frame(std::size_t header, const Bytes& headerStart = {}) {
    Bytes data(header, 0);
    std::copy(headerStart.begin(), headerStart.end(), data.begin());
    data.insert(data.end(), kJpeg.begin(), kJpeg.end());
    return data;
}

TEST(NikonFrames, TheJpegIsFoundAfterEveryGenerationsHeader) {
    struct Case {
        const char* what;
        Bytes data;
        std::optional<std::size_t> jpegAt;
    };
    const Case cases[] = {
        {"DSLR, 64", frame(64), 64},
        {"DSLR, 128", frame(128), 128},
        {"DSLR, 384", frame(384), 384},
        {"Z, 512", frame(512), 512},
        {"Z, 1024", frame(1024), 1024},
        // FF D8 in the header that starts no JPEG (no marker after it) is passed over.
        {"a stray start in the header", frame(384, {0x00, 0xFF, 0xD8, 0x00, 0xFF, 0xD8}), 384},
        {"no header", kJpeg, 0},
        {"beyond the longest header", frame(1025), std::nullopt},
        {"no JPEG", Bytes(600, 0x11), std::nullopt},
        {"a start cut short", {0x00, 0xFF, 0xD8}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto jpeg = drivers::nikon::liveViewJpeg(c.data);
        ASSERT_EQ(jpeg.has_value(), c.jpegAt.has_value());
        if (!jpeg) continue;
        EXPECT_EQ(jpeg->data(), c.data.data() + *c.jpegAt);
        EXPECT_EQ(jpeg->size(), c.data.size() - *c.jpegAt);
    }
}

}  // namespace nikon_frames
}  // namespace
