// The example host of docs/protocol.md, run against the real binary as its users run it:
// it must take and save a picture on each of the three default cameras.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/jpeg_check.h"
#include "support/bridge_process.h"

namespace {

namespace fs = std::filesystem;

TEST(PhotoHostExample, SavesThreeValidPictures) {
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const fs::path out = fs::temp_directory_path() / ("brindle-photo-host-" + std::to_string(getpid()));
    fs::remove_all(out);
    const std::string command = std::string("python3 '") + BRINDLE_SOURCE_DIR + "/examples/photo_host.py' --bridge '" +
                                testing_support::bridgeCommand() + "' --out '" + out.string() + "' >'" + out.string() + ".log' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(out.string() + ".log");
    const std::string printed((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;

    std::size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GE(bytes.size(), 4u) << entry.path();
        EXPECT_TRUE(bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9)
            << entry.path() << ": no SOI/EOI markers";
        if (simtest::canDecodeJpeg()) {
            EXPECT_TRUE(simtest::decodeJpeg(bytes)) << entry.path() << " does not decode";
        }
        ++pictures;
    }
    EXPECT_EQ(pictures, 3u) << printed;
    fs::remove_all(out);
    fs::remove(out.string() + ".log");
}

}  // namespace
