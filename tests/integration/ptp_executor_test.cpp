// The vendor operation executor on a virtual camera: chunk sequences, the read cap,
// response-code mapping, failures and what each leaves behind.
#include <sys/resource.h>

#include <cstdlib>
#include <optional>

#include "support/sim_fixture.h"
#include "support/values.h"
#include "wpd/ptp_executor.h"

namespace {

using testing_support::SimTest;

// Runs the executor's no-data, read and write functions against one simulated camera and checks
// the result, the bytes and the driver commands sent. A test scripts the camera's reply through
// script(), makes the call, then compares the PtpResult with the trace kept by sim::world(). In
// that trace 12 is an operation without data, 13 and 14 start a read and a write, 15 and 16 move
// one chunk, and 17 ends the transfer. The script has to be in place before the call, and loops
// clear the trace so that one round's commands do not count in the next.
constexpr std::uint32_t kOp = 0x1009;
constexpr std::uint32_t kEnd = 17;

using testing_support::pattern;

enum class Entry { NoData, Read, Write };

class ExecutorTest : public SimTest {
protected:
    // Runs one operation through the given entry point.
    wpd::PtpResult run(Entry entry, bool missingResponseIsOk) {
        std::vector<std::uint8_t> data;
        const std::uint8_t value[2] = {2, 0};
        const wpd::PtpOptions options{.missingResponseIsOk = missingResponseIsOk};
        switch (entry) {
            case Entry::NoData: return wpd::ptpCommandNoData(device_, kOp, {1, 0, 0}, options);
            case Entry::Read: return wpd::ptpCommandReadData(device_, kOp, {200}, data, options);
            // The options are not passed on here: the write function takes a missing response code
            // as OK by itself, which WriteAlwaysMapped relies on. The two bytes fit in one chunk,
            // hence a single 16 in the expected traces.
            case Entry::Write: return wpd::ptpCommandWriteData(device_, kOp, {0xD2C2}, value);
        }
        return {.hr = E_UNEXPECTED, .response = std::nullopt, .capped = false};
    }

    void SetUp() override {
        SimTest::SetUp();
        id_ = sim::world().plug(sim::CameraSpec::generic());
        device_ = openDevice(id_);
        // Keeps calls made while opening the device out of the trace, so tests can compare the
        // whole command list with the operation's own commands.
        sim::world().clearTrace();
    }

    void script(sim::ReplyScript reply) {
        reply.opcode = kOp;
        // Fills in OK where the test named no response code. A reply with omitResponseCode set
        // stays without one, as the missing-code tests need.
        if (!reply.responseCode && !reply.omitResponseCode) reply.responseCode = ptp::kRcOk;
        sim::world().script(id_, std::move(reply));
    }

    std::wstring id_;
    IPortableDevice* device_ = nullptr;
};

// ---------------------------------------------------------------------------------------
struct ReadCase {
    const char* name;
    std::uint64_t announced;
    std::optional<std::uint32_t> optimal;  // nullopt: left out of the results
    std::size_t available;
    // Sizes forced on the first chunks, in order; once the list is used up, a chunk holds what was
    // asked for or what is left.
    std::vector<std::uint32_t> chunkSizes;
    std::vector<std::uint32_t> expectRequests;
    std::size_t expectBytes;
    bool padShortReads = false;  // short chunks come in a buffer of the size asked for
};

class ReadSequence : public ExecutorTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadSequence, RequestsChunksAndEndsTheTransfer) {
    const ReadCase& c = GetParam();
    const auto source = pattern(c.available);
    sim::ReplyScript reply;
    reply.data = source;
    reply.announcedTotal = c.announced;
    reply.chunkSizes = c.chunkSizes;
    reply.padShortReads = c.padShortReads;
    // A driver may report zero or leave the property out; the optional keeps the two apart, and
    // both have to lead to chunks of 65536.
    if (c.optimal)
        reply.optimalSize = *c.optimal;
    else
        reply.omitOptimalSize = true;
    script(reply);

    std::vector<std::uint8_t> data;
    const wpd::PtpResult result = wpd::ptpCommandReadData(device_, kOp, {26}, data);
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.responseCode(), ptp::kRcOk);
    EXPECT_FALSE(result.capped);
    EXPECT_EQ(chunkBytes(id_, 15), c.expectRequests);
    // Has to stop the test on a mismatch: std::equal walks data.size() bytes of source, so a
    // longer result would read past its end.
    ASSERT_EQ(data.size(), c.expectBytes);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), source.begin()));
    ASSERT_FALSE(commands(id_).empty());
    EXPECT_EQ(commands(id_).front(), 13u);
    // Holds for an empty data phase too, where no chunk is requested between the start and the
    // end.
    EXPECT_EQ(commands(id_).back(), kEnd);
}

// For a known size each request is the smaller of the chunk size and what is still missing: 100000
// gives 65536 and 34464, but after a 1000-byte chunk 99000 are missing, so 65536 is asked for
// again, then 33464. For an unknown size each request is a full chunk: 135732 bytes come as 65536,
// 65536 and 4660, and the short last one ends the loop.
INSTANTIATE_TEST_SUITE_P(
    Executor, ReadSequence,
    ::testing::Values(
        ReadCase{"EmptyKnownSize", 0, 65536, 0, {}, {}, 0},
        ReadCase{"KnownSizeTwoChunks", 100000, 65536, 100000, {}, {65536, 34464}, 100000},
        ReadCase{"ShortChunkOfKnownSizeAsksForTheRest", 100000, 65536, 100000, {1000}, {65536, 65536, 33464}, 100000},
        ReadCase{"UnknownSizeEndsOnShortChunk", sim::kUnknownSize, 65536, 135732, {}, {65536, 65536, 65536}, 135732},
        ReadCase{"UnknownSizeFirstChunkEmpty", sim::kUnknownSize, 65536, 0, {}, {65536}, 0},
        ReadCase{"OptimalSizeZeroUsesDefaultChunks", 100000, 0, 100000, {}, {65536, 34464}, 100000},
        ReadCase{"OptimalSizeZeroOfUnknownSize", sim::kUnknownSize, 0, 70000, {}, {65536, 65536}, 70000},
        ReadCase{"MissingOptimalSizeUsesDefault", 100000, std::nullopt, 100000, {}, {65536, 34464}, 100000},
        // The driver's byte count, not the buffer's length: no padding in the data, and a short
        // chunk still ends a transfer of unknown size.
        ReadCase{"PaddedShortChunkOfKnownSize", 100000, 65536, 100000, {1000}, {65536, 65536, 33464}, 100000, true},
        ReadCase{"PaddedShortChunkEndsUnknownSize", sim::kUnknownSize, 65536, 70000, {}, {65536, 65536}, 70000, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The cap has to be exceeded, not just reached: 64 chunks of 1 MiB make exactly 64 MiB, so a 65th
// is read and the result holds 65 MiB. Stopping there is a success with capped set, not an error.
TEST_F(ExecutorTest, UnknownSizeStopsAtTheReadCapAndStillEnds) {
    constexpr std::uint32_t kChunk = 1u << 20;
    sim::SimObject object;
    // 80 MiB is more than the cap plus one chunk, so the read ends because of the cap and not
    // because the object runs out.
    object.data = sim::syntheticJpeg(80ull << 20, 7);
    const std::uint32_t handle = sim::world().addObject(id_, object);
    sim::ReplyScript reply;
    reply.announcedTotal = sim::kUnknownSize;
    reply.optimalSize = kChunk;
    script(reply);

    std::vector<std::uint8_t> data;
    const wpd::PtpResult result = wpd::ptpCommandReadData(device_, kOp, {handle}, data);
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_TRUE(result.capped);
    // The chunk that takes the buffer past 64 MiB is the last one asked for.
    EXPECT_EQ(data.size(), wpd::kReadCap + kChunk);
    EXPECT_EQ(commands(id_).back(), kEnd);
    std::vector<std::uint8_t> expected(data.size());
    object.data->read(0, expected.data(), expected.size());
    EXPECT_TRUE(data == expected);
}

TEST_F(ExecutorTest, FailureMidReadKeepsChunksAndStillEnds) {
    sim::ReplyScript reply;
    reply.data = pattern(300000);
    reply.announcedTotal = 300000;
    reply.optimalSize = 65536;
    // Chunks count from 1: the third command 15 fails, and the two chunks before it, 131072 of the
    // 300000 bytes, stay in data.
    reply.failChunk = 3;
    reply.failChunkHr = E_ACCESSDENIED;
    script(reply);

    std::vector<std::uint8_t> data;
    const wpd::PtpResult result = wpd::ptpCommandReadData(device_, kOp, {}, data);
    EXPECT_EQ(result.hr, E_ACCESSDENIED);
    EXPECT_EQ(data.size(), 2u * 65536);
    EXPECT_EQ(result.response, std::nullopt) << "the end's answer is not the operation's";
    EXPECT_EQ(commands(id_), (std::vector<std::uint32_t>{13, 15, 15, 15, kEnd}));
    // 0x100E is not the scripted opcode, so its OK shows that the failed read left no transfer
    // open on the camera.
    EXPECT_EQ(wpd::ptpCommandNoData(device_, 0x100E, {0, 0}).responseCode(), ptp::kRcOk) << "the camera is ready";
}

TEST_F(ExecutorTest, KnownSizeChunkWithoutBytesEndsAsFailure) {
    sim::ReplyScript reply;
    reply.data = pattern(100);
    reply.announcedTotal = 100;
    // Three empty chunks are scripted but one is asked for: with bytes still owed, the first empty
    // chunk ends the read, where waiting for the announced 100 bytes could go on without end. With
    // an unknown size the same empty chunk is a normal end, as UnknownSizeFirstChunkEmpty shows.
    reply.chunkSizes = {0, 0, 0};
    script(reply);

    std::vector<std::uint8_t> data;
    EXPECT_EQ(wpd::ptpCommandReadData(device_, kOp, {}, data).hr, wpd::kTransferStalled);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(commands(id_), (std::vector<std::uint32_t>{13, 15, kEnd}));
}

// A sink that refuses a chunk part way: the sink gets nothing more, the rest of the phase is
// read and dropped, the transfer is ended, and the sink's failure is the operation's. The
// camera is then ready for the next operation.
TEST_F(ExecutorTest, SinkRefusingAChunkReadsTheRestEndsAndReportsItsFailure) {
    // Fails the chunk numbered refuse, counted from 1. The chunk counter includes the refused one
    // and bytes_ does not, so together they show where delivery stopped.
    class RefusingSink final : public wpd::DataSink {
    public:
        explicit RefusingSink(int refuse) : refuse_(refuse) {}
        void begin(std::uint64_t, std::uint32_t) override {}
        HRESULT take(std::span<const std::uint8_t> chunk) override {
            if (++chunks_ == refuse_) return E_ACCESSDENIED;
            bytes_ += chunk.size();
            return S_OK;
        }
        // Stays true so that the failed take() is the sole reason for the executor to stop feeding
        // the sink.
        bool wantsMore() const override { return true; }
        int chunks_ = 0;
        std::size_t bytes_ = 0;

    private:
        int refuse_;
    };
    for (const std::uint64_t announced : {std::uint64_t{300000}, sim::kUnknownSize}) {
        // 300000 bytes make five chunks, four of 65536 and one of 37856, so the loop refuses each
        // of them once, the last included.
        for (int refuse = 1; refuse <= 5; ++refuse) {
            SCOPED_TRACE("refused chunk " + std::to_string(refuse) + ", announced " + std::to_string(announced));
            sim::world().clearTrace();
            sim::ReplyScript reply;
            reply.data = pattern(300000);
            reply.announcedTotal = announced;
            reply.optimalSize = 65536;
            script(reply);
            RefusingSink sink(refuse);
            const wpd::PtpResult result = wpd::ptpCommandReadInto(device_, kOp, {}, sink);
            EXPECT_EQ(result.hr, E_ACCESSDENIED);
            EXPECT_EQ(sink.chunks_, refuse) << "nothing more reaches the sink";
            EXPECT_EQ(sink.bytes_, (refuse - 1) * 65536u);
            // A known size limits the last request to the 37856 bytes still missing; with an
            // unknown one the full 65536 is asked for and the short answer ends the phase.
            const std::uint32_t last = announced == sim::kUnknownSize ? 65536 : 300000 - 4 * 65536;
            EXPECT_EQ(chunkBytes(id_, 15), (std::vector<std::uint32_t>{65536, 65536, 65536, 65536, last}))
                << "the whole phase is read";
            EXPECT_EQ(commands(id_).back(), kEnd);
            EXPECT_EQ(wpd::ptpCommandNoData(device_, 0x100E, {0, 0}).responseCode(), ptp::kRcOk);
        }
    }
}

// A driver that names no transfer context for a write (WPD makes it optional there): the
// write goes on, its chunks and end naming none.
TEST_F(ExecutorTest, WriteWithoutTransferContextIsServed) {
    sim::ReplyScript reply;
    reply.omitContext = true;
    reply.optimalSize = 65536;
    script(reply);
    const auto payload = pattern(100000);
    const wpd::PtpResult result = wpd::ptpCommandWriteData(device_, kOp, {0xD2C1}, payload);
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.responseCode(), ptp::kRcOk);
    // 100000 bytes need two chunks, and the end is sent even though there is no context to name in
    // it.
    EXPECT_EQ(commands(id_), (std::vector<std::uint32_t>{14, 16, 16, kEnd}));
    const auto log = sim::world().ptpLog(id_);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].dataOut, payload);
}

TEST_F(ExecutorTest, EmptyParameterListIsSent) {
    script({});
    const wpd::PtpResult result = wpd::ptpCommandNoData(device_, kOp, {});
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.responseCode(), ptp::kRcOk);
    const auto log = sim::world().ptpLog(id_);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].opcode, kOp);
    EXPECT_TRUE(log[0].params.empty());
}

TEST_F(ExecutorTest, ParametersTravelInOrder) {
    script({});
    EXPECT_EQ(wpd::ptpCommandNoData(device_, kOp, {3, 0, 0xFFFFC001}).hr, S_OK);
    const auto log = sim::world().ptpLog(id_);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].params, (std::vector<std::uint32_t>{3, 0, 0xFFFFC001}));
}

// ---------------------------------------------------------------------------------------
struct WriteCase {
    const char* name;
    std::size_t size;
    std::uint32_t optimal;
    std::vector<std::optional<std::uint32_t>> written;
    std::vector<std::uint32_t> expectChunks;
};

class WriteSequence : public ExecutorTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteSequence, SendsChunksAndEndsTheTransfer) {
    const WriteCase& c = GetParam();
    sim::ReplyScript reply;
    reply.optimalSize = c.optimal;
    reply.writtenCounts = c.written;
    script(reply);

    const auto payload = pattern(c.size);
    const wpd::PtpResult result = wpd::ptpCommandWriteData(device_, kOp, {0xD2C1}, payload);
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.responseCode(), ptp::kRcOk);
    EXPECT_EQ(chunkBytes(id_, 16), c.expectChunks);
    // Holds for an empty payload too: no command 16 is sent, but the started transfer is still
    // ended.
    EXPECT_EQ(commands(id_).back(), kEnd);
    const auto log = sim::world().ptpLog(id_);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].dataOut, payload);
}

// 150000 bytes go out as 65536, 65536 and 18928. Where the driver reports a count of 0 and then
// none at all, the executor moves on by the size it sent; taking the 0 literally would send the
// first chunk again.
INSTANTIATE_TEST_SUITE_P(
    Executor, WriteSequence,
    ::testing::Values(WriteCase{"NothingToWrite", 0, 65536, {}, {}},
                      WriteCase{"OptimalSizeZeroUsesDefaultChunks", 150000, 0, {}, {65536, 65536, 18928}},
                      WriteCase{
                          "MissingOrZeroCountAdvancesByChunk", 150000, 65536, {0, std::nullopt}, {65536, 65536, 18928}},
                      WriteCase{"TwoByteControlValue", 2, 65536, {}, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
struct MissingCodeCase {
    const char* name;
    Entry entry;
    bool missingResponseIsOk;
    HRESULT expectHr;
    std::uint32_t expectRc;
};

class MissingResponseCode : public ExecutorTest, public ::testing::WithParamInterface<MissingCodeCase> {};

TEST_P(MissingResponseCode, IsMappedPerEntryPoint) {
    const MissingCodeCase& c = GetParam();
    sim::ReplyScript reply;
    reply.omitResponseCode = true;
    reply.data = pattern(8);
    script(reply);
    const wpd::PtpResult result = run(c.entry, c.missingResponseIsOk);
    EXPECT_EQ(result.hr, c.expectHr);
    EXPECT_EQ(result.responseCode(), c.expectRc);
}

INSTANTIATE_TEST_SUITE_P(Executor, MissingResponseCode,
                         ::testing::Values(MissingCodeCase{"NoDataMapped", Entry::NoData, true, S_OK, ptp::kRcOk},
                                           MissingCodeCase{"NoDataUnmapped", Entry::NoData, false, wpd::kNotFound, 0},
                                           MissingCodeCase{"ReadMapped", Entry::Read, true, S_OK, ptp::kRcOk},
                                           MissingCodeCase{"ReadUnmapped", Entry::Read, false, wpd::kNotFound, 0},
                                           MissingCodeCase{"WriteAlwaysMapped", Entry::Write, false, S_OK, ptp::kRcOk}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// A driver that refuses a command answers SendCommand with S_OK and puts its failure in
// WPD_PROPERTY_COMMON_HRESULT, with no response code: that failure is the command's,
// whatever the not-found mapping would have made of the missing response code.
struct RefusalCase {
    const char* name;
    Entry entry;
    int refused;  // sim::kRefuseStart, the n-th chunk command, or sim::kRefuseEnd
    std::vector<std::uint32_t> expectCommands;
};

class RefusedCommand : public ExecutorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedCommand, FailsWithTheDriversStatus) {
    constexpr HRESULT kRefused = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    const RefusalCase& c = GetParam();
    // The driver's failure has to win under both settings: a refusal carries no response code
    // either, so with the option on it could pass for success.
    for (const bool missingResponseIsOk : {false, true}) {
        SCOPED_TRACE(missingResponseIsOk ? "missing response is OK" : "missing response fails");
        sim::world().clearTrace();
        sim::ReplyScript reply;
        reply.data = pattern(100000);
        reply.optimalSize = 65536;
        reply.refuseHr = kRefused;
        reply.refuseCommand = c.refused;
        script(reply);
        const wpd::PtpResult result = run(c.entry, missingResponseIsOk);
        EXPECT_EQ(result.hr, kRefused);
        EXPECT_EQ(result.response, std::nullopt) << "no response code was read";
        EXPECT_EQ(commands(id_), c.expectCommands);
    }
}

// The traces show what each refusal leaves to do. A refused start opened no transfer, so no 17
// follows; a refused chunk is followed by 17; a refused 17 has reached the driver and is not
// repeated.
INSTANTIATE_TEST_SUITE_P(Executor, RefusedCommand,
                         ::testing::Values(RefusalCase{"NoData", Entry::NoData, sim::kRefuseStart, {12}},
                                           RefusalCase{"ReadStart", Entry::Read, sim::kRefuseStart, {13}},
                                           RefusalCase{"ReadSecondChunk", Entry::Read, 2, {13, 15, 15, 17}},
                                           RefusalCase{"ReadEnd", Entry::Read, sim::kRefuseEnd, {13, 15, 15, 17}},
                                           RefusalCase{"WriteStart", Entry::Write, sim::kRefuseStart, {14}},
                                           RefusalCase{"WriteChunk", Entry::Write, 1, {14, 16, 17}},
                                           RefusalCase{"WriteEnd", Entry::Write, sim::kRefuseEnd, {14, 16, 17}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
struct FaultCase {
    const char* name;
    Entry entry;
    const char* call;
    // Which matching call fails, counted from 1 and from the moment the fault is set.
    int occurrence;
    std::size_t dataSize;  // of the scripted data-in phase
    // Status of the whole operation, which can differ from the injected E_ACCESSDENIED: reads and
    // writes that cannot create a command's values expect E_OUTOFMEMORY, and a failure cured by a
    // second try expects S_OK.
    HRESULT expectHr;
    std::vector<std::uint32_t> expectCommands;
    bool continuing = false;  // the call fails from the occurrence on
};

class CreationFailure : public ExecutorTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CreationFailure, IsReportedAndLeaksNothing) {
    const FaultCase& c = GetParam();
    sim::ReplyScript reply;
    reply.data = pattern(c.dataSize);
    reply.announcedTotal = c.dataSize;
    script(reply);
    // A single fault lets a second try succeed; one that stays shows where the executor gives up.
    if (c.continuing) {
        sim::world().injectFaultFrom(c.call, c.occurrence, E_ACCESSDENIED);
    } else {
        sim::world().injectFault(c.call, c.occurrence, E_ACCESSDENIED);
    }
    const wpd::PtpResult result = run(c.entry, false);
    EXPECT_EQ(result.hr, c.expectHr);
    EXPECT_EQ(commands(id_), c.expectCommands);
    if (FAILED(c.expectHr)) {
        EXPECT_EQ(result.response, std::nullopt);
    }
}

// A read creates one values object per command, so occurrence 1 belongs to 13, 2 to 15 and 3 to
// 17. A failed SendCommand is already in the trace, so the repeated end shows 17 twice; values or
// a context that could not be set stop the first try before it is sent, so 17 shows once. If the
// context stays unreadable there is nothing to name in an end, and the trace stops at 13.
INSTANTIATE_TEST_SUITE_P(
    Executor, CreationFailure,
    ::testing::Values(
        FaultCase{"NoDataValues", Entry::NoData, "CoCreateInstance:PortableDeviceValues", 1, 0, E_ACCESSDENIED, {}},
        FaultCase{"NoDataCollection",
                  Entry::NoData,
                  "CoCreateInstance:PortableDevicePropVariantCollection",
                  1,
                  0,
                  E_ACCESSDENIED,
                  {}},
        FaultCase{
            "NoDataParameterAdd", Entry::NoData, "IPortableDevicePropVariantCollection::Add", 2, 0, E_ACCESSDENIED, {}},
        FaultCase{
            "ReadFirstCommandValues", Entry::Read, "CoCreateInstance:PortableDeviceValues", 1, 10, E_OUTOFMEMORY, {}},
        FaultCase{"ReadCollection",
                  Entry::Read,
                  "CoCreateInstance:PortableDevicePropVariantCollection",
                  1,
                  10,
                  E_ACCESSDENIED,
                  {}},
        FaultCase{
            "ReadChunkValues", Entry::Read, "CoCreateInstance:PortableDeviceValues", 2, 10, E_OUTOFMEMORY, {13, 17}},
        // An end that never reaches the driver is sent once more.
        FaultCase{"ReadEndValues", Entry::Read, "CoCreateInstance:PortableDeviceValues", 3, 10, S_OK, {13, 15, 17}},
        FaultCase{"ReadEndCommand", Entry::Read, "IPortableDevice::SendCommand:17", 1, 10, S_OK, {13, 15, 17, 17}},
        FaultCase{"ReadEndContext", Entry::Read, "IPortableDeviceValues::SetStringValue", 2, 10, S_OK, {13, 15, 17}},
        FaultCase{
            "WriteFirstCommandValues", Entry::Write, "CoCreateInstance:PortableDeviceValues", 1, 0, E_OUTOFMEMORY, {}},
        FaultCase{
            "WriteChunkCommand", Entry::Write, "IPortableDevice::SendCommand:16", 1, 0, E_ACCESSDENIED, {14, 16, 17}},
        // A context that cannot be read is read once more: the transaction must be ended.
        FaultCase{"ReadContextUnreadableOnce",
                  Entry::Read,
                  "IPortableDeviceValues::GetStringValue",
                  1,
                  10,
                  S_OK,
                  {13, 15, 17}},
        FaultCase{"ReadContextUnreadable",
                  Entry::Read,
                  "IPortableDeviceValues::GetStringValue",
                  1,
                  10,
                  E_ACCESSDENIED,
                  {13},
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRINDLE_UNDER_SANITIZER 1
#endif

TEST_F(ExecutorTest, ChunkBufferThatCannotBeAllocatedIsAFailureStatus) {
#ifdef BRINDLE_UNDER_SANITIZER
    GTEST_SKIP() << "address-space limits do not mix with sanitizer shadow memory";
#else
    // This style starts the test binary anew for the child instead of going on from a plain fork,
    // so the child sets up its own camera before the limit applies.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sim::ReplyScript reply;
    reply.data = pattern(16);
    reply.announcedTotal = 1ull << 40;
    // Close to 4 GiB per chunk, far over the 1 GiB limit below, while the announced 1 TiB keeps
    // the request from being cut down to a small remainder.
    reply.optimalSize = 0xFFFFFF00u;
    script(reply);
    // Has to run in the death test's child: it lowers the soft and the hard limit of the whole
    // process, and an unprivileged process cannot raise the hard one again.
    auto readUnderLimit = [this] {
        rlimit limit{1ull << 30, 1ull << 30};
        setrlimit(RLIMIT_AS, &limit);
        std::vector<std::uint8_t> data;
        const HRESULT hr = wpd::ptpCommandReadData(device_, kOp, {}, data).hr;
        // Leaves without running destructors or exit handlers under the limit. The exit code
        // carries the verdict: 0 for E_OUTOFMEMORY, 1 for another status.
        std::_Exit(hr == E_OUTOFMEMORY ? 0 : 1);
    };
    EXPECT_EXIT(readUnderLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
