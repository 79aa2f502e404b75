// Every platform call of the WPD chains of describe, download and delete failing in turn:
// the first failure is the one reported, nothing the platform handed out stays alive, and
// the object and the destination end up as the failure leaves them.
#include <filesystem>

#include "integration/objects_fixture.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace objects_faults {

using objects_test::hex32;
using objects_test::Json;
using objects_test::ObjectsTest;

// The cast is needed because the literal does not fit a signed 32-bit HRESULT. The set top bit
// marks a failure, and the low word 0x1F is the Win32 code 31.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x8007001F);  // ERROR_GEN_FAILURE

enum class Operation { Describe, Download, Delete };

// One row of the table: call and occurrence tell injectFault what to break; event, message and
// expectHr are what the line must then carry. expectHr is kept apart from the injected code
// because a chain may report a code of its own, as it does for the failed id allocation.
struct FaultCase {
    const char* name;
    Operation operation;
    const char* call;
    // Counts from 1: the Add rows use 1 to 3 for the three keys that describe adds.
    int occurrence;
    const char* event;
    const char* message;
    HRESULT expectHr;
};

class WpdChainFault : public ObjectsTest, public ::testing::WithParamInterface<FaultCase> {};

// Each row runs one command on a fresh object with one call broken, then checks the line, the
// resource counts, the object and the disk. All three operations share these checks.
TEST_P(WpdChainFault, ReportsTheFailingCallAndLeaksNothing) {
    const FaultCase& c = GetParam();
    connect(sim::CameraSpec::nikon());
    // Three buffers' worth, so a read in the middle of the copy can fail.
    sim::DeviceSettings settings;
    // With 4096-byte buffers the 12388-byte object takes reads of 4096, 4096, 4096 and 100 bytes,
    // so failing the third read stops the copy after 8192 bytes.
    settings.streamOptimalSize = 4096;
    sim::world().setDeviceSettings(deviceId_, settings);
    const std::uint32_t handle = addObject(objects_test::pattern(3 * 4096 + 100));
    const std::string item = objectIdOf(handle);
    const auto target = scratch("out/shot.jpg");

    // Baselines rather than zero, since the open session may hold COM objects of its own. They are
    // taken after the setup and before the command, so a difference is what the command left
    // behind.
    const long live = sim::world().liveComObjects();
    const long blocks = sim::world().outstandingTaskBlocks();
    // Armed last, after the object was added and its id looked up, so that the occurrence refers
    // to the calls of the command alone.
    sim::world().injectFault(c.call, c.occurrence, kInjected);
    switch (c.operation) {
        case Operation::Describe: send("describe", {{"item_id", item}}); break;
        case Operation::Download: send("download", {{"item_id", item}, {"path", target.string()}}); break;
        case Operation::Delete: send("delete", {{"item_id", item}}); break;
    }

    const Json line = onlyLine();
    EXPECT_EQ(line.value("event", ""), c.event);
    EXPECT_EQ(line.value("item_id", ""), item);
    EXPECT_EQ(line.value("message", ""), c.message);
    EXPECT_EQ(line.value("hresult", ""), hex32(static_cast<std::uint32_t>(c.expectHr)));
    // These chains speak WPD rather than PTP, so there is no camera response code to report.
    EXPECT_FALSE(line.contains("ptp_response"));
    EXPECT_EQ(sim::world().liveComObjects(), live) << "COM objects left alive";
    EXPECT_EQ(sim::world().outstandingTaskBlocks(), blocks) << "task-allocator blocks not freed";
    // Holds for the delete rows too: each of them breaks a call up to and including Delete itself,
    // so the object is not removed.
    EXPECT_TRUE(hasObject(handle));
    // Matters for the download rows, where a failed copy must not leave a partial file; the other
    // commands are never given this path.
    EXPECT_FALSE(std::filesystem::exists(target));
}

constexpr const char* kMetadata = "Could not read WPD object metadata";
constexpr const char* kDownload = "WPD object download failed";
constexpr const char* kDelete = "WPD Delete failed";

// The first field becomes the suffix of the test name, so it has to be unique and made of
// characters GoogleTest accepts, such as letters and digits. A new platform call in a chain needs
// a row here and an entry in chainCalls below.
INSTANTIATE_TEST_SUITE_P(
    Objects, WpdChainFault,
    ::testing::Values(FaultCase{"DescribeContent", Operation::Describe, "IPortableDevice::Content", 1,
                                "download_failed", kMetadata, kInjected},
                      FaultCase{"DescribeProperties", Operation::Describe, "IPortableDeviceContent::Properties", 1,
                                "download_failed", kMetadata, kInjected},
                      FaultCase{"DescribeKeyCollection", Operation::Describe,
                                "CoCreateInstance:PortableDeviceKeyCollection", 1, "download_failed", kMetadata,
                                kInjected},
                      FaultCase{"DescribeFirstAdd", Operation::Describe, "IPortableDeviceKeyCollection::Add", 1,
                                "download_failed", kMetadata, kInjected},
                      FaultCase{"DescribeSecondAdd", Operation::Describe, "IPortableDeviceKeyCollection::Add", 2,
                                "download_failed", kMetadata, kInjected},
                      FaultCase{"DescribeThirdAdd", Operation::Describe, "IPortableDeviceKeyCollection::Add", 3,
                                "download_failed", kMetadata, kInjected},
                      FaultCase{"DescribeGetValues", Operation::Describe, "IPortableDeviceProperties::GetValues", 1,
                                "download_failed", kMetadata, kInjected},
                      FaultCase{"DownloadContent", Operation::Download, "IPortableDevice::Content", 1,
                                "download_failed", kDownload, kInjected},
                      FaultCase{"DownloadTransfer", Operation::Download, "IPortableDeviceContent::Transfer", 1,
                                "download_failed", kDownload, kInjected},
                      FaultCase{"DownloadGetStream", Operation::Download, "IPortableDeviceResources::GetStream", 1,
                                "download_failed", kDownload, kInjected},
                      FaultCase{"DownloadFirstRead", Operation::Download, "IStream::Read", 1, "download_failed",
                                kDownload, kInjected},
                      FaultCase{"DownloadReadMidCopy", Operation::Download, "IStream::Read", 3, "download_failed",
                                kDownload, kInjected},
                      FaultCase{"DeleteContent", Operation::Delete, "IPortableDevice::Content", 1, "delete_failed",
                                kDelete, kInjected},
                      FaultCase{"DeleteCollection", Operation::Delete,
                                "CoCreateInstance:PortableDevicePropVariantCollection", 1, "delete_failed", kDelete,
                                kInjected},
                      // The object id's copy cannot be allocated: whatever the allocator says, that is
                      // E_OUTOFMEMORY.
                      FaultCase{"DeleteIdAllocation", Operation::Delete, "CoTaskMemAlloc", 1, "delete_failed", kDelete,
                                E_OUTOFMEMORY},
                      FaultCase{"DeleteAdd", Operation::Delete, "IPortableDevicePropVariantCollection::Add", 1,
                                "delete_failed", kDelete, kInjected},
                      FaultCase{"DeleteDelete", Operation::Delete, "IPortableDeviceContent::Delete", 1, "delete_failed",
                                kDelete, kInjected}),
    [](const auto& info) { return std::string(info.param.name); });

// The calls of each chain, in order, each made once: a fault table that misses a call, or
// a chain that makes one twice, shows here.
TEST_F(ObjectsTest, EachChainMakesItsCallsOnceInOrder) {
    connect(sim::CameraSpec::nikon());
    const std::uint32_t handle = addObject(objects_test::pattern(100));
    const std::string item = objectIdOf(handle);
    // Positions matter, because the expected vectors below follow this list. Entry 0 is shared by
    // the three commands, 1 to 4 belong to describe, 5 to 7 to download and 8 to 10 to delete.
    const char* const chainCalls[] = {"IPortableDevice::Content",
                                      "IPortableDeviceContent::Properties",
                                      "CoCreateInstance:PortableDeviceKeyCollection",
                                      "IPortableDeviceKeyCollection::Add",
                                      "IPortableDeviceProperties::GetValues",
                                      "IPortableDeviceContent::Transfer",
                                      "IPortableDeviceResources::GetStream",
                                      "IStream::Read",
                                      "CoCreateInstance:PortableDevicePropVariantCollection",
                                      "IPortableDevicePropVariantCollection::Add",
                                      "IPortableDeviceContent::Delete"};
    // The counters also include calls made before, by connect for instance, so only the difference
    // between two snapshots says what one command did.
    auto counts = [&] {
        std::vector<std::uint64_t> out;
        for (const char* call : chainCalls) out.push_back(sim::world().callCount(call));
        return out;
    };
    auto delta = [](const std::vector<std::uint64_t>& before, const std::vector<std::uint64_t>& after) {
        std::vector<std::uint64_t> out;
        for (std::size_t i = 0; i < before.size(); ++i) out.push_back(after[i] - before[i]);
        return out;
    };

    auto before = counts();
    send("describe", {{"item_id", item}});
    // Add is the one call that describe makes three times, once for each key it requests; the
    // zeros show that it touches no transfer or delete call.
    EXPECT_EQ(delta(before, counts()), (std::vector<std::uint64_t>{1, 1, 1, 3, 1, 0, 0, 0, 0, 0, 0}));

    before = counts();
    send("download", {{"item_id", item}, {"path", scratch("a.jpg").string()}});
    // 100 bytes: one read that delivers them, one that finds the end.
    EXPECT_EQ(delta(before, counts()), (std::vector<std::uint64_t>{1, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0}));

    // Delete runs last because it removes the object that the other two commands need.
    before = counts();
    send("delete", {{"item_id", item}});
    // Content is 1 here as in the other two vectors: each command asks the device for its content
    // interface anew.
    EXPECT_EQ(delta(before, counts()), (std::vector<std::uint64_t>{1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
}

}  // namespace objects_faults
}  // namespace
