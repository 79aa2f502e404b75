// Where a picture goes when the host names a folder: the camera's file name inside it, never
// a name that leads elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "objects/picture_path.h"
#include "objects/staged_file.h"

namespace {

TEST(PicturePath, CameraNamesBecomeOnePlainFileName) {
    struct Case {
        std::string camera;
        std::string file;
    };
    const Case cases[] = {
        {"IMG_0042.JPG", "IMG_0042.JPG"},
        {"DSC\xC3\x84.ARW", "DSC\xC3\x84.ARW"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..\\..\\Windows\\x.dll", ".._.._Windows_x.dll"},
        {"C:x.JPG", "C_x.JPG"},
        {"a\nb\x7F.JPG", "a_b_.JPG"},
        {"what?*<>|\".JPG", "what______.JPG"},
        {"..", "picture"},
        {".", "picture"},
        {"", "picture"},
        {"IMG. . ", "IMG"},
        {"CON", "_CON"},
        {"nul.jpg", "_nul.jpg"},
        {"COM1.JPG", "_COM1.JPG"},
        {"COMPUTER.JPG", "COMPUTER.JPG"},
        {"CON ", "_CON"},  // Windows drops the trailing space and opens the device
        {"nul.", "_nul"},
        {"CON .jpg", "_CON .jpg"},
        {"com\xC2\xB9.JPG", "_com\xC2\xB9.JPG"},  // COM with a superscript one
        {"LPT\xC2\xB3", "_LPT\xC2\xB3"},
        {"COM\xC2\xB4.JPG", "COM\xC2\xB4.JPG"},  // an acute accent: no device
        {"LPT0.JPG", "_LPT0.JPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        EXPECT_EQ(objects::safeFileName(c.camera), c.file);
    }
}

TEST(PicturePath, AFolderTakesTheCameraNameAFileIsKept) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("brindle-picture-path-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string existing = folder.string();
    EXPECT_EQ(objects::picturePath(existing, "IMG_1.JPG"), (folder / "IMG_1.JPG").string());
    EXPECT_EQ(objects::picturePath(existing + "/", "IMG_1.JPG"), existing + "/IMG_1.JPG");
    EXPECT_EQ(objects::picturePath("not/there/yet/", "../IMG_1.JPG"), "not/there/yet/.._IMG_1.JPG");
    EXPECT_EQ(objects::picturePath(existing + "/one.jpg", "IMG_1.JPG"), existing + "/one.jpg");
    EXPECT_EQ(objects::picturePath("not/there/one", "IMG_1.JPG"), "not/there/one");
    fs::remove_all(folder);
}

// A name the bridge chose that is taken: the stem numbered before the extension.
TEST(PicturePath, TakenNamesAreNumberedBeforeTheExtension) {
    const struct {
        const char* path;
        unsigned n;
        const char* numbered;
    } cases[] = {
        {"shots/IMG_0003.JPG", 0, "shots/IMG_0003.JPG"},     {"shots/IMG_0003.JPG", 1, "shots/IMG_0003-1.JPG"},
        {"shots/IMG_0003.JPG", 12, "shots/IMG_0003-12.JPG"}, {"picture", 2, "picture-2"},
        {"a.b/DSC.tar.gz", 1, "a.b/DSC.tar-1.gz"},
    };
    for (const auto& c : cases) EXPECT_EQ(objects::numberedName(c.path, c.n).string(), c.numbered);
}

}  // namespace
