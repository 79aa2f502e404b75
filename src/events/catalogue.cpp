/*
 * Builds the text of the JSON lines sent out, one function for each kind of line. Each goes
 * through Body, which writes the event member first and the others in call order, without the
 * outer braces. Failures are made separately as a message with optional codes, so one Failure can
 * serve both as a returned result and as the tail of a line. Settings, choices and storage cards
 * are nested values, put together by helpers and inserted as they are. Nothing here sends a line
 * or keeps state between calls.
 */
#include "events/catalogue.h"

#include "events/json.h"
#include "wpd/ptp.h"

namespace events::lines {
namespace {

// Stands in for an item id in the Sony lines, whose functions take no item from the caller.
constexpr std::string_view kSonyShotItem = "0xffffc001";

// Builds a body member by member: `"event":"<name>"` first, then `,"<member>":<value>`
// for each call, with no white space anywhere.
class Body {
public:
    // Going through the constructor makes event the first member of every body.
    explicit Body(std::string_view event) { fixed("event", event); }

    // A variable text, through jsonQuote.
    Body& text(std::string_view member, std::string_view value) { return raw(member, jsonQuote(value)); }
    // A fixed text, written as it stands; it holds nothing that needs escaping.
    Body& fixed(std::string_view member, std::string_view literal) {
        // The literal skips jsonQuote, so a quote or backslash in it would break the line; text
        // that can vary freely belongs in text().
        openMember(member);
        body_ += '"';
        body_ += literal;
        body_ += '"';
        return *this;
    }
    // The number goes out as a quoted hex string, not as a JSON number.
    Body& hex(std::string_view member, std::uint32_t value) { return fixed(member, hex32(value)); }
    // The cast keeps the bit pattern of a negative HRESULT, so E_INVALIDARG shows as 80070057 and
    // not with a minus sign.
    Body& hresult(HRESULT hr) { return hex("hresult", static_cast<std::uint32_t>(hr)); }
    Body& ptpResponse(ResponseCode rc) { return hex("ptp_response", rc); }
    // The failure's message and whichever codes it has.
    Body& failure(const Failure& f) {
        text("message", f.message);
        // Tests whether a code is present, not its value: a code of zero is still written, while
        // an absent one leaves its member out.
        if (f.hr) hresult(*f.hr);
        if (f.rc) ptpResponse(*f.rc);
        return *this;
    }
    // Hex digits need no escaping, so the data goes in between plain quotes.
    Body& data(std::string_view member, Bytes bytes) { return fixed(member, hexBytes(bytes)); }
    Body& i32(std::string_view member, std::int32_t value) { return raw(member, decimalI32(value)); }
    Body& u32(std::string_view member, std::uint32_t value) { return raw(member, decimalU32(value)); }
    Body& u64(std::string_view member, std::uint64_t value) { return raw(member, decimalU64(value)); }
    Body& i64(std::string_view member, std::int64_t value) { return raw(member, std::to_string(value)); }
    Body& boolean(std::string_view member, bool value) { return raw(member, value ? "true" : "false"); }
    // A bare value written as it stands (numbers, booleans, the product_id 0).
    Body& raw(std::string_view member, std::string_view value) {
        // The value must already be valid JSON, be it a number, a quoted string, a list or an
        // object.
        openMember(member);
        body_ += value;
        return *this;
    }

    // Bodies are built as temporaries and handed out once.
    operator std::string() { return std::move(body_); }

private:
    // cameraIdLiteral in camera_serials.cpp searches for the member name, colon and opening quote
    // in one piece, so a space after the colon would stop serials from being found.
    void openMember(std::string_view member) {
        // Only the first member finds the body empty and goes without a comma.
        if (!body_.empty()) body_ += ',';
        body_ += '"';
        body_ += member;
        body_ += "\":";
    }

    // The conversion to std::string moves this text out, so a Body must not be used after it has
    // been converted.
    std::string body_;
};

// Label "X" gives "X WPD=" and the first code, then " PTP=" and the second, both in hex.
std::string setupText(std::string_view label, HRESULT hr, ResponseCode rc) {
    std::string text(label);
    text += " WPD=";
    text += hex32(static_cast<std::uint32_t>(hr));
    text += " PTP=";
    text += hex32(rc);
    return text;
}

// Both codes count, so the level comes from the same success test as for a PTP command.
std::string_view level(HRESULT hr, ResponseCode rc) { return ptp::succeeded(hr, rc) ? "info" : "error"; }

}  // namespace

// ---- Discovery and sessions ----

std::string fatal(HRESULT hr) { return Body("fatal").hex("message", static_cast<std::uint32_t>(hr)); }

std::string cameraAttached(std::string_view id, std::string_view name, std::int32_t vendorId, bool canTrigger,
                           bool canShutterOnCamera) {
    // The name is written twice, as name and as model, and product_id is 0 for every camera.
    return Body("camera_attached")
        .text("camera_id", id)
        .text("name", name)
        .text("model", name)
        .i32("vendor_id", vendorId)
        .raw("product_id", "0")
        .boolean("can_trigger", canTrigger)
        .boolean("can_shutter_on_camera", canShutterOnCamera);
}

std::string cameraDetached(std::string_view id) { return Body("camera_detached").text("camera_id", id); }

// The instance id goes out as camera_id, the same member that names the camera in other lines.
std::string deviceProblem(std::string_view instanceId, std::uint32_t problemCode) {
    return Body("device_problem").text("camera_id", instanceId).u32("problem_code", problemCode);
}

std::string sessionOpened(std::string_view id) { return Body("session_opened").text("camera_id", id); }

std::string sessionClosed(std::string_view id) { return Body("session_closed").text("camera_id", id); }

// Marked as not recoverable, unlike pollError, so a reader can tell a lost session from a failed
// poll.
std::string sessionError(std::string_view id, HRESULT hr) {
    return Body("error")
        .text("camera_id", id)
        .fixed("message", "WPD session or event subscription failed")
        .hresult(hr)
        .boolean("recoverable", false);
}

// Carries both codes, as a poll can fail in the exchange or in the camera's answer.
std::string pollError(std::string_view id, HRESULT hr, ResponseCode rc) {
    return Body("error")
        .text("camera_id", id)
        .fixed("message", "Camera event polling failed")
        .hresult(hr)
        .ptpResponse(rc)
        .boolean("recoverable", true);
}

// ---- Vendor data and WPD events ----

std::string vendorData(VendorData kind, std::string_view id, Bytes bytes) {
    // Every kind other than CanonEvents gets the Sony event name. The size counts raw bytes, not
    // hex digits: 3 bytes give 6 digits and size 3.
    return Body(kind == VendorData::CanonEvents ? "canon_event_data" : "sony_prop_data")
        .text("camera_id", id)
        .data("data_hex", bytes)
        .u64("size", bytes.size());
}

std::string objectAdded(std::string_view id, std::string_view itemId) {
    return Body("object_added").text("camera_id", id).text("item_id", itemId);
}

// The event id is passed on as text without being interpreted.
std::string wpdEvent(std::string_view id, std::string_view eventId, std::string_view itemId) {
    return Body("wpd_event").text("camera_id", id).text("event_id", eventId).text("item_id", itemId);
}

// ---- Session setup ----

std::string setupStep(std::string_view id, std::string_view label, HRESULT hr, ResponseCode rc) {
    // The label is quoted together with the codes as one text, while the level is one of two fixed
    // words.
    return Body("message").text("camera_id", id).text("text", setupText(label, hr, rc)).fixed("level", level(hr, rc));
}

std::string sonyHandshake(std::string_view id, HRESULT hr, ResponseCode rc) {
    return setupStep(id, "Sony PC Remote handshake", hr, rc);
}

// ---- Shutter ----

std::string canonShutterReleased(std::string_view id) {
    // The three release lines share the message event and the level info; only their text tells
    // which kind of release it was.
    return Body("message").text("camera_id", id).fixed("text", "Canon remote shutter released").fixed("level", "info");
}

std::string sonyShutterReleased(std::string_view id) {
    return Body("message").text("camera_id", id).fixed("text", "Sony remote shutter released").fixed("level", "info");
}

std::string standardShutterReleased(std::string_view id) {
    return Body("message").text("camera_id", id).fixed("text", "Standard PTP shutter released").fixed("level", "info");
}

// Takes its wording from the failures function, so this line matches one made from a Failure that
// was returned to a caller.
std::string canonShutterFailed(std::string_view id, HRESULT hr, ResponseCode rc) {
    return shutterFailed(id, failures::canonShutter(hr, rc));
}

std::string standardShutterFailed(std::string_view id, HRESULT hr, ResponseCode rc) {
    return shutterFailed(id, failures::standardShutter(hr, rc));
}

// The label goes into the message as it is.
std::string sonyShutterFailed(std::string_view id, std::string_view stepLabel, HRESULT hr, ResponseCode rc) {
    // The step label becomes part of the message and is escaped with it.
    return shutterFailed(id, failures::sonyShutter(stepLabel, hr, rc));
}

// Writes message, then hresult and ptp_response where the failure has them. There is no
// recoverable member here.
std::string shutterFailed(std::string_view id, const Failure& failure) {
    return Body("error").text("camera_id", id).failure(failure);
}

// ---- Object operations ----

std::string objectInfo(std::string_view id, std::string_view item, std::string_view name, std::uint64_t size) {
    return Body("object_info").text("camera_id", id).text("item_id", item).text("name", name).u64("size", size);
}

// The data is passed on undecoded as hex, so the reader has to parse it.
std::string sonyObjectInfo(std::string_view id, Bytes data) {
    return Body("sony_object_info").text("camera_id", id).fixed("item_id", kSonyShotItem).data("data_hex", data);
}

// A failed description uses the download_failed event too; the message sets it apart from a failed
// transfer.
std::string describeFailed(std::string_view id, std::string_view item, HRESULT hr) {
    return Body("download_failed")
        .text("camera_id", id)
        .text("item_id", item)
        .fixed("message", "Could not read WPD object metadata")
        .hresult(hr);
}

// Same event as describeFailed, but with the fixed item id and the PTP response, since this
// request goes to the camera by PTP.
std::string sonyDescribeFailed(std::string_view id, HRESULT hr, ResponseCode rc) {
    return Body("download_failed")
        .text("camera_id", id)
        .fixed("item_id", kSonyShotItem)
        .fixed("message", "Sony GetObjectInfo failed")
        .hresult(hr)
        .ptpResponse(rc);
}

// This and the next three only choose the Failure; downloadFailed gives them all the same members
// in the same order.
std::string wpdDownloadFailed(std::string_view id, std::string_view item, HRESULT hr) {
    return downloadFailed(id, item, failures::wpdDownload(hr));
}

std::string downloadInvalidHandle(std::string_view id, std::string_view item) {
    return downloadFailed(id, item, failures::invalidHandle());
}

std::string ptpDownloadFailed(std::string_view id, std::string_view item, HRESULT hr, ResponseCode rc) {
    return downloadFailed(id, item, failures::ptpDownload(hr, rc));
}

std::string destinationWriteFailed(std::string_view id, std::string_view item) {
    return downloadFailed(id, item, failures::destinationWrite());
}

// The codes written depend on the failure: a WPD one has an hresult alone, an invalid handle has
// neither code.
std::string downloadFailed(std::string_view id, std::string_view item, const Failure& failure) {
    return Body("download_failed").text("camera_id", id).text("item_id", item).failure(failure);
}

// Mirrors downloadFailed under another event name, so both can be read in the same way.
std::string deleteFailed(std::string_view id, std::string_view item, const Failure& failure) {
    return Body("delete_failed").text("camera_id", id).text("item_id", item).failure(failure);
}

// For callers that know no total: the count serves as both, so 4096 bytes give done 4096 and total
// 4096.
std::string downloadProgress(std::string_view id, std::string_view item, std::uint64_t bytesWritten) {
    return downloadProgress(id, item, bytesWritten, bytesWritten);
}

// The two counts are written as given, without a check that done stays within total.
std::string downloadProgress(std::string_view id, std::string_view item, std::uint64_t done, std::uint64_t total) {
    return Body("download_progress").text("camera_id", id).text("item_id", item).u64("done", done).u64("total", total);
}

// The path goes through jsonQuote, which a Windows path needs: its backslashes must be escaped in
// JSON.
std::string downloadFinished(std::string_view id, std::string_view item, std::string_view path) {
    return Body("download_finished").text("camera_id", id).text("item_id", item).text("path", path);
}

std::string deleteFinished(std::string_view id, std::string_view item) {
    return Body("delete_finished").text("camera_id", id).text("item_id", item);
}

std::string wpdDeleteFailed(std::string_view id, std::string_view item, HRESULT hr) {
    return deleteFailed(id, item, failures::wpdDelete(hr));
}

// Shares the invalid handle failure with the download, so the event name alone tells the two lines
// apart.
std::string deleteInvalidHandle(std::string_view id, std::string_view item) {
    return deleteFailed(id, item, failures::invalidHandle());
}

std::string canonDeleteFailed(std::string_view id, std::string_view item, HRESULT hr, ResponseCode rc) {
    return deleteFailed(id, item, failures::canonDelete(hr, rc));
}

// ---- Failures ----

namespace failures {

// The order is message, HRESULT, PTP response. Both codes are set even when zero, so both members
// appear in the line.
Failure canonShutter(HRESULT hr, ResponseCode rc) { return {"Canon remote shutter failed", hr, rc}; }
Failure standardShutter(HRESULT hr, ResponseCode rc) { return {"Standard PTP shutter failed", hr, rc}; }
// The message is put together at run time: step "focus" gives "Sony shutter failed at focus".
Failure sonyShutter(std::string_view stepLabel, HRESULT hr, ResponseCode rc) {
    return {std::string("Sony shutter failed at ").append(stepLabel), hr, rc};
}
// A WPD call yields no PTP response, so that code is left empty and its member is not written.
Failure wpdDownload(HRESULT hr) { return {"WPD object download failed", hr, std::nullopt}; }
Failure invalidHandle() { return {"Invalid Canon object handle", std::nullopt, std::nullopt}; }
Failure ptpDownload(HRESULT hr, ResponseCode rc) { return {"Canon GetObject failed", hr, rc}; }
// The cause is optional and passed through; without one the line has the message alone.
Failure destinationWrite(std::optional<HRESULT> cause) {
    return {"Could not write destination file", cause, std::nullopt};
}
Failure wpdDelete(HRESULT hr) { return {"WPD Delete failed", hr, std::nullopt}; }
Failure canonDelete(HRESULT hr, ResponseCode rc) { return {"Canon DeleteObject failed", hr, rc}; }
Failure canonObjectInfo(HRESULT hr, ResponseCode rc) { return {"Canon GetObjectInfo failed", hr, rc}; }
// A timeout of 5000 gives "No picture arrived within 5000 ms". No call failed here, so there are
// no codes.
Failure noPictureWithin(std::uint64_t timeoutMs) {
    return {"No picture arrived within " + decimalU64(timeoutMs) + " ms", std::nullopt, std::nullopt};
}
Failure sessionEndedBeforePicture() {
    return {"The camera's session ended before the picture arrived", std::nullopt, std::nullopt};
}
Failure shutDownBeforePicture() {
    return {"The bridge shut down before the picture arrived", std::nullopt, std::nullopt};
}
Failure noSessionForDownload() {
    return {"The camera's session ended before the picture was downloaded", std::nullopt, std::nullopt};
}

}  // namespace failures

// ---- Protocol 2 only ----

std::string ready(std::string_view version, int protocol, std::string_view platform, std::size_t cameras) {
    // Names no camera, so serialLiteralFor finds no serial for this line.
    return Body("ready")
        .text("version", version)
        .i32("protocol", protocol)
        .text("platform", platform)
        .u64("cameras", cameras);
}

// These words are part of the protocol that readers compare against, so changing one changes the
// protocol. They are literals, so the returned view stays valid.
std::string_view rejectReasonName(RejectReason reason) {
    switch (reason) {
        case RejectReason::NotJson: return "not_json";
        case RejectReason::InvalidMember: return "invalid_member";
        case RejectReason::UnknownCommand: return "unknown_command";
        case RejectReason::MissingCamera: return "missing_camera";
        case RejectReason::UnknownCamera: return "unknown_camera";
        case RejectReason::AmbiguousCamera: return "ambiguous_camera";
        case RejectReason::NotSupported: return "not_supported";
        case RejectReason::NoSession: return "no_session";
        case RejectReason::MissingPath: return "missing_path";
        case RejectReason::InvalidValue: return "invalid_value";
    }
    // Reached only by a value outside the cases above, which is then reported like an unknown
    // command.
    return "unknown_command";
}

// The command is variable text and gets escaped; the reason comes from the fixed names and needs
// no escaping.
std::string commandRejected(std::string_view command, RejectReason reason) {
    return Body("command_rejected").text("command", command).fixed("reason", rejectReasonName(reason));
}

std::string commandDone(std::string_view command) { return Body("command_done").text("command", command); }

std::string shutterReleased(std::string_view id) { return Body("shutter_released").text("camera_id", id); }

// Two booleans of the same type stand side by side: sessionOpen comes first, and swapping them
// would compile without complaint.
std::string camera(std::string_view id, std::string_view name, std::int32_t vendorId, bool sessionOpen, bool wanted) {
    return Body("camera")
        .text("camera_id", id)
        .text("name", name)
        .i32("vendor_id", vendorId)
        .boolean("session_open", sessionOpen)
        .boolean("wanted", wanted);
}

// Has the same members as objectInfo, so the event name is what marks a new picture.
std::string pictureAdded(std::string_view id, std::string_view item, std::string_view name, std::uint64_t size) {
    return Body("picture_added").text("camera_id", id).text("item_id", item).text("name", name).u64("size", size);
}

std::string pictureSaved(std::string_view id, std::string_view item, std::string_view path, std::uint64_t size) {
    return Body("picture_saved").text("camera_id", id).text("item_id", item).text("path", path).u64("size", size);
}

std::string captureFailed(std::string_view id, CaptureStep step, std::optional<std::string_view> item,
                          std::optional<std::string_view> path, const Failure& failure) {
    // The starting value also serves a step outside the cases below, so the member is never empty.
    std::string_view stepName = "trigger";
    switch (step) {
        case CaptureStep::Trigger: stepName = "trigger"; break;
        case CaptureStep::Wait: stepName = "wait"; break;
        case CaptureStep::Download: stepName = "download"; break;
        case CaptureStep::Delete: stepName = "delete"; break;
        case CaptureStep::Focus: stepName = "focus"; break;
    }
    // A named Body, because item_id and path are added on conditions and cannot be part of one
    // chain.
    Body body("capture_failed");
    body.text("camera_id", id).fixed("step", stepName);
    // Present but empty text is still written as an empty string; only an absent optional drops
    // the member.
    if (item) body.text("item_id", *item);
    if (path) body.text("path", *path);
    // Message and codes come last. Returning converts the Body and moves the finished text out of
    // it.
    return body.failure(failure);
}

// ---- Live view ----

std::string liveViewFrame(std::string_view id, std::uint64_t seq, std::int64_t frameTime, int width, int height,
                          Bytes jpeg) {
    // Base64 uses letters, digits, plus, slash and the equals sign, none of which needs escaping,
    // so fixed() will do. The text is a third longer than the picture: 30000 bytes become 40000
    // characters.
    return Body("live_view_frame")
        .text("camera_id", id)
        .u64("seq", seq)
        .i64("frame_time", frameTime)
        .i32("width", width)
        .i32("height", height)
        .fixed("jpeg", base64(jpeg));
}

std::string liveViewFrameFile(std::string_view id, std::uint64_t seq, std::int64_t frameTime, int width, int height,
                              std::string_view path, std::uint64_t size) {
    // Same event as the form with the picture inside; a reader tells them apart by jpeg on one
    // side and path with size on the other.
    return Body("live_view_frame")
        .text("camera_id", id)
        .u64("seq", seq)
        .i64("frame_time", frameTime)
        .i32("width", width)
        .i32("height", height)
        .text("path", path)
        .u64("size", size);
}

std::string liveViewStopped(std::string_view id, std::string_view reason, std::uint64_t dropped) {
    // The reason is written without escaping, so callers must pass a plain fixed word.
    return Body("live_view_stopped").text("camera_id", id).fixed("reason", reason).u64("dropped", dropped);
}

namespace failures {
Failure liveViewStart(HRESULT hr, ResponseCode rc) { return {"Live view could not start", hr, rc}; }
}  // namespace failures

std::string liveViewFailed(std::string_view id, const Failure& failure) {
    return Body("error").text("camera_id", id).failure(failure);
}

// ---- Protocol 2: the camera's settings and state ----

namespace {

// Texts a and b give ["a","b"]; an empty vector gives [].
std::string quotedList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) list += ',';
        list += jsonQuote(texts[i]);
    }
    return list + ']';
}

// {"iso":{"value":"400","choices":["auto","100",…]},…}
std::string settingsObject(const ::settings::Settings& all) {
    std::string object = "{";
    for (const ::settings::Setting& setting : all) {
        // A length above 1 means a setting already follows the opening brace, so a comma is due.
        // With no settings the result is {}.
        if (object.size() > 1) object += ',';
        object += '"';
        // The wire name goes between plain quotes without escaping, while the value and the
        // choices are quoted by jsonQuote.
        object += ::settings::wireName(setting.name);
        object += R"(":{"value":)";
        object += jsonQuote(setting.value);
        object += R"(,"choices":)";
        object += quotedList(setting.choices);
        object += '}';
    }
    return object + '}';
}

std::string storageList(const std::vector<::settings::Card>& cards) {
    std::string list = "[";
    for (const ::settings::Card& card : cards) {
        // Same comma test as in settingsObject; no cards give [].
        if (list.size() > 1) list += ',';
        // Capacity and free space are bare numbers: {"description":"SD","capacity":64,"free":32}.
        list += R"({"description":)" + jsonQuote(card.description) + R"(,"capacity":)" + decimalU64(card.capacity) +
                R"(,"free":)" + decimalU64(card.free) + '}';
    }
    return list + ']';
}

}  // namespace

std::string settingsList(std::string_view id, const ::settings::Settings& all) {
    // Inserted with raw() because the object is already JSON; text() would turn it into one long
    // string.
    return Body("settings").text("camera_id", id).raw("settings", settingsObject(all));
}

std::string settingChanged(std::string_view id, ::settings::Name name, std::string_view value) {
    // The name is a fixed wire name, but the value is variable text and must be escaped.
    return Body("setting_changed").text("camera_id", id).fixed("name", ::settings::wireName(name)).text("value", value);
}

std::string settingFailed(std::string_view id, ::settings::Name name, std::string_view value, const Failure& failure) {
    // Repeats name and value ahead of the failure, so a reader can tell which change was refused.
    return Body("setting_failed")
        .text("camera_id", id)
        .fixed("name", ::settings::wireName(name))
        .text("value", value)
        .failure(failure);
}

std::string cameraInfo(std::string_view id, const ::settings::CameraInfo& info) {
    Body body("camera_info");
    body.text("camera_id", id)
        .text("manufacturer", info.manufacturer)
        .text("model", info.model)
        .text("serial", info.serial)
        .text("firmware", info.firmware);
    if (info.batteryPercent) {
        body.u32("battery_percent", *info.batteryPercent);
    } else {
        // An unknown battery level is written as null, so the member is present in every
        // camera_info line, unlike the codes of a failure.
        body.raw("battery_percent", "null");
    }
    return body.raw("storage", storageList(info.storage));
}

std::string picture(std::string_view id, const ::settings::CardPicture& picture) {
    // One body holds one picture, so a long list can go out line by line as it is read.
    return Body("picture")
        .text("camera_id", id)
        .text("item_id", picture.itemId)
        .text("name", picture.name)
        .u64("size", picture.size)
        .text("folder", picture.folder);
}

std::string focusDone(std::string_view id, bool inFocus) {
    // The result is a boolean in the line: a focus run that ended without focus can be told here
    // as false.
    return Body("focus_done").text("camera_id", id).boolean("in_focus", inFocus);
}

std::string commandFailed(std::string_view id, const Failure& failure) {
    return Body("error").text("camera_id", id).failure(failure);
}

namespace failures {

Failure settingsRead(HRESULT hr, ResponseCode rc) { return {"Could not read the camera's settings", hr, rc}; }
// StandardSettings::write also uses this for a value it refuses itself, with E_INVALIDARG and 0;
// the zero still appears as ptp_response.
Failure settingWrite(HRESULT hr, ResponseCode rc) { return {"The camera did not take the setting", hr, rc}; }
Failure settingNotConfirmed() { return {"The camera did not confirm the setting", std::nullopt, std::nullopt}; }
Failure cameraInfoRead(HRESULT hr) { return {"Could not read the camera's information", hr, std::nullopt}; }
// The response is optional, as a listing may fail without any PTP answer; its member is then left
// out.
Failure pictureList(HRESULT hr, std::optional<ResponseCode> rc) {
    return {"Could not list the camera's pictures", hr, rc};
}
Failure focus(HRESULT hr, ResponseCode rc) { return {"Focus failed", hr, rc}; }
// Has no codes, which sets it apart from focus(), where the operation itself failed with codes to
// show.
Failure notInFocus() { return {"The camera could not focus", std::nullopt, std::nullopt}; }

}  // namespace failures

}  // namespace events::lines
