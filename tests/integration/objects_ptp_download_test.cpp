// download on Canon and Sony cameras: the object named by its PTP handle, fetched with
// GetObject chunk by chunk into a file beside the destination, which takes the
// destination's place only once the object is whole; a failed fetch leaves nothing behind.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>

#include "events/output_options.h"
#include "integration/objects_fixture.h"
#include "support/in_process_bridge.h"
#include "support/jpeg_check.h"

namespace {

using objects_test::Bytes;
using objects_test::hex32;
using objects_test::Json;
using objects_test::ObjectsTest;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

constexpr std::uint32_t kGetObject = 0x1009;
constexpr HRESULT kRefused = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
constexpr std::uint64_t kSizeOfProgressObject = 300000;

// Every file and folder under dir, relative and sorted: what downloads left on disk.
std::vector<std::string> contents(const fs::path& dir) {
    // Folders are entries of their own, so shots/big.jpg gives "shots" and "shots/big.jpg". The
    // iterator's order is unspecified, hence the sort, and generic_string writes forward slashes.
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        out.push_back(fs::relative(entry.path(), dir).generic_string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Whether the file holds exactly the object's bytes (compared a block at a time).
bool holds(const fs::path& file, const sim::ObjectData& data) {
    std::ifstream in(file, std::ios::binary);
    // The length is checked first, since the loop reads no further than data.size() and would miss
    // extra bytes at the end of the file.
    if (!in || fs::file_size(file) != data.size()) return false;
    // Two buffers of 4 MiB: a 200 MiB object is compared in 50 rounds without being held whole.
    Bytes expected(4 << 20), actual(4 << 20);
    for (std::uint64_t at = 0; at < data.size(); at += expected.size()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(expected.size(), data.size() - at));
        data.read(at, expected.data(), n);
        in.read(reinterpret_cast<char*>(actual.data()), static_cast<std::streamsize>(n));
        if (!in || !std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n), actual.begin())) {
            return false;
        }
    }
    return true;
}

// Whether libjpeg decodes the file.
bool decodes(const fs::path& file) {
    const auto bytes = testing_support::readFile(file);
    return bytes && testing_support::decodeJpeg(*bytes).has_value();
}

// Opens a Canon session for each test and builds the expected lines. failed() carries no codes and
// stands for failures outside the transfer, such as a bad handle text or an unwritable
// destination; getObjectFailed() adds both codes for a fetch that failed.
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
            // Records 0 for an operation without parameters, so that it still shows up in the
            // list.
            if (op.opcode == kGetObject) out.push_back(op.params.empty() ? 0 : op.params[0]);
        }
        return out;
    }
};

TEST_F(PtpDownload, WritesTheWholeObjectIntoNewDirectories) {
    const Bytes object = objects_test::pattern(700001);
    const std::uint32_t handle = addObject(object);
    // Joined as text, so that the finished line can be compared with exactly what was sent. The
    // folders a, b and c are left for the download to make.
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
    // Being below 8 matters for the form with a leading 0, which is read as octal: "07" is 7
    // either way, but "010" would be 8.
    ASSERT_LT(handle, 8u);                           // so its octal and decimal forms agree
    // For handle 1 these are "1", "0x00000001", "0X1", "01" and " 1abc": leading blanks are
    // skipped and text after the digits is ignored.
    const std::string forms[] = {std::to_string(handle), hex32(handle), "0X" + std::to_string(handle),
                                 "0" + std::to_string(handle), " " + std::to_string(handle) + "abc"};
    for (const std::string& item : forms) {
        download(item, scratch("x.jpg").string());
        // A progress line in front means that the fetch succeeded; a rejected text would give
        // download_failed.
        EXPECT_EQ(lines().front().value("event", ""), "download_progress") << item;
    }
    EXPECT_EQ(requested(), std::vector<std::uint32_t>(std::size(forms), handle));

    // -1 is sent as 0xFFFFFFFF, which the camera does not hold.
    download("-1", scratch("y.jpg").string());
    EXPECT_EQ(requested().back(), 0xFFFFFFFFu);

    // From here on a trace entry can come only from the rejected texts, which must not reach the
    // device.
    sim::world().clearTrace();
    // Nothing at all, letters without a number, one past the largest 32-bit value (0x100000000 is
    // 2^32), and a sign without digits.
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
    // hresult 0 with response 0x2009: the exchange itself worked, and it was the camera that said
    // no.
    EXPECT_EQ(onlyLine(), getObjectFailed("0x7777", "0x00000000", "0x00002009"));
    EXPECT_EQ(readFile(existing), Bytes(300, 0xAB));

    // Nor is a directory made for a fetch that failed.
    download("0x7777", scratch("never/made/shot.jpg").string());
    // Looks at the topmost folder, so that a path made only in part would show too.
    EXPECT_FALSE(fs::exists(scratch("never")));

    // A transport failure before any response: ptp_response keeps the 0 it started with.
    const std::uint32_t handle = addObject(objects_test::pattern(100));
    sim::world().injectFault("IPortableDevice::SendCommand:13", 1, E_ACCESSDENIED);
    download(std::to_string(handle), existing.string());
    EXPECT_EQ(onlyLine(), getObjectFailed(std::to_string(handle), "0x80070005", "0x00000000"));
    EXPECT_EQ(readFile(existing), Bytes(300, 0xAB));
}

// Both codes read as success (0 and the PTP OK code 0x2001), yet the fetch counts as failed and no
// empty file appears.
TEST_F(PtpDownload, ZeroLengthObjectIsAFailedFetch) {
    const std::uint32_t handle = addObject(Bytes{});
    download(std::to_string(handle), scratch("empty.jpg").string());
    EXPECT_EQ(onlyLine(), getObjectFailed(std::to_string(handle), "0x00000000", "0x00002001"));
    EXPECT_FALSE(fs::exists(scratch("empty.jpg")));
}

TEST_F(PtpDownload, PictureOfAnySizeIsWrittenAsItArrivesAndPutInPlaceWhole) {
    constexpr std::uint64_t kSize = 200ull << 20;  // far past any in-memory transfer limit
    sim::SimObject big;
    big.originalFileName = L"BIG.JPG";
    big.data = sim::syntheticJpeg(kSize, 9);
    // Keeps hold of the data before big is moved into the store; the comparison with the finished
    // file needs it.
    const auto data = big.data;
    const std::uint32_t handle = addObject(std::move(big));
    const auto target = scratch("shots/big.jpg");
    fs::create_directories(target.parent_path());
    writeFile(target, Bytes(10, 1));

    // Halfway through, the chunks so far are on disk beside the destination, which is still
    // as it was.
    std::vector<std::uintmax_t> besideHalfway;
    bool untouchedHalfway = false;
    int reads = 0;
    // 200 MiB in chunks of 256 KiB takes 800 reads, so the 400th is the middle. The hook sees the
    // entry of that read before its chunk is written, which is why 399 chunks, or 104595456 bytes,
    // are expected on disk.
    sim::world().setTraceHook([&](const std::wstring&, const sim::TraceEntry& entry) {
        // The counter comes last in the condition, so that only SendCommand entries with command
        // 15 advance it; other traced calls leave it alone.
        if (entry.call != "SendCommand" || entry.commandId != 15 || ++reads != 400) return;
        for (const auto& file : fs::directory_iterator(target.parent_path())) {
            // Collects one size per neighbouring file, so the expected vector of one element also
            // proves that there is a single staged file.
            if (file.path() != target) besideHalfway.push_back(fs::file_size(file.path()));
        }
        untouchedHalfway = readFile(target) == Bytes(10, 1);
    });
    download(std::to_string(handle), target.string());
    // The hook holds references to locals of this test and must not outlive them.
    sim::world().setTraceHook({});

    EXPECT_EQ(besideHalfway, std::vector<std::uintmax_t>{std::uintmax_t{399} * 0x40000}) << "399 chunks of 256 KiB";
    EXPECT_TRUE(untouchedHalfway);
    EXPECT_EQ(lines(), (std::vector<Json>{
                           {{"event", "download_progress"},
                            {"camera_id", cameraId_},
                            {"item_id", std::to_string(handle)},
                            {"done", kSize},
                            {"total", kSize}},
                           {{"event", "download_finished"},
                            {"camera_id", cameraId_},
                            {"item_id", std::to_string(handle)},
                            {"path", target.string()}},
                       }));
    EXPECT_TRUE(holds(target, *data));
    EXPECT_TRUE(decodes(target));
    EXPECT_EQ(contents(dir_), (std::vector<std::string>{"shots", "shots/big.jpg"}));
}

TEST_F(PtpDownload, ShortReadsGiveTheBytesTheDriverCounted) {
    // The driver hands back the whole buffer it was given, whatever arrived; its byte count
    // says how much of it is the picture, for a known size and for an unknown one.
    for (const std::uint64_t announced : {std::uint64_t{300000}, sim::kUnknownSize}) {
        const Bytes object = objects_test::pattern(300000, 5);
        const std::uint32_t handle = addObject(object);
        sim::ReplyScript reply;
        reply.opcode = kGetObject;
        reply.announcedTotal = announced;
        reply.optimalSize = 65536;
        // One full chunk, then one of 1000 bytes although 65536 fit. With padding on, the rest of
        // that buffer holds bytes that must not end up in the file.
        reply.chunkSizes = {65536, 1000};
        reply.padShortReads = true;
        sim::world().script(deviceId_, reply);
        const auto target = scratch("short.jpg");
        download(std::to_string(handle), target.string());
        ASSERT_EQ(lines().size(), 2u) << announced;
        // With no announced size nothing says that bytes are still due, so 65536 + 1000 = 66536
        // bytes count as the whole object. With 300000 announced, reading goes on after the short
        // chunk.
        if (announced == sim::kUnknownSize) {
            // A short chunk ends a transfer of unknown size.
            EXPECT_EQ(readFile(target), Bytes(object.begin(), object.begin() + 66536));
        } else {
            EXPECT_EQ(readFile(target), object);
        }
    }
}

// ---------------------------------------------------------------------------------------
// A transfer that fails once chunks are on disk: the destination stays exactly as it was
// and nothing is left behind, neither the staged file nor a folder made for it.
struct MidTransferFailure {
    const char* name;
    // Runs on a reply that already has its opcode and its 65536-byte chunk size, and changes only
    // what makes the transfer fail.
    std::function<void(sim::ReplyScript&)> change;
    const char* hresult;
    const char* response;
};

// GoogleTest finds this through argument-dependent lookup and prints the name of the case instead
// of the raw bytes of the struct.
void PrintTo(const MidTransferFailure& c, std::ostream* out) { *out << c.name; }

class FailedTransfer : public PtpDownload, public ::testing::WithParamInterface<MidTransferFailure> {};

TEST_P(FailedTransfer, LeavesTheDestinationAsItWasAndNothingBehind) {
    const MidTransferFailure& c = GetParam();
    const std::uint32_t handle = addObject(objects_test::pattern(300000));
    const std::string item = std::to_string(handle);
    const auto existing = scratch("keep/shot.jpg");
    fs::create_directories(existing.parent_path());
    writeFile(existing, Bytes(300, 0xAB));

    // Runs the same failure twice: onto an existing file, which must keep its bytes, and into
    // folders that do not exist yet, which must not remain.
    for (const auto& target : {existing, scratch("made/for/shot.jpg")}) {
        sim::ReplyScript reply;
        reply.opcode = kGetObject;
        reply.optimalSize = 65536;
        c.change(reply);
        sim::world().script(deviceId_, reply);
        download(item, target.string());
        EXPECT_EQ(onlyLine(), getObjectFailed(item, c.hresult, c.response)) << target;
    }
    EXPECT_EQ(readFile(existing), Bytes(300, 0xAB));
    EXPECT_EQ(contents(dir_), (std::vector<std::string>{"keep", "keep/shot.jpg"}));
}

// The rows tell the two codes apart. Where a command fails or a chunk is empty, hresult is set and
// the response stays 0; where the camera itself answers with an error, hresult is 0 and the
// response holds its code.
INSTANTIATE_TEST_SUITE_P(PtpDownload, FailedTransfer,
                         ::testing::Values(MidTransferFailure{"ChunkCommandFails",
                                                              [](sim::ReplyScript& r) {
                                                                  r.failChunk = 3;
                                                                  r.failChunkHr = E_ACCESSDENIED;
                                                              },
                                                              "0x80070005", "0x00000000"},
                                           MidTransferFailure{"DriverRefusesAChunk",
                                                              [](sim::ReplyScript& r) {
                                                                  r.refuseHr = kRefused;
                                                                  r.refuseCommand = 3;
                                                              },
                                                              "0x8007001f", "0x00000000"},
                                           MidTransferFailure{"ChunkWithoutBytes",
                                                              [](sim::ReplyScript& r) {
                                                                  // 131072 of the 300000 bytes arrive, then an empty
                                                                  // chunk. That ends the download with 0x80070026, the
                                                                  // HRESULT form of ERROR_HANDLE_EOF, instead of a
                                                                  // further wait for data.
                                                                  r.chunkSizes = {65536, 65536, 0};
                                                              },
                                                              "0x80070026", "0x00000000"},
                                           MidTransferFailure{"CameraAnswersAnError",
                                                              [](sim::ReplyScript& r) { r.responseCode = 0x2002; },
                                                              "0x00000000", "0x00002002"},
                                           MidTransferFailure{"DriverRefusesTheEnd",
                                                              [](sim::ReplyScript& r) {
                                                                  // The data has arrived by then, but the object does
                                                                  // not count as fetched until the transfer has been
                                                                  // ended without an error.
                                                                  r.refuseHr = kRefused;
                                                                  r.refuseCommand = sim::kRefuseEnd;
                                                              },
                                                              "0x8007001f", "0x00000000"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PtpDownload, DestinationThatCannotBeWrittenIsReportedWithoutCodes) {
    const std::uint32_t handle = addObject(objects_test::pattern(100));
    const std::string item = std::to_string(handle);
    // A folder stands where the file should go, so the object can be fetched but not put in place.
    // The failure lies on the disk side, hence a line without hresult and ptp_response.
    fs::create_directories(scratch("dir.jpg"));
    download(item, scratch("dir.jpg").string());
    EXPECT_EQ(onlyLine(), failed(item, "Could not write destination file"));
    EXPECT_TRUE(fs::is_directory(scratch("dir.jpg")));
    EXPECT_EQ(contents(dir_), std::vector<std::string>{"dir.jpg"}) << "the staged file was left behind";

    // Not UTF-8, or a NUL inside: nothing is created.
    const std::string base = scratch("").string();
    // The NUL has to come from std::string(1, '\0'), because a literal with one inside would end
    // there when converted to std::string.
    for (const std::string& path : {base + "made\xff/x.jpg", base + "made/x" + std::string(1, '\0') + ".jpg"}) {
        // Written as raw text because Json::dump throws on a string that is not valid UTF-8, so
        // send could not carry the first path.
        sendRaw(R"({"command":"download","camera_id":")" + cameraId_ + R"(","item_id":")" + item + R"(","path":")" +
                path + R"("})");
        EXPECT_EQ(onlyLine(), failed(item, "Could not write destination file"));
    }
    EXPECT_FALSE(fs::exists(scratch("made")));
}

// A file that cannot be written part way: the rest of the object is still read (and
// dropped) so that the camera finishes its transaction, the transfer is ended, and the next
// download works.
TEST_F(PtpDownload, WriteFailureReadsTheRestEndsTheTransferAndLeavesThePathAsItWas) {
    // The threadsafe style runs the statement in a newly started process, so the lowered limit and
    // the ignored signal do not touch the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto object = objects_test::pattern(300000);
    const std::string item = std::to_string(addObject(object));
    const auto target = scratch("shot.jpg");
    writeFile(target, Bytes(300, 0xAB));
    auto downloadOntoAFullDisk = [&] {
        // Exceeding the file size limit raises SIGXFSZ, which by default ends the process; with
        // the signal ignored, the write fails with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // A copy for later: only the soft limit is lowered below, so the process may raise it
        // again for the second download.
        const rlimit unlimited = limit;
        limit.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &limit);
        download(item, target.string());
        // The results up to nothingBehind are taken before the second download, which clears the
        // captured lines and replaces the target.
        const bool reported = lines().size() == 1 && lines()[0] == failed(item, "Could not write destination file");
        const auto chunks = chunkBytes(deviceId_, 15);
        // A sum of 300000 means that reading went on after the write had failed. The 64-bit start
        // value makes the whole sum 64-bit.
        const bool wholeRead = std::accumulate(chunks.begin(), chunks.end(), std::uint64_t{0}) == object.size();
        // Command 17 ends the transfer and has to be the last one sent.
        const bool ended = !commands(deviceId_).empty() && commands(deviceId_).back() == 17;
        const bool untouched = readFile(target) == Bytes(300, 0xAB);
        const bool nothingBehind = contents(dir_) == std::vector<std::string>{"shot.jpg"};
        setrlimit(RLIMIT_FSIZE, &unlimited);
        download(item, target.string());
        const bool next = readFile(target) == object;
        // The child reports through its exit code, which names the first check that failed: 1 for
        // the event line, 4 for a rest that was not read, 6 for the next download, and 0 when all
        // of them held.
        std::_Exit(!reported ? 1 : !untouched ? 2 : !nothingBehind ? 3 : !wholeRead ? 4 : !ended ? 5 : !next ? 6 : 0);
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
    // 1 TiB announced with a preferred chunk of 4294967040 bytes calls for a buffer of nearly 4
    // GiB. The child may use 1 GiB of address space, so the allocation has to fail.
    reply.announcedTotal = 1ull << 40;
    reply.optimalSize = 0xFFFFFF00u;
    sim::world().script(deviceId_, reply);
    const auto target = scratch("shot.jpg");
    auto downloadUnderLimit = [&] {
        rlimit limit{1ull << 30, 1ull << 30};
        setrlimit(RLIMIT_AS, &limit);
        download(std::to_string(handle), target.string());
        // 0x8007000e is E_OUTOFMEMORY; the response stays 0 because the transfer never got as far
        // as a camera answer.
        const bool reported =
            lines().size() == 1 && lines()[0] == getObjectFailed(std::to_string(handle), "0x8007000e", "0x00000000");
        std::_Exit(!reported ? 1 : fs::exists(target) ? 2 : 0);
    };
    EXPECT_EXIT(downloadUnderLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

// ---------------------------------------------------------------------------------------
TEST_F(ObjectsTest, SonyDownloadsByHandleWithTheSameFlowAndTexts) {
    // Sony cameras share the Canon path down to its message text: "Canon GetObject failed" is
    // expected on this camera too.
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
    // The camera has just refused this handle with 0x2009, so the script supplies both the data
    // and the OK response.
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

TEST_F(ObjectsTest, SonyShotOfAnySizeArrivesWhole) {
    constexpr std::uint64_t kSize = 120ull << 20;  // an uncompressed RAW of a high-resolution body
    sim::CameraSpec sony = sim::CameraSpec::sony();
    sony.captureBytes = kSize;
    connect(sony);
    // Takes the shot through the session's own device. Without a waiting shot the download would
    // be refused with 0x2009, as in the test above.
    testing_support::takeSonyShot(bridge().record(cameraId_)->device.get());

    const auto target = scratch("sony/DSC00152.JPG");
    send("download", {{"item_id", "0xFFFFC001"}, {"path", target.string()}});
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0].value("done", 0ull), kSize);
    EXPECT_EQ(lines()[1].value("event", ""), "download_finished");
    EXPECT_EQ(fs::file_size(target), kSize);
    EXPECT_TRUE(decodes(target));
    EXPECT_EQ(contents(dir_), (std::vector<std::string>{"sony", "sony/DSC00152.JPG"}));
}

// ---------------------------------------------------------------------------------------
// --progress-ms: lines while the download runs, then the usual two.
struct ProgressCase {
    const char* name;
    sim::CameraSpec spec;
    std::optional<std::uint64_t> announced;  // PTP: the size the data phase announces
    // The total that the lines must show while bytes still arrive: 0 when the data phase announces
    // no size.
    std::uint64_t expectTotal;
};

void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

class ProgressWhileRunning : public ObjectsTest, public ::testing::WithParamInterface<ProgressCase> {
protected:
    // The output options outlive the test, so they are put back to their defaults; otherwise later
    // tests would get additional progress lines.
    void TearDown() override {
        events::setOutputOptions({});
        ObjectsTest::TearDown();
    }
};

TEST_P(ProgressWhileRunning, LinesComeWhileTheDownloadRunsThenTheFinalOnes) {
    constexpr std::size_t kSize = kSizeOfProgressObject;
    const ProgressCase& c = GetParam();
    connect(c.spec);
    const std::uint32_t handle = addObject(objects_test::pattern(kSize));
    // A Nikon object is named by its WPD object id, the others by their PTP handle.
    const bool wpd = c.spec.kind == sim::CameraKind::Nikon;
    const std::string item = wpd ? objectIdOf(handle) : std::to_string(handle);
    sim::DeviceSettings settings = sim::world().deviceSettings(deviceId_);
    // 300000 bytes make four chunks of 65536 and one of 37856. With 3 ms per call and a line due
    // every 1 ms, progress can be reported several times before the end.
    settings.ptpOptimalSize = 65536;
    settings.streamOptimalSize = 65536;
    settings.callDelay = std::chrono::milliseconds(3);  // each chunk takes longer than the interval
    sim::world().setDeviceSettings(deviceId_, settings);
    if (c.announced) {
        sim::ReplyScript reply;
        reply.opcode = kGetObject;
        reply.announcedTotal = *c.announced;
        sim::world().script(deviceId_, reply);
    }
    events::setOutputOptions({1, std::chrono::milliseconds(1)});

    send("download", {{"item_id", item}, {"path", scratch("shot.jpg").string()}});
    const auto all = lines();
    ASSERT_GE(all.size(), 3u) << "no line while the download ran";
    std::uint64_t previous = 0;
    // Leaves out the last two lines, which are checked on their own below. Written as i + 2 so
    // that the unsigned size cannot wrap below zero.
    for (std::size_t i = 0; i + 2 < all.size(); ++i) {
        const Json& line = all[i];
        EXPECT_EQ(line.value("event", ""), "download_progress");
        EXPECT_EQ(line.value("item_id", ""), item);
        const auto done = line.value("done", 0ull);
        // Strictly rising from 0: no repeated count and no line for zero bytes.
        EXPECT_GT(done, previous);
        EXPECT_EQ(line.value("total", 1ull), c.expectTotal);
        if (c.expectTotal != 0) {
            // Lines during the transfer stay below the total; the full count is left to the final
            // progress line.
            EXPECT_LT(done, c.expectTotal);
        }
        previous = done;
    }
    // The final progress line gives the real size as its total, even where the lines before it
    // showed 0 for an unknown one.
    EXPECT_EQ(all[all.size() - 2], Json({{"event", "download_progress"},
                                         {"camera_id", cameraId_},
                                         {"item_id", item},
                                         {"done", kSize},
                                         {"total", kSize}}));
    EXPECT_EQ(all.back().value("event", ""), "download_finished");
    EXPECT_EQ(readFile(scratch("shot.jpg")), objects_test::pattern(kSize));
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ProgressWhileRunning,
    ::testing::Values(ProgressCase{"Ptp", sim::CameraSpec::canon(), std::nullopt, kSizeOfProgressObject},
                      ProgressCase{"PtpOfUnknownSize", sim::CameraSpec::sony(), sim::kUnknownSize, 0},
                      ProgressCase{"Wpd", sim::CameraSpec::nikon(), std::nullopt, kSizeOfProgressObject}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
