// Every event line the bridge writes, one function per line form. Each returns the body
// for emitEvent: the members in their fixed order, fixed texts exactly as the host expects
// them. This file and catalogue.cpp are the whole host protocol on the output side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/camera_state.h"
#include "settings/setting.h"
#include "wpd/platform.h"

namespace events::lines {

using Bytes = std::span<const std::uint8_t>;
using ResponseCode = std::uint32_t;

// A failed operation as its line tells it: the message, and the codes where the failing call
// gave some. The failure lines below are built from these, so a capture can tell the same
// failure in its own line.
struct Failure {
    std::string message;
    std::optional<HRESULT> hr;
    std::optional<ResponseCode> rc;
};

namespace failures {
Failure canonShutter(HRESULT hr, ResponseCode rc);
Failure standardShutter(HRESULT hr, ResponseCode rc);
Failure sonyShutter(std::string_view stepLabel, HRESULT hr, ResponseCode rc);
Failure wpdDownload(HRESULT hr);
Failure invalidHandle();
Failure ptpDownload(HRESULT hr, ResponseCode rc);
// A destination that could not be made, written or put in place, with the system's error when
// the line carries it.
Failure destinationWrite(std::optional<HRESULT> cause = std::nullopt);
Failure wpdDelete(HRESULT hr);
Failure canonDelete(HRESULT hr, ResponseCode rc);
Failure canonObjectInfo(HRESULT hr, ResponseCode rc);
}  // namespace failures

// ---- Discovery and sessions ----

// The monitor thread could not create the WPD device manager.
std::string fatal(HRESULT hr);
// model repeats name; product_id is always 0.
std::string cameraAttached(std::string_view id, std::string_view name, std::int32_t vendorId, bool canTrigger,
                           bool canShutterOnCamera);
std::string cameraDetached(std::string_view id);
// camera_id here is the device instance id found by the problem scan.
std::string deviceProblem(std::string_view instanceId, std::uint32_t problemCode);
std::string sessionOpened(std::string_view id);
std::string sessionClosed(std::string_view id);
// connectCamera failed (error, not recoverable).
std::string sessionError(std::string_view id, HRESULT hr);
// A vendor event poll failed (error, recoverable).
std::string pollError(std::string_view id, HRESULT hr, ResponseCode rc);

// ---- Vendor data and WPD events ----

enum class VendorData { CanonEvents, SonyProperties };
// canon_event_data or sony_prop_data: the bytes as hex and their count.
std::string vendorData(VendorData kind, std::string_view id, Bytes bytes);
std::string objectAdded(std::string_view id, std::string_view itemId);
std::string wpdEvent(std::string_view id, std::string_view eventId, std::string_view itemId);

// ---- Session setup ----

// One setup step: text "<label> WPD=<hex32 hr> PTP=<hex32 rc>", level "info" when hr is not
// negative and rc is 0x2001, else "error". Canon labels: "SetRemoteMode(1)", "SetEventMode(1)".
std::string setupStep(std::string_view id, std::string_view label, HRESULT hr, ResponseCode rc);
// The Sony handshake's one line, with the codes of the last step that ran.
std::string sonyHandshake(std::string_view id, HRESULT hr, ResponseCode rc);

// ---- Shutter ----

std::string canonShutterReleased(std::string_view id);
std::string sonyShutterReleased(std::string_view id);
std::string standardShutterReleased(std::string_view id);
std::string canonShutterFailed(std::string_view id, HRESULT hr, ResponseCode rc);
std::string standardShutterFailed(std::string_view id, HRESULT hr, ResponseCode rc);
// Labels: "AutoFocus down", "Capture down", "Capture up", "AutoFocus up".
std::string sonyShutterFailed(std::string_view id, std::string_view stepLabel, HRESULT hr, ResponseCode rc);
// The error line of any shutter failure.
std::string shutterFailed(std::string_view id, const Failure& failure);

// ---- Object operations ----
// item is the item_id text the host sent; path likewise.

std::string objectInfo(std::string_view id, std::string_view item, std::string_view name, std::uint64_t size);
// The Sony in-memory shot's ObjectInfo dataset; item_id is always "0xffffc001".
std::string sonyObjectInfo(std::string_view id, Bytes data);

// Describe failures travel as download_failed.
std::string describeFailed(std::string_view id, std::string_view item, HRESULT hr);
std::string sonyDescribeFailed(std::string_view id, HRESULT hr, ResponseCode rc);

std::string wpdDownloadFailed(std::string_view id, std::string_view item, HRESULT hr);
std::string downloadInvalidHandle(std::string_view id, std::string_view item);
// PTP GetObject failed, Canon and Sony alike.
std::string ptpDownloadFailed(std::string_view id, std::string_view item, HRESULT hr, ResponseCode rc);
std::string destinationWriteFailed(std::string_view id, std::string_view item);
// Written once the whole object is on disk: done and total are both bytesWritten.
std::string downloadProgress(std::string_view id, std::string_view item, std::uint64_t bytesWritten);
// While a download runs (--progress-ms): the bytes written so far and the size the camera
// announced, 0 when it announced none.
std::string downloadProgress(std::string_view id, std::string_view item, std::uint64_t done, std::uint64_t total);
std::string downloadFinished(std::string_view id, std::string_view item, std::string_view path);
// download_failed and delete_failed of any failure.
std::string downloadFailed(std::string_view id, std::string_view item, const Failure& failure);
std::string deleteFailed(std::string_view id, std::string_view item, const Failure& failure);

std::string deleteFinished(std::string_view id, std::string_view item);
std::string wpdDeleteFailed(std::string_view id, std::string_view item, HRESULT hr);
std::string deleteInvalidHandle(std::string_view id, std::string_view item);
std::string canonDeleteFailed(std::string_view id, std::string_view item, HRESULT hr, ResponseCode rc);

// ---- Protocol 2 only ----
// A line a command causes also ends with "id" when the command carried one (the event
// writer adds it; see events/request_scope.h).

// After the first discovery cycle's lines: version, protocol, platform, cameras known.
std::string ready(std::string_view version, int protocol, std::string_view platform, std::size_t cameras);

// Why a command was not served, in the order the checks run. The words on the wire are
// fixed (docs/protocol.md).
enum class RejectReason {
    NotJson,          // "not_json": the line is not one JSON object
    InvalidMember,    // "invalid_member": id, command, camera_id, item_id or path is not a string
    UnknownCommand,   // "unknown_command": no command member, or not a command the bridge knows
    AmbiguousCamera,  // "ambiguous_camera": the line names more than one camera
    MissingCamera,    // "missing_camera": the command needs camera_id and has none
    UnknownCamera,    // "unknown_camera": camera_id names no known camera
    NotSupported,     // "not_supported": the camera's maker has no such operation
    NoSession,        // "no_session": the command needs an open session and the camera has none
    MissingPath,      // "missing_path": capture without a path
    InvalidValue,     // "invalid_value": set_setting with a value the camera does not offer now
};
std::string_view rejectReasonName(RejectReason reason);

// command is the command member as sent ("" when there was none).
std::string commandRejected(std::string_view command, RejectReason reason);
// After the last line of a command that was not rejected.
std::string commandDone(std::string_view command);
// The trigger released the shutter (after the release message).
std::string shutterReleased(std::string_view id);
// One known camera, for the list command.
std::string camera(std::string_view id, std::string_view name, std::int32_t vendorId, bool sessionOpen, bool wanted);

// A new picture on the camera, whoever took it: item as download takes it, the camera's
// file name, its size in bytes.
std::string pictureAdded(std::string_view id, std::string_view item, std::string_view name, std::uint64_t size);
// A picture saved at path (as written), size bytes: by a capture or by tethering.
std::string pictureSaved(std::string_view id, std::string_view item, std::string_view path, std::uint64_t size);

// Where a capture failed; the words on the wire are fixed (docs/protocol.md).
enum class CaptureStep { Trigger, Wait, Download, Delete, Focus };
// item once the picture is known, path once it is saved (a failed delete).
std::string captureFailed(std::string_view id, CaptureStep step, std::optional<std::string_view> item,
                          std::optional<std::string_view> path, const Failure& failure);
// The failures of the wait, which has no call of its own.
namespace failures {
Failure noPictureWithin(std::uint64_t timeoutMs);
Failure sessionEndedBeforePicture();
Failure shutDownBeforePicture();
Failure noSessionForDownload();
}  // namespace failures

// ---- Live view (protocol 2) ----

// One frame of a camera's live view: the JPEG itself, or where it was written. frameTime:
// when the frame's read from the camera returned, UTC milliseconds since 1970.
std::string liveViewFrame(std::string_view id, std::uint64_t seq, std::int64_t frameTime, int width, int height,
                          Bytes jpeg);
std::string liveViewFrameFile(std::string_view id, std::uint64_t seq, std::int64_t frameTime, int width, int height,
                              std::string_view path, std::uint64_t size);
// The live view ended: why ("host", "unplugged", "session_closed", "camera", "shutdown"),
// and how many frames were dropped for a host that read too slowly.
std::string liveViewStopped(std::string_view id, std::string_view reason, std::uint64_t dropped);
namespace failures {
Failure liveViewStart(HRESULT hr, ResponseCode rc);
}  // namespace failures
// A live view that could not start, with the camera's codes.
std::string liveViewFailed(std::string_view id, const Failure& failure);
// ---- Protocol 2: the camera's settings and state ----

// The settings the camera has, each with its value and choices, in the order of
// settings::kNames.
std::string settingsList(std::string_view id, const ::settings::Settings& all);
// A setting took a new value: set by a command (with its id) or on the camera itself.
std::string settingChanged(std::string_view id, ::settings::Name name, std::string_view value);
// The camera did not take the value.
std::string settingFailed(std::string_view id, ::settings::Name name, std::string_view value, const Failure& failure);
std::string cameraInfo(std::string_view id, const ::settings::CameraInfo& info);
// One picture on the camera's cards.
std::string picture(std::string_view id, const ::settings::CardPicture& picture);
std::string focusDone(std::string_view id, bool inFocus);
// The error line of a command that failed at the camera.
std::string commandFailed(std::string_view id, const Failure& failure);

namespace failures {
Failure settingsRead(HRESULT hr, ResponseCode rc);
Failure settingWrite(HRESULT hr, ResponseCode rc);
Failure settingNotConfirmed();
Failure cameraInfoRead(HRESULT hr);
Failure pictureList(HRESULT hr, std::optional<ResponseCode> rc);
Failure focus(HRESULT hr, ResponseCode rc);
Failure notInFocus();
}  // namespace failures

}  // namespace events::lines
