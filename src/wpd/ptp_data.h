// Reading and writing the little-endian data of PTP data phases: integers, strings, arrays
// and values of the device property data types. A reader fails for good at the end of the
// data or at a type it does not know; what it reads after that is zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "wpd/ptp_codes.h"

namespace ptp {

// Bytes of a value of an integer data type (int8 to uint128); 0 for any other type.
inline std::size_t widthOf(std::uint16_t type) {
    if (type < kTypeInt8 || type > 10) return 0;
    return std::size_t{1} << ((type - 1) / 2);
}

inline bool isSigned(std::uint16_t type) { return type % 2 == 1; }

class DataReader {
public:
    explicit DataReader(std::span<const std::uint8_t> data) : data_(data) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return at_ >= data_.size(); }
    std::size_t offset() const { return at_; }

    std::uint64_t number(std::size_t width) {
        if (!ok_ || width > 8 || data_.size() - at_ < width) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) value = value << 8 | data_[at_ + i];
        at_ += width;
        return value;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(number(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
    std::uint64_t u64() { return number(8); }

    void skip(std::uint64_t n) {
        if (!ok_ || data_.size() - at_ < n) {
            ok_ = false;
            return;
        }
        at_ += static_cast<std::size_t>(n);
    }

    // A PTP string: u8 characters (the terminating NUL counted), UCS-2LE; as UTF-8.
    std::string string() {
        const std::uint8_t count = u8();
        std::u16string units;
        for (std::uint8_t i = 0; i < count && ok_; ++i) {
            const char16_t unit = static_cast<char16_t>(u16());
            if (unit != 0) units += unit;
        }
        return utf8Of(units);
    }

    // u32 count, then that many u16 (the lists of a DeviceInfo dataset).
    std::vector<std::uint16_t> u16Array() {
        const std::uint32_t count = u32();
        std::vector<std::uint16_t> values;
        if (!ok_ || count > (data_.size() - at_) / 2) {
            ok_ = false;
            return values;
        }
        for (std::uint32_t i = 0; i < count; ++i) values.push_back(u16());
        return values;
    }

    // One value of a device property data type: its number, sign-extended for the signed
    // types, when it is an integer of up to 64 bits; strings and arrays are skipped.
    std::optional<std::int64_t> value(std::uint16_t type) {
        if (type == kTypeString) {
            string();
            return std::nullopt;
        }
        if (type & kArrayFlag) {
            const std::size_t width = widthOf(static_cast<std::uint16_t>(type & ~kArrayFlag));
            const std::uint64_t count = u32();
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
        const std::uint64_t raw = number(width);
        if (!ok_) return std::nullopt;
        if (isSigned(type) && width < 8 && (raw >> (8 * width - 1)) != 0) {
            return static_cast<std::int64_t>(raw | ~((std::uint64_t{1} << (8 * width)) - 1));
        }
        return static_cast<std::int64_t>(raw);
    }

private:
    static constexpr std::uint16_t kArrayFlag = 0x4000;

    // UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
    static std::string utf8Of(const std::u16string& units) {
        std::string out;
        for (std::size_t i = 0; i < units.size(); ++i) {
            std::uint32_t c = units[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                units[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0xFFFD;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | c >> 6);
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | c >> 12);
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | c >> 18);
                out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    }

    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// A value in the width of an integer data type, low byte first (as SetDevicePropValue and
// its makers' forms send it).
inline std::vector<std::uint8_t> valueBytes(std::uint16_t type, std::int64_t value) {
    std::vector<std::uint8_t> bytes(widthOf(type));
    auto raw = static_cast<std::uint64_t>(value);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(raw & 0xFF);
        raw >>= 8;
    }
    return bytes;
}

}  // namespace ptp
