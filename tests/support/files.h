// Whole files as bytes, for tests that check what landed on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testing_support {

// The whole content of a file; nothing when it cannot be opened (it does not exist).
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);
// Replaces the file's content with the bytes.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
