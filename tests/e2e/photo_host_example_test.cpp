// The example host of docs/protocol.md, run against the real binary as its users run it, in
// both protocols: it must take and save a picture on each of the three default cameras. It
// writes its commands with json.dumps' defaults (spaces, \u escapes), and the folder it is
// given holds an "ö", which reaches the bridge as \u00f6: the pictures must land under the
// folder's real name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/bridge_process.h"
#include "support/files.h"
#include "support/jpeg_check.h"

namespace {

namespace fs = std::filesystem;

class PhotoHostExample : public testing::TestWithParam<int> {};

TEST_P(PhotoHostExample, SavesThreeValidPictures) {
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const fs::path top = fs::temp_directory_path() / ("brindle-photo-host-" + std::to_string(getpid()));
    const fs::path out = top / "Br\xc3\xb6tchen";
    fs::remove_all(top);
    const std::string log = top.string() + ".log";
    const std::string command = std::string("python3 '") + BRINDLE_SOURCE_DIR + "/examples/photo_host.py' --bridge '" +
                                testing_support::bridgeCommand() + "' --protocol " + std::to_string(GetParam()) +
                                " --out '" + out.string() + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream printedLog(log);
    const std::string printed((std::istreambuf_iterator<char>(printedLog)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;

    std::size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::vector<std::uint8_t> bytes =
            testing_support::readFile(entry.path()).value_or(std::vector<std::uint8_t>{});
        ASSERT_GE(bytes.size(), 4u) << entry.path();
        EXPECT_TRUE(bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9)
            << entry.path() << ": no SOI/EOI markers";
        EXPECT_TRUE(testing_support::decodeJpeg(bytes)) << entry.path() << " does not decode";
        ++pictures;
    }
    EXPECT_EQ(pictures, 3u) << printed;
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(top)) folders.push_back(entry.path());
    EXPECT_EQ(folders, std::vector<fs::path>{out}) << "the folder is not under its real name";
    fs::remove_all(top);
    fs::remove(log);
}

// The host without maker knowledge: each camera's settings printed and its ISO set, then one
// capture per camera, each picture saved under the camera's own file name.
TEST(CaptureHostExample, SavesOnePictureOfEachCameraUnderItsName) {
    if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const fs::path out = fs::temp_directory_path() / ("brindle-capture-host-" + std::to_string(getpid()));
    fs::remove_all(out);
    const std::string log = out.string() + ".log";
    const std::string command = std::string("python3 '") + BRINDLE_SOURCE_DIR +
                                "/examples/capture_host.py' --bridge '" + testing_support::bridgeCommand() +
                                "' --out '" + out.string() + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream printedLog(log);
    const std::string printed((std::istreambuf_iterator<char>(printedLog)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(testing_support::decodeJpeg(bytes)) << entry.path() << " does not decode";
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DSC00152.JPG", "DSC_0003.JPG", "IMG_0003.JPG"})) << printed;
    // It printed each camera's settings and set the ISO of each.
    for (const char* camera : {"Canon EOS R6", "Sony ILCE-7M3", "Nikon Z 6"}) {
        EXPECT_NE(printed.find(std::string("settings of ") + camera + ":\n    iso: "), std::string::npos) << printed;
        EXPECT_NE(printed.find(std::string(camera) + ": set iso to "), std::string::npos) << printed;
    }
    fs::remove_all(out);
    fs::remove(log);
}

INSTANTIATE_TEST_SUITE_P(Protocols, PhotoHostExample, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Protocol" + std::to_string(info.param);
                         });

}  // namespace
