// download on a camera that is neither Canon nor Sony: the object's default resource read
// as a stream into the host's path, and what happens to that path on every outcome.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "integration/objects_fixture.h"

namespace {

using objects_test::Bytes;
using objects_test::Json;
using objects_test::ObjectsTest;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

class WpdDownload : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        connect(sim::CameraSpec::nikon());
    }

    void setStreamOptimalSize(std::uint32_t size) {
        sim::DeviceSettings settings = sim::world().deviceSettings(deviceId_);
        settings.streamOptimalSize = size;
        sim::world().setDeviceSettings(deviceId_, settings);
    }

    void download(const std::string& item, const std::string& path) {
        send("download", {{"item_id", item}, {"path", path}});
    }

    // The one download_failed line of the last command, with its hresult.
    void expectFailed(const std::string& item, const std::string& hresult) {
        EXPECT_EQ(onlyLine(), Json({{"event", "download_failed"},
                                    {"camera_id", cameraId_},
                                    {"item_id", item},
                                    {"message", "WPD object download failed"},
                                    {"hresult", hresult}}));
    }

    std::vector<std::uint32_t> readSizes() const {
        std::vector<std::uint32_t> out;
        for (const auto& entry : traced("Read")) out.push_back(entry.bytes);
        return out;
    }
};

TEST_F(WpdDownload, WritesTheObjectIntoNewDirectoriesAndReportsOnce) {
    const Bytes object = objects_test::pattern(600000);
    const std::string item = objectIdOf(addObject(object));
    // Relative parts and doubled slashes are the host's business: echoed as sent.
    const std::string path = scratch("new").string() + "/./deeper//shot.JPG";

    download(item, path);

    EXPECT_EQ(lines(),
              (std::vector<Json>{
                  {{"event", "download_progress"},
                   {"camera_id", cameraId_},
                   {"item_id", item},
                   {"done", 600000},
                   {"total", 600000}},
                  {{"event", "download_finished"}, {"camera_id", cameraId_}, {"item_id", item}, {"path", path}},
              }));
    EXPECT_EQ(readFile(scratch("new/deeper/shot.JPG")), object);
    // Reads of the driver's optimal size until one delivers nothing; the short one before
    // it (S_FALSE with bytes) does not end the copy.
    EXPECT_EQ(readSizes(), (std::vector<std::uint32_t>{0x40000, 0x40000, 0x40000, 0x40000}));
}

TEST_F(WpdDownload, OptimalSizeZeroReadsIn64KiBChunks) {
    setStreamOptimalSize(0);
    const Bytes object = objects_test::pattern(150000);
    const std::string item = objectIdOf(addObject(object));
    download(item, scratch("shot.jpg").string());
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_EQ(readFile(scratch("shot.jpg")), object);
    EXPECT_EQ(readSizes(), (std::vector<std::uint32_t>{65536, 65536, 65536, 65536}));
}

// The object is written beside the destination and put in place whole: a file already at
// the path is replaced on success and left byte for byte on failure, with nothing beside it.
TEST_F(WpdDownload, ExistingFileIsReplacedOnSuccessAndLeftAsItWasOnFailure) {
    const auto target = scratch("shot.jpg");
    const Bytes earlier(5000, 0xEE);
    writeFile(target, earlier);
    download("no-such-object", target.string());
    expectFailed("no-such-object", "0x80070002");
    EXPECT_EQ(readFile(target), earlier);

    // A read failing in the middle of the object.
    setStreamOptimalSize(4096);
    const Bytes object = objects_test::pattern(40000);
    const std::string item = objectIdOf(addObject(object));
    sim::world().injectFault("IStream::Read", 3, E_FAIL);
    download(item, target.string());
    expectFailed(item, "0x80004005");
    EXPECT_EQ(readFile(target), earlier);

    download(item, target.string());
    EXPECT_EQ(readFile(target), object);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "something beside it";
}

// A folder at the path is never touched: the camera is not asked, and the failure carries
// the system's error (what Windows answers for a folder opened as a file).
TEST_F(WpdDownload, DirectoryAtThePathIsLeftAndTheFailureSaysWhy) {
    const std::string item = objectIdOf(addObject(objects_test::pattern(100)));
    for (const char* dir : {"empty.jpg", "full.jpg"}) {
        SCOPED_TRACE(dir);
        fs::create_directories(scratch(dir));
        if (std::string(dir) == "full.jpg") writeFile(scratch("full.jpg/inside"), Bytes(3, 1));
        download(item, scratch(dir).string());
        expectFailed(item, "0x80070005");
        EXPECT_TRUE(traced("GetStream").empty());
        EXPECT_TRUE(fs::is_directory(scratch(dir)));
    }
    EXPECT_TRUE(fs::exists(scratch("full.jpg/inside")));
}

TEST_F(WpdDownload, ObjectWithoutBytesFailsAndLeavesNothing) {
    const std::string item = objectIdOf(addObject(Bytes{}));
    const auto target = scratch("dir/empty.jpg");
    writeFile(scratch("dir-less.jpg"), Bytes(10, 1));  // an unrelated file stays
    download(item, target.string());
    // The one read delivered nothing and said so with S_FALSE.
    expectFailed(item, "0x00000001");
    EXPECT_FALSE(fs::exists(scratch("dir")));  // the folder made for it goes again
    EXPECT_TRUE(fs::exists(scratch("dir-less.jpg")));
}

TEST_F(WpdDownload, MissingItemIdAsksForTheEmptyIdAndRemovesTheNewFile) {
    const auto target = scratch("shot.jpg");
    send("download", {{"path", target.string()}});
    const auto asked = traced("GetStream");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].objectId, L"");
    expectFailed("", "0x80070002");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(WpdDownload, BareFileNameLandsInTheWorkingDirectory) {
    const Bytes object = objects_test::pattern(321);
    const std::string item = objectIdOf(addObject(object));
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    download(item, "bare.jpg");
    fs::current_path(previous);
    EXPECT_EQ(lines().back().value("path", ""), "bare.jpg");
    EXPECT_EQ(readFile(scratch("bare.jpg")), object);
}

TEST_F(WpdDownload, PathThatIsNoUtf8TextCreatesNothing) {
    const std::string item = objectIdOf(addObject(objects_test::pattern(100)));
    const std::string base = scratch("").string();
    const std::string badPaths[] = {
        base + "made\xff/shot.jpg",                          // invalid UTF-8
        base + "made/sh" + std::string(1, '\0') + "ot.jpg",  // NUL: the file system would cut the path there
    };
    for (const std::string& path : badPaths) {
        sendRaw(R"({"command":"download","camera_id":")" + cameraId_ + R"(","item_id":")" + item + R"(","path":")" +
                path + R"("})");
        const auto all = capture_.raw();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_NE(all[0].find("\"message\":\"WPD object download failed\",\"hresult\":\"0x80070459\""),
                  std::string::npos)
            << all[0];
        EXPECT_TRUE(traced("Read").empty());
    }
    EXPECT_TRUE(fs::is_empty(dir_)) << "something was created";
}

// ---------------------------------------------------------------------------------------
// Failures that need a process of their own: limits set there stay there.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRINDLE_UNDER_SANITIZER 1
#endif

TEST_F(WpdDownload, TransferBufferThatCannotBeAllocatedIsAFailureNotACrash) {
#ifdef BRINDLE_UNDER_SANITIZER
    GTEST_SKIP() << "address-space limits do not mix with sanitizer shadow memory";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setStreamOptimalSize(0xFFFFFF00u);
    const std::string item = objectIdOf(addObject(objects_test::pattern(100)));
    const auto target = scratch("shot.jpg");
    auto downloadUnderLimit = [&] {
        rlimit limit{1ull << 30, 1ull << 30};
        setrlimit(RLIMIT_AS, &limit);
        download(item, target.string());
        const Json line = lines().empty() ? Json() : lines().front();
        const bool reported = lines().size() == 1 && line.value("event", "") == "download_failed" &&
                              line.value("hresult", "") == "0x8007000e";
        std::_Exit(!reported ? 1 : fs::exists(target) ? 2 : 0);
    };
    EXPECT_EXIT(downloadUnderLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(WpdDownload, WriteFailingMidCopyLeavesNothingAndSaysWhy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setStreamOptimalSize(4096);
    const std::string item = objectIdOf(addObject(objects_test::pattern(40000)));
    const auto target = scratch("shot.jpg");
    auto downloadOntoAFullDisk = [&] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
        rlimit limit{10000, 10000};
        setrlimit(RLIMIT_FSIZE, &limit);
        download(item, target.string());
        const Json line = lines().empty() ? Json() : lines().front();
        // The file system's refusal, as Windows tells a full disk (ERROR_DISK_FULL).
        const bool reported = lines().size() == 1 && line.value("event", "") == "download_failed" &&
                              line.value("hresult", "") == "0x80070070";
        // The copy stopped at the failed write: fewer reads than the object needs.
        const bool stopped = traced("Read").size() < 40000 / 4096;
        std::_Exit(!reported ? 1 : !stopped ? 2 : !fs::is_empty(target.parent_path()) ? 3 : 0);
    };
    EXPECT_EXIT(downloadOntoAFullDisk(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
