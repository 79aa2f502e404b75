// Whole files as bytes, for tests that check what landed on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The whole content of a file; nothing when it cannot be opened (it does not exist).
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path);
// Replaces the file's content with the bytes.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A fresh, empty folder for the running test's files, under the temporary folder and named
// for the process and the test, removed with everything in it when this goes.
class ScratchDir {
public:
    explicit ScratchDir(std::string_view prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
