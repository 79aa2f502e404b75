// The pictures of the virtual cameras: small real JPEG images, and synthetic ones of any
// size that cost no memory.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "support/jpeg_check.h"
#include "sim/world.h"

namespace {

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long total = 0, resident = 0;
    statm >> total >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

std::vector<std::uint8_t> readRange(const sim::ObjectData& data, std::uint64_t offset, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    data.read(offset, out.data(), n);
    return out;
}

TEST(JpegImages, MakeJpegGivesAValidImageForEverySeed) {
    const auto first = sim::makeJpeg(1);
    EXPECT_NE(first, sim::makeJpeg(2));
    EXPECT_EQ(first, sim::makeJpeg(1));
    for (std::uint32_t seed : {0u, 1u, 2u, 77u, 0xFFFFFFFFu}) {
        const auto image = testing_support::decodeJpeg(sim::makeJpeg(seed));
        ASSERT_TRUE(image) << "seed " << seed;
        EXPECT_EQ(image->width, 64);
        EXPECT_EQ(image->height, 48);
        EXPECT_EQ(image->components, 3);
    }
}

// Sizes around the points where the padding has to split: the smallest images, exact
// multiples of a full comment segment and the remainders that need rebalancing.
TEST(JpegImages, SyntheticImagesHaveTheExactSizeAndDecode) {
    const std::uint64_t base = sim::makeJpeg(5).size();
    for (std::uint64_t size :
         {std::uint64_t{400}, std::uint64_t{700}, base, base + 4, base + 5, base + 65537, base + 65538, base + 65539,
          base + 65540, base + 65541, base + std::uint64_t{2} * 65537 + 3, std::uint64_t{3'000'001}}) {
        SCOPED_TRACE(size);
        const auto data = sim::syntheticJpeg(size, 5);
        ASSERT_EQ(data->size(), size);
        const auto bytes = data->bytes();
        ASSERT_EQ(bytes.size(), size);
        EXPECT_TRUE(testing_support::decodeJpeg(bytes));
    }
    EXPECT_THROW(sim::syntheticJpeg(100, 5), std::invalid_argument);
}

TEST(JpegImages, HalfAGigabyteCostsNoMemoryAndReadsBackTheSame) {
    constexpr std::uint64_t kSize = 512ull << 20;
    const long before = residentBytes();
    const auto data = sim::syntheticJpeg(kSize, 3);
    EXPECT_LT(residentBytes() - before, 4l << 20);
    ASSERT_EQ(data->size(), kSize);

    // Walk the marker segments from the start: every comment segment's length field leads
    // to the next marker, up to the image's own tables and its scan.
    std::uint64_t at = 2;
    ASSERT_EQ(readRange(*data, 0, 2), (std::vector<std::uint8_t>{0xFF, 0xD8}));
    int comments = 0;
    while (true) {
        const auto header = readRange(*data, at, 4);
        ASSERT_EQ(header[0], 0xFF) << "at " << at;
        if (header[1] == 0xDA) break;  // start of scan
        if (header[1] == 0xFE) ++comments;
        at += 2 + ((header[2] << 8) | header[3]);
        ASSERT_LT(at, kSize);
    }
    EXPECT_EQ(comments, static_cast<int>((kSize + 65536) / 65537));
    EXPECT_EQ(readRange(*data, kSize - 2, 2), (std::vector<std::uint8_t>{0xFF, 0xD9}));

    // The same bytes whichever way a range is cut.
    for (std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{65530}, kSize / 2 + 12345, kSize - 300'000}) {
        const auto whole = readRange(*data, offset, 300'000);
        std::vector<std::uint8_t> pieces;
        for (std::size_t done = 0; done < whole.size();) {
            const std::size_t n = std::min<std::size_t>(4097, whole.size() - done);
            const auto piece = readRange(*data, offset + done, n);
            pieces.insert(pieces.end(), piece.begin(), piece.end());
            done += n;
        }
        EXPECT_EQ(whole, pieces) << "at " << offset;
        EXPECT_EQ(whole, readRange(*sim::syntheticJpeg(kSize, 3), offset, 300'000)) << "deterministic";
    }
    EXPECT_LT(residentBytes() - before, 16l << 20);
}

}  // namespace
