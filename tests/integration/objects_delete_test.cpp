// delete on each maker: Canon by PTP handle, every other camera by WPD object id, Sony not
// at all.
#include "integration/objects_fixture.h"

namespace {

using objects_test::Json;
using objects_test::ObjectsTest;

// Only the Canon path shows up under this opcode in the PTP log; a WPD delete appears in the trace
// as a Delete call and leaves that log empty.
constexpr std::uint32_t kDeleteObject = 0x100B;

TEST_F(ObjectsTest, CanonDeletesByHandle) {
    connect(sim::CameraSpec::canon());
    const std::uint32_t handle = addObject(objects_test::pattern(10));
    // A second object of the same content, so that a delete that hits the wrong handle or more
    // than one shows up below.
    const std::uint32_t other = addObject(objects_test::pattern(10));
    const std::string item = objects_test::hex32(handle);

    send("delete", {{"item_id", item}});
    EXPECT_EQ(onlyLine(), Json({{"event", "delete_finished"}, {"camera_id", cameraId_}, {"item_id", item}}));
    EXPECT_FALSE(hasObject(handle));
    EXPECT_TRUE(hasObject(other));
    const auto log = sim::world().ptpLog(deviceId_);
    // Exactly one operation is allowed, so a lookup before the delete or a repeat of it would fail
    // here.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].opcode, kDeleteObject);
    // PTP's DeleteObject takes the handle and then an object format code, which stays 0 here.
    EXPECT_EQ(log[0].params, (std::vector<std::uint32_t>{handle, 0}));
}

TEST_F(ObjectsTest, CanonDeleteFailures) {
    connect(sim::CameraSpec::canon());
    const std::uint32_t handle = addObject(objects_test::pattern(10));

    // Empty, not a number, and one past 32 bits: 0x100000000 cut to 32 bits would become handle 0
    // instead of being refused.
    for (const std::string item : {"", "abc", "0x100000000"}) {
        send("delete", {{"item_id", item}});
        EXPECT_EQ(onlyLine(), Json({{"event", "delete_failed"},
                                    {"camera_id", cameraId_},
                                    {"item_id", item},
                                    {"message", "Invalid Canon object handle"}}));
    }
    // Must stand before the sends below, which do reach the device.
    EXPECT_TRUE(sim::world().trace(deviceId_).empty()) << "device traffic for a text that is no handle";

    auto canonFailed = [&](const std::string& item, const std::string& hr, const std::string& rc) {
        return Json({{"event", "delete_failed"},
                     {"camera_id", cameraId_},
                     {"item_id", item},
                     {"message", "Canon DeleteObject failed"},
                     {"hresult", hr},
                     {"ptp_response", rc}});
    };
    // The camera refuses a handle it does not hold.
    send("delete", {{"item_id", "4242"}});
    // The transport succeeded, so hresult is 0 and only the PTP response, 0x2009 for an invalid
    // handle, tells of the failure. The item_id comes back as the decimal text that was sent.
    EXPECT_EQ(onlyLine(), canonFailed("4242", "0x00000000", "0x00002009"));

    // The transport fails before any response: ptp_response keeps the 0 it started with.
    sim::world().injectFault("IPortableDevice::SendCommand:12", 1, E_ACCESSDENIED);
    send("delete", {{"item_id", std::to_string(handle)}});
    EXPECT_EQ(onlyLine(), canonFailed(std::to_string(handle), "0x80070005", "0x00000000"));
    EXPECT_TRUE(hasObject(handle));
}

// The item id is the WPD object id, passed to the driver unchanged, and no PTP command goes out.
TEST_F(ObjectsTest, WpdCameraDeletesByObjectId) {
    connect(sim::CameraSpec::nikon());
    const std::uint32_t handle = addObject(objects_test::pattern(10));
    const std::string item = objectIdOf(handle);

    send("delete", {{"item_id", item}});
    EXPECT_EQ(onlyLine(), Json({{"event", "delete_finished"}, {"camera_id", cameraId_}, {"item_id", item}}));
    EXPECT_FALSE(hasObject(handle));
    const auto deletes = traced("Delete");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(sim::narrow(deletes[0].objectId), item);
    EXPECT_TRUE(sim::world().ptpLog(deviceId_).empty());
}

TEST_F(ObjectsTest, WpdDeleteFailuresCarryTheDriversStatus) {
    connect(sim::CameraSpec::nikon());
    sim::SimObject folder;
    folder.originalFileName = L"100NIKON";
    folder.format = 0x3001;
    folder.hasSize = false;
    // The folder is added first because its handle becomes the parent of the picture.
    const std::uint32_t folderHandle = addObject(std::move(folder));
    sim::SimObject inside;
    inside.originalFileName = L"DSC_0001.JPG";
    inside.parent = folderHandle;
    inside.data = sim::bytesData(objects_test::pattern(10));
    const std::uint32_t insideHandle = addObject(std::move(inside));

    // The fields sent are kept apart from the item_id expected back, since a command without one
    // is answered with an empty string.
    struct Case {
        Json fields;
        std::string item;
        std::string hresult;
    };
    // The hresults are Win32 codes in HRESULT form: 0x80070002 is file not found, and 0x80070091
    // (145) is directory not empty.
    const Case cases[] = {
        {{{"item_id", "no-such-object"}}, "no-such-object", "0x80070002"},
        // Delete is asked not to recurse, so a folder with content stays.
        {{{"item_id", objectIdOf(folderHandle)}}, objectIdOf(folderHandle), "0x80070091"},
        // No item_id: one empty object id is sent, and the driver decides.
        {Json::object(), "", "0x80070002"},
    };
    for (const Case& c : cases) {
        send("delete", c.fields);
        EXPECT_EQ(onlyLine(), Json({{"event", "delete_failed"},
                                    {"camera_id", cameraId_},
                                    {"item_id", c.item},
                                    {"message", "WPD Delete failed"},
                                    {"hresult", c.hresult}}));
    }
    // Relies on the case without an item_id being last in the table.
    EXPECT_EQ(sim::narrow(traced("Delete").back().objectId), "");
    EXPECT_TRUE(hasObject(folderHandle));
    EXPECT_TRUE(hasObject(insideHandle));
}

// Neither a hex nor a decimal handle gets an answer, not even delete_failed, and nothing reaches
// the device.
TEST_F(ObjectsTest, SonyDeleteIsIgnored) {
    connect(sim::CameraSpec::sony());
    for (const std::string item : {"0xFFFFC001", "1"}) {
        send("delete", {{"item_id", item}});
        EXPECT_TRUE(lines().empty()) << item;
    }
    EXPECT_TRUE(sim::world().trace(deviceId_).empty());
}

}  // namespace
