// Values tests compare against: numbers as the bridge's lines write them, and bytes that
// show a misplaced or repeated chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// "0x" and eight lowercase hex digits, as lines carry HRESULTs, response codes and handles.
std::string hex32(std::uint32_t value);

// Bytes that differ from position to position (and from seed to seed), so that a chunk in
// the wrong place shows.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint32_t seed = 1);

}  // namespace testing_support
