// Pictures for the virtual cameras: small real images, and images of any size made by
// padding one with comment segments whose bytes are computed when they are read.
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "cameras/jpeg_encoder.h"
#include "cameras/test_card.h"
#include "sim/world.h"

namespace sim {

// The smallest kind of picture here: a 64 by 48 colour test card as the encoder leaves it, with no
// padding, so its length depends on the seed and cannot be chosen.
std::vector<std::uint8_t> makeJpeg(std::uint32_t seed) { return jpeg::encode(jpeg::testCard(64, 48, 3, seed)); }

namespace {

constexpr std::uint64_t kMaxSegment = 0xFFFF + 2;  // marker, length field and 65533 payload bytes
constexpr std::size_t kPatternLength = 4096;

// Bytes before which the padding goes: SOI and, when present, the JFIF APP0 segment
// (which has to come first).
std::size_t paddingPosition(const std::vector<std::uint8_t>& image) {
    // The two length bytes count themselves and the segment's payload but not the marker before
    // them, so the segment ends at 2 (SOI) + 2 (marker) + length. With a length of 16 the padding
    // goes in at byte 20.
    if (image.size() > 6 && image[2] == 0xFF && image[3] == 0xE0) return 4 + ((image[4] << 8) | image[5]);
    return 2;
}

// Serves an image of the requested size as three regions: the head of a real JPEG, comment
// segments, then the rest of that JPEG. The constructor settles the layout and the payload
// pattern, and nothing is changed afterwards, so read computes any range without storing the
// padding. Memory use therefore stays about the same however large the size is.
class SyntheticJpeg final : public ObjectData {
public:
    SyntheticJpeg(std::uint64_t size, std::uint32_t seed) : size_(size) {
        // The colour picture when it fits, else smaller grey ones.
        const std::array<jpeg::Image, 3> candidates{jpeg::testCard(64, 48, 3, seed), jpeg::testCard(16, 16, 1, seed),
                                                    jpeg::testCard(8, 8, 1, seed)};
        for (const auto& candidate : candidates) {
            auto image = jpeg::encode(candidate);
            // A candidate fits when it has exactly the right size or leaves at least 4 bytes, the
            // length of an empty comment segment. A gap of 1 to 3 bytes cannot be filled, so the
            // next candidate is tried.
            if (image.size() == size || image.size() + 4 <= size) {
                image_ = std::move(image);
                break;
            }
        }
        if (image_.empty()) throw std::invalid_argument("syntheticJpeg: size too small for a JPEG image");
        prefix_ = paddingPosition(image_);
        padding_ = size - image_.size();
        if (padding_ > 0) {
            // Rounded up. For 65539 bytes of padding this gives 2 segments with 2 bytes left for
            // the last; the next steps then make the lengths 65535 and 4, which still add up to
            // 65539. A single segment never needs to borrow, as the padding is at least 4 bytes.
            segments_ = (padding_ + kMaxSegment - 1) / kMaxSegment;
            lastLength_ = padding_ - (segments_ - 1) * kMaxSegment;
            secondLastLength_ = kMaxSegment;
            if (lastLength_ < 4) {  // the last segment needs room for its own header
                secondLastLength_ -= 4 - lastLength_;
                lastLength_ = 4;
            }
        }
        std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
        // The bytes stay within printable ASCII (32 to 126), so the payload never holds 0xFF,
        // which starts a marker. Storing the pattern twice lets a copy begin at any phase and run
        // on without wrapping.
        for (std::size_t i = 0; i < kPatternLength; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            pattern_[i] = pattern_[i + kPatternLength] = static_cast<std::uint8_t>(' ' + state % 95);
        }
    }

    std::uint64_t size() const override { return size_; }

    void read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
        // Written as a subtraction because offset + n could overflow; the first test keeps size_ -
        // offset from going below zero.
        if (offset > size_ || n > size_ - offset) throw std::out_of_range("ObjectData::read");
        while (n > 0) {
            const std::size_t done = readSome(offset, out, n);
            offset += done;
            out += done;
            n -= done;
        }
    }

private:
    // Copies a run of bytes from one region; returns how many.
    std::size_t readSome(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
        // Returns at least one byte for n > 0, which is what lets the loop in read finish. A
        // request that crosses a border is cut there and continued by the next call.
        if (offset < prefix_) {
            const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, prefix_ - offset));
            std::memcpy(out, image_.data() + offset, k);
            return k;
        }
        if (offset < prefix_ + padding_) return readPadding(offset - prefix_, out, n);
        // Past the padding, the object's bytes are the image's bytes moved up by padding_.
        const std::uint64_t at = offset - padding_;
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, image_.size() - at));
        std::memcpy(out, image_.data() + at, k);
        return k;
    }

    std::size_t readPadding(std::uint64_t rel, std::uint8_t* out, std::size_t n) const {
        std::uint64_t index = rel / kMaxSegment;
        std::uint64_t start = index * kMaxSegment;
        std::uint64_t length = kMaxSegment;
        // Dividing by kMaxSegment is right only while the segments before rel are full, so the
        // last two are worked out from their stored lengths. With lengths 65535 and 4, rel 65535
        // divides to index 0 but is the first byte of segment 1.
        if (index >= segments_ - 1 || (segments_ >= 2 && index == segments_ - 2)) {
            // The last two segments may be shorter than the others.
            const std::uint64_t secondLastStart = (segments_ - 2) * kMaxSegment;
            // With a single segment, segments_ - 2 wraps around, so secondLastStart may be used
            // only after the segments_ >= 2 test.
            if (segments_ >= 2 && rel < secondLastStart + secondLastLength_) {
                index = segments_ - 2;
                start = secondLastStart;
                length = secondLastLength_;
            } else {
                index = segments_ - 1;
                start = segments_ >= 2 ? secondLastStart + secondLastLength_ : 0;
                length = lastLength_;
            }
        }
        const std::uint64_t j = rel - start;
        if (j < 4) {
            // The length field leaves out the two marker bytes; a full segment gives 65535, the
            // largest value it can hold. A read may begin inside the header, hence header + j.
            const std::uint64_t field = length - 2;
            const std::uint8_t header[4] = {0xFF, 0xFE, static_cast<std::uint8_t>(field >> 8),
                                            static_cast<std::uint8_t>(field & 0xFF)};
            const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, 4 - j));
            std::memcpy(out, header + j, k);
            return k;
        }
        const std::uint64_t payloadAt = j - 4;
        // The shift of 31 per segment makes neighbouring segments start at different places in the
        // pattern. The phase is at most 4095 and k at most 4096, so the copy stays inside the
        // doubled array.
        const std::size_t phase = static_cast<std::size_t>((payloadAt + index * 31) % kPatternLength);
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>({n, length - j, kPatternLength}));
        std::memcpy(out, pattern_.data() + phase, k);
        return k;
    }

    std::uint64_t size_;
    std::vector<std::uint8_t> image_;
    std::size_t prefix_ = 0;
    // Zero when the encoded image already has the requested size; readPadding is then never
    // reached.
    std::uint64_t padding_ = 0;
    std::uint64_t segments_ = 0;
    // Counts only when there are two or more segments.
    std::uint64_t secondLastLength_ = 0;
    std::uint64_t lastLength_ = 0;
    std::array<std::uint8_t, 2 * kPatternLength> pattern_{};
};

}  // namespace

std::shared_ptr<const ObjectData> syntheticJpeg(std::uint64_t size, std::uint32_t seed) {
    return std::make_shared<SyntheticJpeg>(size, seed);
}

}  // namespace sim
