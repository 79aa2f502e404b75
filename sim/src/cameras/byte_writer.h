// Little-endian serialisation of PTP datasets.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace sim::ptp {

class ByteWriter {
public:
    ByteWriter& u8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    ByteWriter& u16(std::uint16_t v) { return put(v, 2); }
    ByteWriter& u32(std::uint32_t v) { return put(v, 4); }
    ByteWriter& u64(std::uint64_t v) { return put(v, 8); }
    ByteWriter& zeros(std::size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    ByteWriter& append(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    // A PTP string: u8 count of UCS-2 characters including the terminating NUL (0 for the
    // empty string), then the characters, little-endian.
    ByteWriter& ptpString(std::u16string_view text);
    // ASCII text followed by a NUL byte.
    ByteWriter& cString(std::string_view text);

    // Overwrites a u32 written earlier at `offset`.
    void patchU32(std::size_t offset, std::uint32_t v);

    std::size_t size() const { return bytes_.size(); }
    std::vector<std::uint8_t> take() { return std::exchange(bytes_, {}); }

private:
    ByteWriter& put(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace sim::ptp
