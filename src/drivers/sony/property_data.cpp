#include "drivers/sony/property_data.h"

#include <cstddef>

#include "drivers/sony/ptp_codes.h"

namespace drivers {
namespace {

constexpr std::uint16_t kTypeString = 0xFFFF;
constexpr std::uint16_t kArrayFlag = 0x4000;
constexpr std::uint8_t kFormRange = 1;
constexpr std::uint8_t kFormEnumeration = 2;
// A u16 below this where the next record's code would be is the count of a second
// enumeration list.

// Reads little-endian values and skips over values of PTP data types, failing (for good)
// at the end of the data or at a type it does not know.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return at_ >= data_.size(); }

    std::uint64_t number(std::size_t width) {
        if (!ok_ || data_.size() - at_ < width) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) value = value << 8 | data_[at_ + i];
        at_ += width;
        return value;
    }

    std::optional<std::uint16_t> peek16() const {
        if (!ok_ || data_.size() - at_ < 2) return std::nullopt;
        return static_cast<std::uint16_t>(data_[at_] | data_[at_ + 1] << 8);
    }

    // One value of the type; its number when it is an integer of up to 64 bits.
    std::optional<std::uint64_t> value(std::uint16_t type) {
        if (type == kTypeString) {
            skip(2 * number(1));
            return std::nullopt;
        }
        if (type & kArrayFlag) {
            const std::size_t width = widthOf(static_cast<std::uint16_t>(type & ~kArrayFlag));
            const std::uint64_t count = number(4);
            if (width == 0 || count > data_.size()) ok_ = false;
            skip(width * count);
            return std::nullopt;
        }
        const std::size_t width = widthOf(type);
        if (width == 0) ok_ = false;
        if (width > 8) {
            skip(width);
            return std::nullopt;
        }
        return number(width);
    }

private:
    // Bytes of the integer types 1 to 10 (int8 to uint128); 0 for any other type.
    static std::size_t widthOf(std::uint16_t type) {
        if (type < 1 || type > 10) return 0;
        return std::size_t{1} << ((type - 1) / 2);
    }

    void skip(std::uint64_t n) {
        if (!ok_ || data_.size() - at_ < n) {
            ok_ = false;
            return;
        }
        at_ += static_cast<std::size_t>(n);
    }

    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

void skipList(Reader& in, std::uint16_t type) {
    const auto n = static_cast<std::uint16_t>(in.number(2));
    for (std::uint16_t i = 0; i < n && in.ok(); ++i) in.value(type);
}

}  // namespace

std::optional<std::uint64_t> sonyPropertyValue(std::span<const std::uint8_t> data, std::uint16_t code) {
    Reader in(data);
    const std::uint64_t count = in.number(4);
    in.number(4);
    for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
        const auto recordCode = static_cast<std::uint16_t>(in.number(2));
        const auto type = static_cast<std::uint16_t>(in.number(2));
        in.number(1);    // get/set
        in.number(1);    // enabled
        in.value(type);  // default
        const std::optional<std::uint64_t> current = in.value(type);
        if (!in.ok()) break;
        if (recordCode == code) return current;
        const auto form = static_cast<std::uint8_t>(in.number(1));
        if (form == kFormRange) {
            for (int k = 0; k < 3; ++k) in.value(type);
        } else if (form == kFormEnumeration) {
            skipList(in, type);
            const std::optional<std::uint16_t> next = in.peek16();
            if (i + 1 < count && next && *next < ptp::kSonySecondListBelow) skipList(in, type);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> sonyShotsWaiting(std::span<const std::uint8_t> data) {
    const std::optional<std::uint64_t> value = sonyPropertyValue(data, ptp::kSonyPropObjectInMemory);
    if (!value) return std::nullopt;
    return *value >= 0x8000 ? static_cast<std::uint32_t>(*value & 0x7FFF) : 0u;
}

}  // namespace drivers
