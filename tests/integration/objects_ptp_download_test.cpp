// download on Canon and Sony cameras: the object named by its PTP handle, fetched whole
// with GetObject, then written; a failed fetch touches nothing on disk.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "integration/objects_fixture.h"

namespace {

using objects_test::Bytes;
using objects_test::hex32;
using objects_test::Json;
using objects_test::ObjectsTest;
namespace fs = std::filesystem;

constexpr std::uint32_t kGetObject = 0x1009;

class PtpDownload : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        connect(sim::CameraSpec::canon());
    }

    void download(const std::string& item, const std::string& path) {
        send("download", {{"item_id", item}, {"path", path}});
    }

    Json failed(const std::string& item, const std::string& message) const {
        return {{"event", "download_failed"}, {"camera_id", cameraId_}, {"item_id", item}, {"message", message}};
    }
    Json getObjectFailed(const std::string& item, const std::string& hresult, const std::string& response) const {
        Json line = failed(item, "Canon GetObject failed");
        line["hresult"] = hresult;
        line["ptp_response"] = response;
        return line;
    }

    // The handles of the GetObject operations the camera saw.
    std::vector<std::uint32_t> requested() const {
        std::vector<std::uint32_t> out;
        for (const auto& op : sim::world().ptpLog(deviceId_)) {
            if (op.opcode == kGetObject) out.push_back(op.params.empty() ? 0 : op.params[0]);
        }
        return out;
    }
};

TEST_F(PtpDownload, WritesTheWholeObjectIntoNewDirectories) {
    const Bytes object = objects_test::pattern(700001);
    const std::uint32_t handle = addObject(object);
    const std::string path = scratch("a/b/c").string() + "/IMG_0001.JPG";
    download(std::to_string(handle), path);

    EXPECT_EQ(lines(), (std::vector<Json>{
                           {{"event", "download_progress"},
                            {"camera_id", cameraId_},
                            {"item_id", std::to_string(handle)},
                            {"done", 700001},
                            {"total", 700001}},
                           {{"event", "download_finished"},
                            {"camera_id", cameraId_},
                            {"item_id", std::to_string(handle)},
                            {"path", path}},
                       }));
    EXPECT_EQ(readFile(path), object);
    EXPECT_EQ(requested(), std::vector<std::uint32_t>{handle});
}

TEST_F(PtpDownload, HandleTextIsParsedBeforeAnythingIsSent) {
    const Bytes object = objects_test::pattern(50);
    const std::uint32_t handle = addObject(object);  // the first handle of an empty store
    ASSERT_LT(handle, 8u);                            // so its octal and decimal forms agree
    const std::string forms[] = {std::to_string(handle), hex32(handle), "0X" + std::to_string(handle),
                                 "0" + std::to_string(handle), " " + std::to_string(handle) + "abc"};
    for (const std::string& item : forms) {
        download(item, scratch("x.jpg").string());
        EXPECT_EQ(lines().front().value("event", ""), "download_progress") << item;
    }
    EXPECT_EQ(requested(), std::vector<std::uint32_t>(std::size(forms), handle));

    // -1 is sent as 0xFFFFFFFF, which the camera does not hold.
    download("-1", scratch("y.jpg").string());
    EXPECT_EQ(requested().back(), 0xFFFFFFFFu);

    sim::world().clearTrace();
    for (const std::string item : {"", "abc", "0x100000000", "+"}) {
        download(item, scratch("z.jpg").string());
        EXPECT_EQ(onlyLine(), failed(item, "Invalid Canon object handle")) << item;
    }
    EXPECT_TRUE(sim::world().trace(deviceId_).empty()) << "device traffic for a text that is no handle";
    EXPECT_FALSE(fs::exists(scratch("z.jpg")));
}

TEST_F(PtpDownload, FailedFetchLeavesThePathAsItWas) {
    const auto existing = scratch("keep/shot.jpg");
    fs::create_directories(existing.parent_path());
    writeFile(existing, Bytes(300, 0xAB));

    // The camera refuses the handle.
    download("0x7777", existing.string());
    EXPECT_EQ(onlyLine(), getObjectFailed("0x7777", "0x00000000", "0x00002009"));
    EXPECT_EQ(readFile(existing), Bytes(300, 0xAB));

    // Nor is a directory made for a fetch that failed.
    download("0x7777", scratch("never/made/shot.jpg").string());
    EXPECT_FALSE(fs::exists(scratch("never")));

    // A transport failure before any response: ptp_response keeps the 0 it started with.
    const std::uint32_t handle = addObject(objects_test::pattern(100));
    sim::world().injectFault("IPortableDevice::SendCommand:13", 1, E_ACCESSDENIED);
    download(std::to_string(handle), existing.string());
    EXPECT_EQ(onlyLine(), getObjectFailed(std::to_string(handle), "0x80070005", "0x00000000"));
    EXPECT_EQ(readFile(existing), Bytes(300, 0xAB));
}

TEST_F(PtpDownload, ZeroLengthObjectIsAFailedFetch) {
    const std::uint32_t handle = addObject(Bytes{});
    download(std::to_string(handle), scratch("empty.jpg").string());
    EXPECT_EQ(onlyLine(), getObjectFailed(std::to_string(handle), "0x00000000", "0x00002001"));
    EXPECT_FALSE(fs::exists(scratch("empty.jpg")));
}

TEST_F(PtpDownload, ObjectCutAtTheReadCapWritesNoFile) {
    sim::SimObject big;
    big.originalFileName = L"BIG.CR3";
    big.data = sim::syntheticJpeg(80ull << 20, 9);
    const std::uint32_t handle = addObject(std::move(big));
    const auto target = scratch("big.cr3");
    writeFile(target, Bytes(10, 1));
    download(std::to_string(handle), target.string());
    EXPECT_EQ(onlyLine(), failed(std::to_string(handle), "Object larger than the 64 MiB transfer limit"));
    EXPECT_EQ(readFile(target), Bytes(10, 1));

    // Reading stops after the chunk that passes 64 MiB; an object that this chunk completes
    // has arrived whole and is written.
    sim::SimObject justPast;
    justPast.data = sim::syntheticJpeg((64ull << 20) + 1, 10);
    const std::uint32_t whole = addObject(std::move(justPast));
    download(std::to_string(whole), target.string());
    EXPECT_EQ(lines().front().value("done", 0ull), (64ull << 20) + 1);
    EXPECT_EQ(fs::file_size(target), (64ull << 20) + 1);
}

TEST_F(PtpDownload, DestinationThatCannotBeWrittenIsReportedWithoutCodes) {
    const std::uint32_t handle = addObject(objects_test::pattern(100));
    const std::string item = std::to_string(handle);
    fs::create_directories(scratch("dir.jpg"));
    download(item, scratch("dir.jpg").string());
    EXPECT_EQ(onlyLine(), failed(item, "Could not write destination file"));
    EXPECT_TRUE(fs::is_directory(scratch("dir.jpg")));

    // Not UTF-8, or a NUL inside: nothing is created.
    const std::string base = scratch("").string();
    for (const std::string& path : {base + "made\xff/x.jpg", base + "made/x" + std::string(1, '\0') + ".jpg"}) {
        sendRaw(R"({"command":"download","camera_id":")" + cameraId_ + R"(","item_id":")" + item + R"(","path":")" +
                path + R"("})");
        EXPECT_EQ(onlyLine(), failed(item, "Could not write destination file"));
    }
    EXPECT_FALSE(fs::exists(scratch("made")));
}

TEST_F(PtpDownload, WriteFailureLeavesWhatWasWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string item = std::to_string(addObject(objects_test::pattern(5000)));
    const auto target = scratch("shot.jpg");
    auto downloadOntoAFullDisk = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        download(item, target.string());
        const bool reported = lines().size() == 1 && lines()[0] == failed(item, "Could not write destination file");
        std::_Exit(!reported ? 1 : !fs::exists(target) ? 2 : fs::file_size(target) != 1000 ? 3 : 0);
    };
    EXPECT_EXIT(downloadOntoAFullDisk(), ::testing::ExitedWithCode(0), "");
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRINDLE_UNDER_SANITIZER 1
#endif

TEST_F(PtpDownload, TransferBufferThatCannotBeAllocatedIsAFailureNotACrash) {
#ifdef BRINDLE_UNDER_SANITIZER
    GTEST_SKIP() << "address-space limits do not mix with sanitizer shadow memory";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::uint32_t handle = addObject(objects_test::pattern(100));
    sim::ReplyScript reply;
    reply.opcode = kGetObject;
    reply.announcedTotal = 1ull << 40;
    reply.optimalSize = 0xFFFFFF00u;
    sim::world().script(deviceId_, reply);
    const auto target = scratch("shot.jpg");
    auto downloadUnderLimit = [&] {
        rlimit limit{1ull << 30, 1ull << 30};
        setrlimit(RLIMIT_AS, &limit);
        download(std::to_string(handle), target.string());
        const bool reported =
            lines().size() == 1 && lines()[0] == getObjectFailed(std::to_string(handle), "0x8007000e", "0x00000000");
        std::_Exit(!reported ? 1 : fs::exists(target) ? 2 : 0);
    };
    EXPECT_EXIT(downloadUnderLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

// ---------------------------------------------------------------------------------------
TEST_F(ObjectsTest, SonyDownloadsByHandleWithTheSameFlowAndTexts) {
    connect(sim::CameraSpec::sony());
    // Nothing waits in the camera's memory yet.
    send("download", {{"item_id", "0xFFFFC001"}, {"path", scratch("shot.jpg").string()}});
    EXPECT_EQ(onlyLine(), Json({{"event", "download_failed"},
                                {"camera_id", cameraId_},
                                {"item_id", "0xFFFFC001"},
                                {"message", "Canon GetObject failed"},
                                {"hresult", "0x00000000"},
                                {"ptp_response", "0x00002009"}}));
    EXPECT_FALSE(fs::exists(scratch("shot.jpg")));

    const Bytes shot = objects_test::pattern(4321, 3);
    sim::ReplyScript reply;
    reply.opcode = kGetObject;
    reply.data = shot;
    reply.responseCode = 0x2001;
    sim::world().script(deviceId_, reply);
    send("download", {{"item_id", "0xFFFFC001"}, {"path", scratch("shot.jpg").string()}});
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_EQ(readFile(scratch("shot.jpg")), shot);
    const auto log = sim::world().ptpLog(deviceId_);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().opcode, kGetObject);
    EXPECT_EQ(log.back().params, std::vector<std::uint32_t>{0xFFFFC001});
}

}  // namespace
