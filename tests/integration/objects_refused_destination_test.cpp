// A download whose destination refuses the finished file (here a folder takes the file's name
// while the picture is on its way; on Windows a viewer holding the file does the same) loses
// nothing: the bytes are kept under the first free numbered name beside it. Protocol 2
// reports that path; protocol 1 keeps its failure line, and the bytes.
#include <filesystem>
#include <string>
#include <vector>

#include "events/output_options.h"
#include "integration/objects_fixture.h"
#include "wpd/ptp_codes.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace refused_destination {

using objects_test::Bytes;
using objects_test::Json;
using objects_test::ObjectsTest;
using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

struct Case {
    const char* name;
    bool wpd;  // the Nikon's WPD stream, else the Canon's GetObject
    int protocol;
};

class RefusedDestination : public ObjectsTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        connect(GetParam().wpd ? sim::CameraSpec::nikon() : sim::CameraSpec::canon());
        events::setOutputOptions({GetParam().protocol, {}});
    }
    void TearDown() override {
        sim::world().setTraceHook({});
        events::setOutputOptions({});
        ObjectsTest::TearDown();
    }
};

// Once the camera has begun to send the object (and the file beside the destination is made),
// a folder with a file in it takes the destination's name.
void folderTakesTheNameDuringTheTransfer(const fs::path& destination) {
    sim::world().setTraceHook([destination](const std::wstring&, const sim::TraceEntry& entry) {
        if (entry.opcode != ptp::kOpGetObject && entry.call != "GetStream") return;
        std::error_code ignored;
        if (fs::create_directory(destination, ignored)) writeFile(destination / "inside", Bytes{7});
    });
}

TEST_P(RefusedDestination, KeepsTheBytesUnderANumberedName) {
    const Bytes object = objects_test::pattern(300000);
    const std::uint32_t handle = addObject(object);
    const std::string item = GetParam().wpd ? objectIdOf(handle) : std::to_string(handle);
    const fs::path destination = scratch("shots/shot.jpg");
    const fs::path kept = scratch("shots/shot-1.jpg");
    fs::create_directories(destination.parent_path());
    folderTakesTheNameDuringTheTransfer(destination);

    send("download", {{"id", "d"}, {"item_id", item}, {"path", destination.string()}});

    ASSERT_TRUE(fs::is_directory(destination)) << "the folder never took the name";
    const std::vector<Json> all = lines();
    if (GetParam().protocol == 1) {
        // The host looks for its own path: the download failed there, as it always did.
        Json failed{{"event", "download_failed"}, {"camera_id", cameraId_}, {"item_id", item}};
        if (GetParam().wpd) {
            failed["message"] = "WPD object download failed";
            failed["hresult"] = "0x80070005";
        } else {
            failed["message"] = "Could not write destination file";
        }
        EXPECT_EQ(all, std::vector<Json>{failed});
    } else {
        ASSERT_GE(all.size(), 3u) << Json(all).dump();
        EXPECT_EQ(all[all.size() - 3], Json({{"event", "download_progress"},
                                             {"camera_id", cameraId_},
                                             {"item_id", item},
                                             {"done", object.size()},
                                             {"total", object.size()},
                                             {"id", "d"}}));
        EXPECT_EQ(all[all.size() - 2], Json({{"event", "download_finished"},
                                             {"camera_id", cameraId_},
                                             {"item_id", item},
                                             {"path", kept.string()},
                                             {"id", "d"}}))
            << "where the picture is";
        EXPECT_EQ(all.back().value("event", ""), "command_done");
    }
    EXPECT_EQ(readFile(kept), object);
    EXPECT_EQ(readFile(destination / "inside"), Bytes{7}) << "the folder is left as it was";
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(destination.parent_path()))
        beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"shot-1.jpg", "shot.jpg"})) << "nothing else beside it";
}

INSTANTIATE_TEST_SUITE_P(Downloads, RefusedDestination,
                         testing::Values(Case{"CanonProtocol1", false, 1}, Case{"NikonProtocol1", true, 1},
                                         Case{"CanonProtocol2", false, 2}, Case{"NikonProtocol2", true, 2}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace refused_destination
}  // namespace
