// describe (name and size of a WPD object) and sony_describe (the ObjectInfo dataset of
// the Sony in-memory shot).
#include <functional>
#include <optional>

#include "integration/objects_fixture.h"

namespace {

using objects_test::hex32;
using objects_test::Json;
using objects_test::ObjectsTest;

// The handle that sony_describe asks for on its own: it is the single parameter of the logged
// operation, and its lowercase form 0xffffc001 is the item_id of success and failure lines alike.
constexpr std::uint32_t kSonyShot = 0xFFFFC001;

// Writes the high nibble before the low one, so 0x4A becomes "4a". Both digits are written even
// for small values, which keeps the text exactly twice as long as the input; no bytes give an
// empty string.
std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST_F(ObjectsTest, DescribeNameFallsBackFromOriginalFileNameToName) {
    struct Case {
        std::wstring originalFileName;  // empty: the object has none
        std::wstring name;
        std::optional<std::string> reported;  // nullopt: the describe fails
    };
    // The original file name wins whenever it is there, even when a name is set as well; the name
    // counts only when the former is empty, and with both empty the describe fails.
    const Case cases[] = {
        {L"IMG_0042.JPG", L"IMG_0042", "IMG_0042.JPG"},
        {L"", L"IMG_0042", "IMG_0042"},
        {L"IMG_0042.JPG", L"", "IMG_0042.JPG"},
        // Wide text holds UTF-16 code units: the camera sign is a surrogate pair.
        {sim::widen("caf\xc3\xa9 \xf0\x9f\x93\xb7.jpg"), L"x", "caf\xc3\xa9 \xf0\x9f\x93\xb7.jpg"},
        {L"", L"", std::nullopt},
    };
    connect(sim::CameraSpec::nikon());
    for (const Case& c : cases) {
        // A fresh object per case, because the previous one was moved into the store. Earlier
        // objects stay there, so each describe has to find its own by id.
        sim::SimObject object;
        object.originalFileName = c.originalFileName;
        object.name = c.name;
        object.data = sim::bytesData(objects_test::pattern(1234));
        const std::string item = objectIdOf(addObject(std::move(object)));
        send("describe", {{"item_id", item}});
        const Json line = onlyLine();
        if (c.reported) {
            EXPECT_EQ(line, Json({{"event", "object_info"},
                                  {"camera_id", cameraId_},
                                  {"item_id", item},
                                  {"name", *c.reported},
                                  {"size", 1234}}));
        } else {
            // The properties were read, there just is no name: the failure carries the
            // success code GetValues returned (S_FALSE, since some values are missing).
            EXPECT_EQ(line, Json({{"event", "download_failed"},
                                  {"camera_id", cameraId_},
                                  {"item_id", item},
                                  {"message", "Could not read WPD object metadata"},
                                  {"hresult", "0x00000001"}}));
        }
    }
}

TEST_F(ObjectsTest, DescribeSizeIsZeroWhenAbsentAndFullAbove4GiB) {
    connect(sim::CameraSpec::nikon());
    sim::SimObject noSize;
    noSize.originalFileName = L"A.JPG";
    // The data still holds 10 bytes, so the expected 0 shows that the size comes from the property
    // and not from counting the content.
    noSize.hasSize = false;
    noSize.data = sim::bytesData(objects_test::pattern(10));
    const std::string small = objectIdOf(addObject(std::move(noSize)));
    send("describe", {{"item_id", small}});
    // The default is null, which does not equal 0: a line without a size field fails here.
    EXPECT_EQ(onlyLine().value("size", Json()), Json(0));

    // 5 GiB plus 7 is 5368709127, which needs more than 32 bits; cut to 32 bits it would be
    // 1073741831, a value that neither check below accepts.
    constexpr std::uint64_t kHuge = (5ull << 30) + 7;  // computed on demand, never held
    sim::SimObject huge;
    huge.originalFileName = L"B.MOV";
    huge.data = sim::syntheticJpeg(kHuge, 3);
    const std::string big = objectIdOf(addObject(std::move(huge)));
    send("describe", {{"item_id", big}});
    const Json line = onlyLine();
    EXPECT_EQ(line.value("event", ""), "object_info");
    EXPECT_EQ(line.value("size", std::uint64_t{0}), kHuge);
    // The raw text, not only the parsed value: an unsigned 64-bit decimal.
    EXPECT_NE(capture_.raw().front().find("\"size\":5368709127}"), std::string::npos);
}

TEST_F(ObjectsTest, DescribeOfAnUnknownOrMissingIdFailsWithTheDriversStatus) {
    connect(sim::CameraSpec::nikon());
    send("describe", {{"item_id", "no-such-object"}});
    EXPECT_EQ(onlyLine(), Json({{"event", "download_failed"},
                                {"camera_id", cameraId_},
                                {"item_id", "no-such-object"},
                                {"message", "Could not read WPD object metadata"},
                                {"hresult", "0x80070002"}}));

    // Without item_id the driver is asked for the empty object id.
    sim::world().clearTrace();
    send("describe");
    const auto asked = traced("GetValues");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].objectId, L"");
    // The "?" default tells a line without item_id apart from one whose item_id is empty.
    EXPECT_EQ(onlyLine().value("item_id", "?"), "");
    EXPECT_EQ(onlyLine().value("message", ""), "Could not read WPD object metadata");
}

// Describe names the object by its WPD object id on this camera too, whereas the Canon download
// tests name it by its PTP handle.
TEST_F(ObjectsTest, DescribeWorksOnCanonByWpdObjectId) {
    connect(sim::CameraSpec::canon());
    const std::string item = objectIdOf(addObject(objects_test::pattern(77), L"IMG_0007.JPG"));
    send("describe", {{"item_id", item}});
    EXPECT_EQ(onlyLine().value("name", ""), "IMG_0007.JPG");
    EXPECT_EQ(onlyLine().value("size", 0), 77);
}

// ---------------------------------------------------------------------------------------
class SonyDescribe : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        connect(sim::CameraSpec::sony());
    }
    // Sets the opcode itself, so a case fills in just the data and the response code. The reply is
    // a copy, so the caller's own stays as it was.
    void scriptInfo(sim::ReplyScript reply) {
        reply.opcode = 0x1008;
        sim::world().script(deviceId_, std::move(reply));
    }
};

// The pattern bytes make up no real ObjectInfo, yet they must come through unchanged: the dataset
// is forwarded whatever it holds. Its 173 bytes give 346 digits.
TEST_F(SonyDescribe, PassesTheDatasetOnAsHex) {
    const std::vector<std::uint8_t> dataset = objects_test::pattern(173, 5);
    sim::ReplyScript reply;
    reply.data = dataset;
    reply.responseCode = 0x2001;
    scriptInfo(reply);
    send("sony_describe");
    const Json line = onlyLine();
    EXPECT_EQ(line, Json({{"event", "sony_object_info"},
                          {"camera_id", cameraId_},
                          {"item_id", "0xffffc001"},
                          {"data_hex", hexOf(dataset)}}));
    EXPECT_EQ(line.value("data_hex", "").size(), 2 * dataset.size());
    const auto log = sim::world().ptpLog(deviceId_);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].opcode, 0x1008u);
    EXPECT_EQ(log[0].params, std::vector<std::uint32_t>{kSonyShot});
}

// hresult tells how the transport fared, ptp_response what the camera answered. An empty dataset
// fails although both codes report success (0 and 0x2001), a refusal shows only in the response,
// and a transport error leaves the response at 0.
TEST_F(SonyDescribe, FailuresCarryBothCodes) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string hresult;
        std::string response;
    };
    const Case cases[] = {
        {"empty dataset",
         [&] {
             sim::ReplyScript reply;
             reply.data = std::vector<std::uint8_t>{};
             reply.responseCode = 0x2001;
             scriptInfo(reply);
         },
         "0x00000000", "0x00002001"},
        // No shot waits in the camera's memory.
        {"camera refuses", [] {}, "0x00000000", "0x00002009"},
        {"transport fails before any response",
         [&] { sim::world().injectFault("IPortableDevice::SendCommand:13", 1, E_ACCESSDENIED); }, "0x80070005",
         "0x00000000"},
    };
    for (const Case& c : cases) {
        // Arranged just before its command, so that the scripted reply or the injected fault meets
        // that command. The refusal case arranges nothing and gets the simulator's own answer.
        c.arrange();
        // The item_id sent here has no effect: the expected line names the fixed handle instead.
        send("sony_describe", {{"item_id", "ignored"}});
        EXPECT_EQ(onlyLine(), Json({{"event", "download_failed"},
                                    {"camera_id", cameraId_},
                                    {"item_id", "0xffffc001"},
                                    {"message", "Sony GetObjectInfo failed"},
                                    {"hresult", c.hresult},
                                    {"ptp_response", c.response}}))
            << c.name;
    }
}

}  // namespace
