// PTP operations through the MTP extension commands of SendCommand: transactions with a
// data-in or data-out phase, scripted answers, and the commands the driver refuses.
#include <algorithm>
#include <array>

#include "sim_test_support.h"
#include "support/sim_fixture.h"
#include "support/values.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace mtp_transfer {

constexpr std::uint16_t kGetObject = 0x1009;
constexpr std::uint32_t kOk = 0x2001;
// A refusal by the driver is an HRESULT and comes without a PTP response code, whereas kOk and the
// other 0x2xxx codes are answers from the camera.
constexpr HRESULT kRefused = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);

using testing_support::pattern;

// Gives the tests one generic camera that holds a single object of 300,000 patterned bytes. The
// size is no multiple of 65536 or of the default optimal size, so reads in such chunks finish with
// a shorter one.
class MtpTransfer : public testing_support::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        auto cameraInfo = sim::CameraSpec::generic();
        // Without preloaded objects the one added below is the whole content, which the object
        // count in the answer rule test depends on.
        cameraInfo.preloadObjects = false;
        camera = sim::world().plug(cameraInfo);
        sim::SimObject object;
        object.data = sim::bytesData(pattern(300'000));
        object.originalFileName = L"BIG.JPG";
        handle = sim::world().addObject(camera, object);
    }

    // The SendCommand entries of the trace: command id and bytes asked for.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> commands() const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        // Other device calls are in the trace too, so they are filtered out and the order of the
        // commands is kept.
        for (const auto& e : sim::world().trace(camera))
            if (e.call == "SendCommand") out.emplace_back(e.commandId, e.bytes);
        return out;
    }

    std::wstring camera;
    std::uint32_t handle = 0;
};

TEST_F(MtpTransfer, DataInOfKnownSizeIsReadInChunksFromTheObject) {
    auto device = testing_support::openDevice(camera);
    const auto result = simtest::ptpRead(device.get(), kGetObject, {handle}, 65536);
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.response, kOk);
    EXPECT_EQ(result.total, 300'000u);
    EXPECT_EQ(result.optimal, 0x40000u) << "the default optimal size";
    EXPECT_EQ(result.data, pattern(300'000));

    using C = std::pair<std::uint32_t, std::uint32_t>;
    // 13 starts the operation, 15 reads and 17 ends it. Four full chunks bring 262,144 bytes,
    // which leaves 37,856 for the fifth. The last read asks for just the remainder.
    EXPECT_EQ(commands(),
              (std::vector<C>{{13, 0}, {15, 65536}, {15, 65536}, {15, 65536}, {15, 65536}, {15, 37856}, {17, 0}}));
    const auto trace = sim::world().trace(camera);
    const auto start = std::find_if(trace.begin(), trace.end(), [](const auto& e) { return e.commandId == 13; });
    ASSERT_NE(start, trace.end());
    EXPECT_EQ(start->opcode, kGetObject);
    EXPECT_EQ(start->params, std::vector<std::uint32_t>{handle});

    const auto log = sim::world().ptpLog(camera);
    // Seven commands make up one PTP operation, so the log has one entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].opcode, kGetObject);
    EXPECT_EQ(log[0].dataInSize, 300'000u);
    EXPECT_EQ(log[0].responseCode, kOk);
}

// One scripted answer and what ptpRead must report for it. An empty response or total means that
// the results carried none, which is different from a value of 0.
struct ScriptCase {
    const char* name;
    sim::ReplyScript script;
    // 0 makes ptpRead use the announced optimal size: 300,000 bytes then take two reads, 262,144
    // and 37,856.
    std::uint32_t chunk;
    HRESULT hr;
    std::optional<std::uint32_t> response;
    std::optional<std::uint64_t> total;
    std::size_t bytes;
    // Counts the read commands sent, including one that fails.
    int chunkCommands;
    bool finished;  // the end command was sent and the operation logged
};

// The opcode is set before the change runs, so a case names just what differs from a normal
// GetObject answer.
sim::ReplyScript scriptWith(auto&& change) {
    sim::ReplyScript s;
    s.opcode = kGetObject;
    change(s);
    return s;
}

const ScriptCase kScriptCases[] = {
    {"unknown size ends on a short chunk", scriptWith([](auto& s) {
         s.data = pattern(200'000);
         s.announcedTotal = sim::kUnknownSize;
         // The third chunk is short at 4,660 bytes, and with an unknown total that ends the read:
         // 65,536 + 65,536 + 4,660 = 135,732, although the script holds 200,000.
         s.chunkSizes = {65536, 65536, 0x1234};
     }),
     65536, S_OK, kOk, sim::kUnknownSize, 135'732, 3, true},
    {"unknown size with an empty first chunk", scriptWith([](auto& s) {
         // Set but empty is not the same as unset: unset data means the object's own bytes, empty
         // data means none. The first read brings nothing and ends the phase.
         s.data = std::vector<std::uint8_t>{};
         s.announcedTotal = sim::kUnknownSize;
     }),
     65536, S_OK, kOk, sim::kUnknownSize, 0, 1, true},
    {"missing response code", scriptWith([](auto& s) { s.omitResponseCode = true; }), 0, S_OK, std::nullopt, 300'000,
     300'000, 2, true},
    {"scripted response and data", scriptWith([](auto& s) {
         // The response code and the data are independent: all 10 bytes arrive along with a code
         // that isn't OK.
         s.responseCode = 0x2019;
         s.data = pattern(10);
     }),
     0, S_OK, 0x2019, 10, 10, 1, true},
    {"no total announced", scriptWith([](auto& s) { s.omitTotal = true; }), 0x40000, S_OK, kOk, std::nullopt, 300'000,
     2, true},
    {"optimal size 0 reads nothing", scriptWith([](auto& s) { s.optimalSize = 0; }), 0, S_OK, kOk, 300'000, 0, 0, true},
    {"second chunk fails", scriptWith([](auto& s) {
         // Chunks count from 1, so the first 65,536 bytes arrive and the second read fails. No end
         // command follows, and the operation is not logged.
         s.failChunk = 2;
         s.failChunkHr = E_WPD_DEVICE_IS_HUNG;
     }),
     65536, E_WPD_DEVICE_IS_HUNG, std::nullopt, 300'000, 65536, 2, false},
    // A refusal is the driver's own status in results without a response code or data.
    {"driver refuses the operation", scriptWith([](auto& s) { s.refuseHr = kRefused; }), 65536, kRefused, std::nullopt,
     std::nullopt, 0, 0, false},
    {"driver refuses the second chunk", scriptWith([](auto& s) {
         s.refuseHr = kRefused;
         // Without refuseCommand the start itself is refused, as in the case above, and not even a
         // total arrives. With 2 the start and the first chunk succeed.
         s.refuseCommand = 2;
     }),
     65536, kRefused, std::nullopt, 300'000, 65536, 2, false},
    {"driver refuses the end", scriptWith([](auto& s) {
         s.refuseHr = kRefused;
         // All the data has arrived by then in two reads, yet the transfer counts as failed and
         // has no response code.
         s.refuseCommand = sim::kRefuseEnd;
     }),
     0, kRefused, std::nullopt, 300'000, 300'000, 2, false},
    {"short reads in whole buffers", scriptWith([](auto& s) {
         // The first read brings 1,000 bytes and the remaining 299,000 take five more, so six in
         // all. The padding must not be counted as data, or the total would be exceeded.
         s.chunkSizes = {1000};
         s.padShortReads = true;
     }),
     65536, S_OK, kOk, 300'000, 300'000, 6, true},
};

TEST_F(MtpTransfer, ScriptedAnswersShapeTheDataInPhase) {
    for (const auto& c : kScriptCases) {
        SCOPED_TRACE(c.name);
        // The log is expected to hold one entry or none in each pass, so what the previous case
        // left must go first.
        sim::world().clearTrace();
        sim::world().script(camera, c.script);
        // Each case has its own session. The failing cases leave their transaction without an end,
        // and the camera stays busy until the session that began it is closed.
        auto device = testing_support::openDevice(camera);
        const auto result = simtest::ptpRead(device.get(), kGetObject, {handle}, c.chunk);
        EXPECT_EQ(result.hr, c.hr);
        EXPECT_EQ(result.response, c.response);
        EXPECT_EQ(result.total, c.total);
        EXPECT_EQ(result.data.size(), c.bytes);
        EXPECT_EQ(result.chunkCommands, c.chunkCommands);
        EXPECT_EQ(sim::world().ptpLog(camera).size(), c.finished ? 1u : 0u);
        if (c.finished) {
            EXPECT_EQ(sim::world().ptpLog(camera)[0].responseCode, c.response);
        }
        // Scripted data replaces the object's own. The comparison runs over the bytes received, so
        // a read that was cut short, such as 65,536 of 300,000, has to match the start of the
        // expected data.
        const auto expected = c.script.data ? *c.script.data : pattern(300'000);
        EXPECT_TRUE(std::equal(result.data.begin(), result.data.end(), expected.begin()));
    }
    // A script is used once; the next operation is answered as usual.
    auto device = testing_support::openDevice(camera);
    EXPECT_EQ(simtest::ptpRead(device.get(), kGetObject, {handle}).data.size(), 300'000u);
}

TEST_F(MtpTransfer, ShortReadsCanComeInTheWholeBufferWithTheirByteCount) {
    sim::ReplyScript script;
    script.opcode = kGetObject;
    script.chunkSizes = {1000};
    script.padShortReads = true;
    sim::world().script(camera, script);
    auto device = testing_support::openDevice(camera);

    // The commands are sent by hand here, because ptpRead returns the data without the filler that
    // this test looks at.
    auto start =
        simtest::mtpOperation(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_READ, kGetObject, {handle});
    wpd::ComPtr<IPortableDeviceValues> results;
    ASSERT_EQ(device->SendCommand(0, start.get(), results.put()), S_OK);
    wpd::TaskString context;
    // The context names the transfer, and the read command below must carry it to continue the
    // operation started here.
    ASSERT_EQ(results->GetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.put()), S_OK);

    auto read = simtest::mtpCommand(wpd::WPD_COMMAND_MTP_EXT_READ_DATA);
    read->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, context.get());
    read->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ, 4096);
    std::vector<BYTE> zeros(4096);
    // The read command brings along a buffer as large as the number of bytes asked for. It is
    // filled with zeros so that the filler found later can't have come from the caller.
    read->SetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, zeros.data(), 4096);
    ASSERT_EQ(device->SendCommand(0, read.get(), results.put()), S_OK);
    wpd::TaskMem<BYTE> buffer;
    DWORD size = 0;
    ASSERT_EQ(results->GetBufferValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_DATA, buffer.put(), &size), S_OK);
    ULONG count = 0;
    ASSERT_EQ(results->GetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_READ, &count), S_OK);
    EXPECT_EQ(size, 4096u) << "the whole buffer comes back";
    // Fatal on purpose: count is used as a bound into the buffer below.
    ASSERT_EQ(count, 1000u) << "of which the camera sent this much";
    const auto object = pattern(1000);
    EXPECT_TRUE(std::equal(object.begin(), object.end(), buffer.get()));
    // The 3,096 bytes after the count are filler. A reader that trusted the buffer's size would
    // take them for picture data.
    EXPECT_TRUE(std::all_of(buffer.get() + count, buffer.get() + size, [](BYTE b) { return b == 0xCD; }));
}

TEST_F(MtpTransfer, DataOutArrivesWholeWhateverCountsTheDriverReports) {
    sim::ReplyScript script;
    script.opcode = 0x9205;
    // The counts reported for the first three writes: none, a partial one and 0. The fourth write
    // has no scripted count.
    script.writtenCounts = {std::nullopt, 1000, 0};
    const auto sony = sim::world().plug(sim::CameraSpec::sony());
    sim::world().script(sony, script);
    auto device = testing_support::openDevice(sony);

    // An ISO value far wider than ISO's four bytes: the camera has it whole before it refuses
    // it (InvalidDevicePropFormat).
    auto data = pattern(150'000, 9);
    // 90 01 00 00 is 0x190 in little-endian order, that is 400.
    std::copy_n(std::array<std::uint8_t, 4>{0x90, 0x01, 0, 0}.begin(), 4, data.begin());
    const auto result = simtest::ptpWrite(device.get(), 0x9205, {0xD21E}, data, 65536);
    EXPECT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.response, 0x201Bu);
    // A missing count and a count of 0 both mean that the chunk was taken whole; any other count
    // moves the position by that much. After 65,536 + 1,000 + 65,536 = 132,072 bytes, 17,928 are
    // left for the fourth write.
    EXPECT_EQ(result.chunkCommands, 4) << "65536 (no count), 1000 of 65536, 65536 (count 0), the rest";

    const auto log = sim::world().ptpLog(sony);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].opcode, 0x9205);
    EXPECT_EQ(log[0].params, std::vector<std::uint32_t>{0xD21E});
    // Equality with the whole vector shows that the partial write neither lost bytes nor sent any
    // twice.
    EXPECT_EQ(log[0].dataOut, data);
    const auto trace = sim::world().trace(sony);
    const auto first = std::find_if(trace.begin(), trace.end(), [](const auto& e) { return e.commandId == 16; });
    ASSERT_NE(first, trace.end());
    EXPECT_EQ(first->bytes, 65536u);
    EXPECT_TRUE(std::equal(first->data.begin(), first->data.end(), data.begin()));
}

// A camera stays in the middle of a data phase until its end comes, on every session of
// it: meanwhile it answers every other operation with DeviceBusy and no data phase. The end,
// or the close of the session that began it, makes it ready again.
TEST_F(MtpTransfer, ACameraInTheMiddleOfATransactionIsBusyUntilItsEnd) {
    constexpr std::uint32_t kBusy = 0x2019;
    auto device = testing_support::openDevice(camera);
    // A second session on the same camera, to show that the busy state belongs to the camera and
    // not to a session.
    auto other = testing_support::openDevice(camera);

    simtest::PtpResult started;
    // Starts the read and leaves it open. The context returned is needed to end it.
    const std::wstring context = simtest::ptpStartRead(device.get(), kGetObject, {handle}, started);
    ASSERT_EQ(started.hr, S_OK);
    EXPECT_EQ(started.total, 300'000u);
    for (IPortableDevice* session : {device.get(), other.get()}) {
        EXPECT_EQ(simtest::ptpNoData(session, 0x100E, {0, 0}).response, kBusy);
        const auto read = simtest::ptpRead(session, kGetObject, {handle});
        EXPECT_EQ(read.response, kBusy);
        EXPECT_EQ(read.total, 0u) << "a busy answer has no data phase";
        EXPECT_TRUE(read.data.empty());
        EXPECT_EQ(simtest::ptpWrite(session, 0x9205, {0xD25A}, pattern(10)).response, kBusy);
    }
    // Sent on the session that began the transfer. It ends the phase without any of the 300,000
    // bytes having been read.
    EXPECT_EQ(simtest::ptpEnd(device.get(), context).response, kOk);
    EXPECT_EQ(simtest::ptpRead(other.get(), kGetObject, {handle}).data.size(), 300'000u);

    // A session that closes ends what it began.
    simtest::ptpStartRead(other.get(), kGetObject, {handle}, started);
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response, kBusy);
    EXPECT_EQ(other->Close(), S_OK);
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response, kOk);
}

// The world's answer rules: the camera answers the chosen occurrences of an operation with
// the code and no data phase, on that camera only, and serves the others.
TEST_F(MtpTransfer, AnswerRulesAnswerInPlaceOfTheCamera) {
    const auto nikon = sim::world().plug(sim::CameraSpec::nikon());
    auto device = testing_support::openDevice(camera);
    auto nikonDevice = testing_support::openDevice(nikon);
    // The rule hits the second GetObject alone, so the third is served again.
    sim::world().answerOperation(camera, kGetObject, 0x2019, 2);
    // With the last argument true the rule holds from the second occurrence on, so the third
    // capture is answered with 0xA102 as well.
    sim::world().answerOperation(camera, 0x100E, 0xA102, 2, true);

    std::vector<std::optional<std::uint32_t>> reads;
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 3; ++i) {
        const auto read = simtest::ptpRead(device.get(), kGetObject, {handle});
        reads.push_back(read.response);
        sizes.push_back(read.data.size());
    }
    EXPECT_EQ(reads, (std::vector<std::optional<std::uint32_t>>{kOk, 0x2019, kOk}));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{300'000, 0, 300'000}));

    std::vector<std::optional<std::uint32_t>> captures;
    for (int i = 0; i < 3; ++i) captures.push_back(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response);
    EXPECT_EQ(captures, (std::vector<std::optional<std::uint32_t>>{kOk, 0xA102, 0xA102}));
    EXPECT_EQ(simtest::ptpNoData(nikonDevice.get(), 0x100E, {0, 0}).response, kOk) << "another camera's rule";
    // What the camera did not serve, it did not do: one picture taken.
    const auto objects = sim::world().objects(camera);
    // The two are BIG.JPG from SetUp and the picture of the first capture.
    EXPECT_EQ(std::count_if(objects.begin(), objects.end(), [](const auto& o) { return o.format == 0x3801; }), 2);
}

TEST_F(MtpTransfer, RefusesCommandsWindowsRefuses) {
    auto device = testing_support::openDevice(camera);
    wpd::ComPtr<IPortableDeviceValues> results;

    auto noData = simtest::mtpCommand(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITHOUT_DATA_PHASE);
    noData->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_CODE, 0x100E);
    // An operation code alone is not enough: the parameter collection must be there even for an
    // operation without parameters.
    EXPECT_EQ(device->SendCommand(0, noData.get(), results.put()), E_INVALIDARG) << "parameters missing";
    EXPECT_FALSE(results);

    auto read = simtest::mtpCommand(wpd::WPD_COMMAND_MTP_EXT_READ_DATA);
    read->SetStringValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT, L"{no such transfer}");
    read->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ, 16);
    EXPECT_TRUE(FAILED(device->SendCommand(0, read.get(), results.put()))) << "unknown transfer context";

    auto common = simtest::mtpCommand(PROPERTYKEY{wpd::WPD_CATEGORY_COMMON, 2});
    EXPECT_TRUE(FAILED(device->SendCommand(0, common.get(), results.put()))) << "not an MTP extension command";

    const auto ok = simtest::ptpNoData(device.get(), 0x9999, {});
    // Two levels of outcome: the HRESULT tells whether the command got through, the response code
    // what the camera made of it. Callers have to check both.
    EXPECT_EQ(ok.hr, S_OK) << "the transport works";
    EXPECT_EQ(ok.response, 0x2005u) << "the camera does not support the operation";

    auto valid = simtest::mtpCommand(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITHOUT_DATA_PHASE);
    EXPECT_EQ(device->SendCommand(1, valid.get(), results.put()), E_INVALIDARG) << "flags must be 0";

    wpd::ComPtr<IPortableDevice> unopened;
    ASSERT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceFTM, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDevice,
                               unopened.putVoid()),
              S_OK);
    // The device object exists but Open was not called on it, so the failure is an HRESULT from
    // the device and no camera is involved.
    EXPECT_EQ(simtest::ptpNoData(unopened.get(), 0x100E, {0, 0}).hr, E_WPD_DEVICE_NOT_OPEN);
    EXPECT_EQ(device->Open(camera.c_str(), nullptr), static_cast<HRESULT>(0x802A0001u)) << "already open";
}

TEST_F(MtpTransfer, ResultsCarryTheCommandsHresult) {
    auto device = testing_support::openDevice(camera);
    auto command = simtest::mtpCommand(wpd::WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITHOUT_DATA_PHASE);
    wpd::ComPtr<IPortableDevicePropVariantCollection> params;
    // The collection stays empty but is still passed, since leaving it out would fail with
    // E_INVALIDARG before the camera is asked.
    ASSERT_EQ(CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDevicePropVariantCollection, params.putVoid()),
              S_OK);
    command->SetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_CODE, 0x1008);
    command->SetIUnknownValue(wpd::WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS, params.get());
    wpd::ComPtr<IPortableDeviceValues> results;
    ASSERT_EQ(device->SendCommand(0, command.get(), results.put()), S_OK);
    // Starts as a failure so that the S_OK expected below must have been read from the results.
    HRESULT commandResult = E_FAIL;
    EXPECT_EQ(results->GetErrorValue(wpd::WPD_PROPERTY_COMMON_HRESULT, &commandResult), S_OK);
    EXPECT_EQ(commandResult, S_OK);
    ULONG response = 0;
    EXPECT_EQ(results->GetUnsignedIntegerValue(wpd::WPD_PROPERTY_MTP_EXT_RESPONSE_CODE, &response), S_OK);
    EXPECT_EQ(response, 0x2009u) << "GetObjectInfo without a handle names no object";
    wpd::ComPtr<IUnknown> responseParams;
    // The response parameters are present even though the camera answered with an error code.
    EXPECT_EQ(results->GetIUnknownValue(wpd::WPD_PROPERTY_MTP_EXT_RESPONSE_PARAMS, responseParams.put()), S_OK);
}

TEST_F(MtpTransfer, InjectedFaultsHitTheNamedDeviceCallsOnly) {
    // The number picks which call of that name fails: the first Open is denied and the second goes
    // through on the same object.
    sim::world().injectFault("IPortableDevice::Open", 1, E_ACCESSDENIED);
    wpd::ComPtr<IPortableDevice> device;
    ASSERT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceFTM, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDevice,
                               device.putVoid()),
              S_OK);
    EXPECT_EQ(device->Open(camera.c_str(), nullptr), E_ACCESSDENIED);
    EXPECT_EQ(device->Open(camera.c_str(), nullptr), S_OK);

    // The suffix is the command id, so the start command, 13, doesn't count. The second read fails
    // after 65,536 bytes have arrived.
    sim::world().injectFault("IPortableDevice::SendCommand:15", 2, E_ABORT);
    const auto read = simtest::ptpRead(device.get(), kGetObject, {handle}, 65536);
    EXPECT_EQ(read.hr, E_ABORT);
    EXPECT_EQ(read.data.size(), 65536u);
    EXPECT_EQ(sim::world().callCount("IPortableDevice::SendCommand:13"), 1u);
    EXPECT_EQ(sim::world().callCount("IPortableDevice::SendCommand:15"), 2u);
    // That read was never ended: only a new session finds the camera ready again.
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response, 0x2019u);
    EXPECT_EQ(device->Close(), S_OK);
    EXPECT_EQ(device->Open(camera.c_str(), nullptr), S_OK);

    // The driver's own results and its reading of the parameters are not the program's
    // calls: only the client's creations and reads are counted under their names.
    const auto creations = sim::world().callCount("CoCreateInstance:PortableDeviceValues");
    const auto reads = sim::world().callCount("IPortableDeviceValues::GetUnsignedIntegerValue");
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response, 0x2001u);
    EXPECT_EQ(sim::world().callCount("CoCreateInstance:PortableDeviceValues"), creations + 1);
    EXPECT_EQ(sim::world().callCount("IPortableDeviceValues::GetUnsignedIntegerValue"), reads + 1);
}

}  // namespace mtp_transfer
}  // namespace
