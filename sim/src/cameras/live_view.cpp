#include "cameras/live_view.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "cameras/jpeg_encoder.h"
#include "cameras/test_card.h"

namespace sim::detail {
namespace {

constexpr unsigned kCycle = 30;  // frames a cycle: the bar crosses the picture once a cycle

// Digits 3 wide and 5 high, a row a byte (bit 2 the left column).
constexpr std::array<std::array<std::uint8_t, 5>, 10> kDigits = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};

void fill(jpeg::Image& image, int x0, int y0, int w, int h, std::uint8_t value) {
    for (int y = std::max(0, y0); y < std::min(image.height, y0 + h); ++y) {
        for (int x = std::max(0, x0); x < std::min(image.width, x0 + w); ++x) {
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.components];
            for (int c = 0; c < image.components; ++c) p[c] = value;
        }
    }
}

jpeg::Image drawFrame(int width, int height, unsigned index) {
    jpeg::Image image = jpeg::testCard(width, height, 3, 0x11FE);
    // The bar crosses the picture once a cycle.
    const int barWidth = std::max(2, width / 40);
    fill(image, static_cast<int>(index) * (width - barWidth) / static_cast<int>(kCycle - 1), 0, barWidth, height, 255);
    // The frame's number in the cycle, two digits in the top left corner.
    const int scale = std::max(2, height / 60);
    const unsigned digits[2] = {index / 10, index % 10};
    for (int d = 0; d < 2; ++d) {
        const int left = scale * 2 + d * scale * 4;
        fill(image, left - scale, scale, scale * 5, scale * 7, 0);
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 3; ++col) {
                if ((kDigits[digits[d]][row] >> (2 - col) & 1) != 0) {
                    fill(image, left + col * scale, scale * 2 + row * scale, scale, scale, 255);
                }
            }
        }
    }
    return image;
}

struct Cycle {
    std::array<std::shared_ptr<const std::vector<std::uint8_t>>, kCycle> frames;
};

}  // namespace

void LiveView::start(Clock::time_point now) {
    on_ = true;
    next_ = now;
}

void LiveView::pauseUntil(Clock::time_point until) { next_ = std::max(next_, until); }

std::optional<std::vector<std::uint8_t>> LiveView::take(const LiveViewFormat& format, Clock::time_point now) {
    if (!on_ || now < next_) return std::nullopt;
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / std::max(1, format.maxFps));
    // The camera makes frames at its own pace: the next one is due one interval after this
    // one was due, or now when the host fell behind.
    next_ = std::max(next_ + interval, now);
    const auto picture = liveViewPicture(format.width, format.height, static_cast<unsigned>(taken_ % kCycle));
    ++taken_;
    return stampedFrame(*picture, now);
}

std::shared_ptr<const std::vector<std::uint8_t>> liveViewPicture(int width, int height, unsigned index) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, Cycle> cycles;
    std::lock_guard lock(mutex);
    auto& frame = cycles[{width, height}].frames[index % kCycle];
    if (!frame)
        frame =
            std::make_shared<const std::vector<std::uint8_t>>(jpeg::encode(drawFrame(width, height, index % kCycle)));
    return frame;
}

std::vector<std::uint8_t> stampedFrame(const std::vector<std::uint8_t>& jpeg, LiveView::Clock::time_point at) {
    const std::string text =
        "brindle-frame-ns=" +
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
    const std::size_t length = text.size() + 2;
    // After the start and, when there is one, the JFIF segment, which has to come first.
    std::size_t at2 = 2;
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at2 = 4 + ((jpeg[4] << 8) | jpeg[5]);
    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size() + length + 2);
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at2));
    out.push_back(0xFF);
    out.push_back(0xFE);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at2), jpeg.end());
    return out;
}

}  // namespace sim::detail
