// Every line form the host reads, built by the catalogue and compared byte for byte with
// the line the host expects. The table doubles as the list of what goes on the wire.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "events/catalogue.h"
#include "wpd/platform.h"

namespace {

namespace lines = events::lines;

constexpr HRESULT kFail = E_FAIL;  // 0x80004005
constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
constexpr std::uint32_t kOk = 0x2001;
const std::string kId = R"(\\?\usb#vid_04a9&pid_32b4#1#{6ac27878})";
const std::string kIdJson = R"("\\\\?\\usb#vid_04a9&pid_32b4#1#{6ac27878}")";

struct Case {
    const char* form;
    std::string body;
    std::string expected;
};

TEST(Catalogue, DiscoveryAndSessionLines) {
    const Case cases[] = {
        {"fatal", lines::fatal(REGDB_E_CLASSNOTREG), R"("event":"fatal","message":"0x80040154")"},
        {"camera_attached Canon", lines::cameraAttached("cam", "EOS R6", 1193, true, false),
         R"("event":"camera_attached","camera_id":"cam","name":"EOS R6","model":"EOS R6","vendor_id":1193,)"
         R"("product_id":0,"can_trigger":true,"can_shutter_on_camera":false)"},
        {"camera_attached unnamed", lines::cameraAttached("x", "", 0, false, true),
         R"("event":"camera_attached","camera_id":"x","name":"","model":"","vendor_id":0,)"
         R"("product_id":0,"can_trigger":false,"can_shutter_on_camera":true)"},
        {"camera_detached", lines::cameraDetached(kId), R"("event":"camera_detached","camera_id":)" + kIdJson},
        {"device_problem", lines::deviceProblem("USB\\VID_054C&PID_0994\\5", 4000000000u),
         R"("event":"device_problem","camera_id":"USB\\VID_054C&PID_0994\\5","problem_code":4000000000)"},
        {"session_opened", lines::sessionOpened("cam"), R"("event":"session_opened","camera_id":"cam")"},
        {"session_closed", lines::sessionClosed("cam"), R"("event":"session_closed","camera_id":"cam")"},
        {"session error", lines::sessionError("cam", kFail),
         R"("event":"error","camera_id":"cam","message":"WPD session or event subscription failed",)"
         R"("hresult":"0x80004005","recoverable":false)"},
        {"poll error", lines::pollError("cam", S_OK, 0x2019),
         R"("event":"error","camera_id":"cam","message":"Camera event polling failed",)"
         R"("hresult":"0x00000000","ptp_response":"0x00002019","recoverable":true)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.body, c.expected) << c.form;
}

TEST(Catalogue, VendorDataAndWpdEventLines) {
    const std::vector<std::uint8_t> record = {0x10, 0x00, 0x00, 0x00, 0x81, 0xC1, 0x00, 0x00, 0xAB};
    const Case cases[] = {
        {"canon_event_data", lines::vendorData(lines::VendorData::CanonEvents, "cam", record),
         R"("event":"canon_event_data","camera_id":"cam","data_hex":"1000000081c10000ab","size":9)"},
        {"sony_prop_data", lines::vendorData(lines::VendorData::SonyProperties, "cam", record),
         R"("event":"sony_prop_data","camera_id":"cam","data_hex":"1000000081c10000ab","size":9)"},
        {"object_added", lines::objectAdded("cam", "o1A"),
         R"("event":"object_added","camera_id":"cam","item_id":"o1A")"},
        {"object_added without id", lines::objectAdded("cam", ""),
         R"("event":"object_added","camera_id":"cam","item_id":"")"},
        {"wpd_event", lines::wpdEvent("cam", "{A1B2C3D4-0000-1111-2222-333344445555}", ""),
         R"("event":"wpd_event","camera_id":"cam","event_id":"{A1B2C3D4-0000-1111-2222-333344445555}","item_id":"")"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.body, c.expected) << c.form;
}

TEST(Catalogue, SetupAndShutterLines) {
    const Case cases[] = {
        {"Canon step ok", lines::setupStep("cam", "SetRemoteMode(1)", S_OK, kOk),
         R"("event":"message","camera_id":"cam","text":"SetRemoteMode(1) WPD=0x00000000 PTP=0x00002001","level":"info")"},
        {"Canon step without response code", lines::setupStep("cam", "SetRemoteMode(1)", kNotFound, 0),
         R"("event":"message","camera_id":"cam","text":"SetRemoteMode(1) WPD=0x80070490 PTP=0x00000000","level":"error")"},
        {"Canon step refused", lines::setupStep("cam", "SetEventMode(1)", S_OK, 0x2003),
         R"("event":"message","camera_id":"cam","text":"SetEventMode(1) WPD=0x00000000 PTP=0x00002003","level":"error")"},
        {"Canon step S_FALSE", lines::setupStep("cam", "SetEventMode(1)", S_FALSE, kOk),
         R"("event":"message","camera_id":"cam","text":"SetEventMode(1) WPD=0x00000001 PTP=0x00002001","level":"info")"},
        {"Sony handshake ok", lines::sonyHandshake("cam", S_OK, kOk),
         R"("event":"message","camera_id":"cam","text":"Sony PC Remote handshake WPD=0x00000000 PTP=0x00002001","level":"info")"},
        {"Sony handshake failed", lines::sonyHandshake("cam", kFail, kOk),
         R"("event":"message","camera_id":"cam","text":"Sony PC Remote handshake WPD=0x80004005 PTP=0x00002001","level":"error")"},
        {"Canon released", lines::canonShutterReleased("cam"),
         R"("event":"message","camera_id":"cam","text":"Canon remote shutter released","level":"info")"},
        {"Sony released", lines::sonyShutterReleased("cam"),
         R"("event":"message","camera_id":"cam","text":"Sony remote shutter released","level":"info")"},
        {"standard released", lines::standardShutterReleased("cam"),
         R"("event":"message","camera_id":"cam","text":"Standard PTP shutter released","level":"info")"},
        {"Canon shutter failed", lines::canonShutterFailed("cam", kFail, 0),
         R"("event":"error","camera_id":"cam","message":"Canon remote shutter failed","hresult":"0x80004005","ptp_response":"0x00000000")"},
        {"standard shutter failed", lines::standardShutterFailed("cam", S_OK, 0x2019),
         R"("event":"error","camera_id":"cam","message":"Standard PTP shutter failed","hresult":"0x00000000","ptp_response":"0x00002019")"},
        {"Sony shutter failed", lines::sonyShutterFailed("cam", "Capture down", S_OK, 0x2002),
         R"("event":"error","camera_id":"cam","message":"Sony shutter failed at Capture down","hresult":"0x00000000","ptp_response":"0x00002002")"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.body, c.expected) << c.form;
}

TEST(Catalogue, ObjectLines) {
    const std::vector<std::uint8_t> info = {0x01, 0x00, 0x01, 0x00};
    const Case cases[] = {
        {"object_info", lines::objectInfo("cam", "o1", "IMG_0001.JPG", 6'000'000'000ull),
         R"("event":"object_info","camera_id":"cam","item_id":"o1","name":"IMG_0001.JPG","size":6000000000)"},
        {"sony_object_info", lines::sonyObjectInfo("cam", info),
         R"("event":"sony_object_info","camera_id":"cam","item_id":"0xffffc001","data_hex":"01000100")"},
        {"describe failed", lines::describeFailed("cam", "o1", S_OK),
         R"("event":"download_failed","camera_id":"cam","item_id":"o1","message":"Could not read WPD object metadata","hresult":"0x00000000")"},
        {"sony_describe failed", lines::sonyDescribeFailed("cam", S_OK, 0x2009),
         R"("event":"download_failed","camera_id":"cam","item_id":"0xffffc001","message":"Sony GetObjectInfo failed","hresult":"0x00000000","ptp_response":"0x00002009")"},
        {"WPD download failed", lines::wpdDownloadFailed("cam", "o1", E_ACCESSDENIED),
         R"("event":"download_failed","camera_id":"cam","item_id":"o1","message":"WPD object download failed","hresult":"0x80070005")"},
        {"download, invalid handle", lines::downloadInvalidHandle("cam", "12x"),
         R"("event":"download_failed","camera_id":"cam","item_id":"12x","message":"Invalid Canon object handle")"},
        {"PTP download failed", lines::ptpDownloadFailed("cam", "0x1234", S_OK, 0x2009),
         R"("event":"download_failed","camera_id":"cam","item_id":"0x1234","message":"Canon GetObject failed","hresult":"0x00000000","ptp_response":"0x00002009")"},
        {"destination not written", lines::destinationWriteFailed("cam", "0x1234"),
         R"("event":"download_failed","camera_id":"cam","item_id":"0x1234","message":"Could not write destination file")"},
        {"download_progress", lines::downloadProgress("cam", "o1", 0),
         R"("event":"download_progress","camera_id":"cam","item_id":"o1","done":0,"total":0)"},
        {"download_progress large", lines::downloadProgress("cam", "o1", 4'294'967'296ull),
         R"("event":"download_progress","camera_id":"cam","item_id":"o1","done":4294967296,"total":4294967296)"},
        {"download_progress running", lines::downloadProgress("cam", "o1", 262144, 0),
         R"("event":"download_progress","camera_id":"cam","item_id":"o1","done":262144,"total":0)"},
        {"download_finished", lines::downloadFinished("cam", "o1", "C:\\shots\\a.jpg"),
         R"("event":"download_finished","camera_id":"cam","item_id":"o1","path":"C:\\shots\\a.jpg")"},
        {"delete_finished", lines::deleteFinished("cam", "o1"),
         R"("event":"delete_finished","camera_id":"cam","item_id":"o1")"},
        {"WPD delete failed", lines::wpdDeleteFailed("cam", "o1", kFail),
         R"("event":"delete_failed","camera_id":"cam","item_id":"o1","message":"WPD Delete failed","hresult":"0x80004005")"},
        {"delete, invalid handle", lines::deleteInvalidHandle("cam", ""),
         R"("event":"delete_failed","camera_id":"cam","item_id":"","message":"Invalid Canon object handle")"},
        {"Canon delete failed", lines::canonDeleteFailed("cam", "7", S_OK, 0x2009),
         R"("event":"delete_failed","camera_id":"cam","item_id":"7","message":"Canon DeleteObject failed","hresult":"0x00000000","ptp_response":"0x00002009")"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.body, c.expected) << c.form;
}

// Protocol 2's pictures: the maker-neutral lines, and a capture's failure at each step with
// what is known by then.
TEST(Catalogue, PictureLines) {
    using lines::CaptureStep;
    namespace failures = lines::failures;
    const Case cases[] = {
        {"picture_added", lines::pictureAdded("cam", "0x00000091", "IMG_0042.JPG", 6'291'456),
         R"("event":"picture_added","camera_id":"cam","item_id":"0x00000091","name":"IMG_0042.JPG","size":6291456)"},
        {"picture_saved", lines::pictureSaved("cam", "o5", "shots/DSC_0005.JPG", 48213),
         R"("event":"picture_saved","camera_id":"cam","item_id":"o5","path":"shots/DSC_0005.JPG","size":48213)"},
        {"at the trigger",
         lines::captureFailed("cam", CaptureStep::Trigger, std::nullopt, std::nullopt,
                              failures::sonyShutter("Capture down", kFail, 0)),
         R"("event":"capture_failed","camera_id":"cam","step":"trigger","message":"Sony shutter failed at Capture down","hresult":"0x80004005","ptp_response":"0x00000000")"},
        {"at the wait",
         lines::captureFailed("cam", CaptureStep::Wait, std::nullopt, std::nullopt, failures::noPictureWithin(30000)),
         R"("event":"capture_failed","camera_id":"cam","step":"wait","message":"No picture arrived within 30000 ms")"},
        {"at the download",
         lines::captureFailed("cam", CaptureStep::Download, "o5", std::nullopt, failures::wpdDownload(kFail)),
         R"("event":"capture_failed","camera_id":"cam","step":"download","item_id":"o5","message":"WPD object download failed","hresult":"0x80004005")"},
        {"at the delete",
         lines::captureFailed("cam", CaptureStep::Delete, "0x5", "a/IMG_1.JPG", failures::canonDelete(S_OK, 0x2009)),
         R"("event":"capture_failed","camera_id":"cam","step":"delete","item_id":"0x5","path":"a/IMG_1.JPG","message":"Canon DeleteObject failed","hresult":"0x00000000","ptp_response":"0x00002009")"},
        {"Canon describe by handle failed",
         lines::downloadFailed("cam", "0x5", failures::canonObjectInfo(S_OK, 0x2009)),
         R"("event":"download_failed","camera_id":"cam","item_id":"0x5","message":"Canon GetObjectInfo failed","hresult":"0x00000000","ptp_response":"0x00002009")"},
        {"missing_path", lines::commandRejected("capture", lines::RejectReason::MissingPath),
         R"("event":"command_rejected","command":"capture","reason":"missing_path")"},
        {"live_view_frame", lines::liveViewFrame("cam", 7, 1766043212301, 2, 1, std::vector<std::uint8_t>{0xFF, 0xD8}),
         R"("event":"live_view_frame","camera_id":"cam","seq":7,"frame_time":1766043212301,"width":2,"height":1,"jpeg":"/9g=")"},
        {"live_view_frame to a file", lines::liveViewFrameFile("cam", 8, 1766043212402, 640, 480, "lv.jpg", 4096),
         R"("event":"live_view_frame","camera_id":"cam","seq":8,"frame_time":1766043212402,"width":640,"height":480,"path":"lv.jpg","size":4096)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.body, c.expected) << c.form;
}

// Host text echoed back (ids, items, paths, names) is always escaped, so no body can hold
// a raw quote or line feed.
TEST(Catalogue, EchoedHostTextIsEscaped) {
    const std::string item = "a\"b\nc\x01";
    EXPECT_EQ(lines::downloadFinished("c\"d", item, "p\\q\t"),
              R"("event":"download_finished","camera_id":"c\"d","item_id":"a\"b\nc\u0001","path":"p\\q\t")");
    EXPECT_EQ(
        lines::sonyShutterFailed("c\n", "AutoFocus up", S_OK, kOk),
        R"("event":"error","camera_id":"c\n","message":"Sony shutter failed at AutoFocus up","hresult":"0x00000000","ptp_response":"0x00002001")");
}

}  // namespace

namespace {

TEST(Catalogue, SettingsAndStateLines) {
    namespace failures = lines::failures;
    using settings::Name;
    const settings::Settings two = {
        {Name::Iso, "400", {"auto", "100", "400"}},
        {Name::WhiteBalance, "daylight", {}},
    };
    settings::CameraInfo info{"Canon Inc.", "Canon EOS R6", "CA01", "1.8.1", 76, {{"SD1", 64'000, 1'000}}};
    settings::CameraInfo unknown;
    const Case cases[] = {
        {"settings", lines::settingsList("cam", two),
         R"("event":"settings","camera_id":"cam","settings":{"iso":{"value":"400","choices":["auto","100","400"]},)"
         R"("white_balance":{"value":"daylight","choices":[]}})"},
        {"no settings", lines::settingsList("cam", {}), R"("event":"settings","camera_id":"cam","settings":{})"},
        {"setting_changed", lines::settingChanged("cam", Name::ShutterSpeed, "1/125"),
         R"("event":"setting_changed","camera_id":"cam","name":"shutter_speed","value":"1/125")"},
        {"setting_failed", lines::settingFailed("cam", Name::Aperture, "8.0", failures::settingWrite(S_OK, 0x2019)),
         R"("event":"setting_failed","camera_id":"cam","name":"aperture","value":"8.0",)"
         R"("message":"The camera did not take the setting","hresult":"0x00000000","ptp_response":"0x00002019")"},
        {"not confirmed", lines::settingFailed("cam", Name::Iso, "800", failures::settingNotConfirmed()),
         R"("event":"setting_failed","camera_id":"cam","name":"iso","value":"800",)"
         R"("message":"The camera did not confirm the setting")"},
        {"camera_info", lines::cameraInfo("cam", info),
         R"("event":"camera_info","camera_id":"cam","manufacturer":"Canon Inc.","model":"Canon EOS R6","serial":"CA01",)"
         R"("firmware":"1.8.1","battery_percent":76,"storage":[{"description":"SD1","capacity":64000,"free":1000}])"},
        {"camera_info of a camera that says little", lines::cameraInfo("cam", unknown),
         R"("event":"camera_info","camera_id":"cam","manufacturer":"","model":"","serial":"","firmware":"",)"
         R"("battery_percent":null,"storage":[])"},
        {"picture", lines::picture("cam", {"0x00000003", "IMG_0001.JPG", 1234567, "DCIM/100CANON"}),
         R"("event":"picture","camera_id":"cam","item_id":"0x00000003","name":"IMG_0001.JPG","size":1234567,)"
         R"("folder":"DCIM/100CANON")"},
        {"focus_done", lines::focusDone("cam", false), R"("event":"focus_done","camera_id":"cam","in_focus":false)"},
        {"a failed read", lines::commandFailed("cam", failures::pictureList(kFail, std::nullopt)),
         R"("event":"error","camera_id":"cam","message":"Could not list the camera's pictures","hresult":"0x80004005")"},
        {"capture at the focus",
         lines::captureFailed("cam", lines::CaptureStep::Focus, std::nullopt, std::nullopt, failures::notInFocus()),
         R"("event":"capture_failed","camera_id":"cam","step":"focus","message":"The camera could not focus")"},
        {"invalid_value", lines::commandRejected("set_setting", lines::RejectReason::InvalidValue),
         R"("event":"command_rejected","command":"set_setting","reason":"invalid_value")"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.body, c.expected) << c.form;
}

}  // namespace
