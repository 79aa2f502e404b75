// What differs by camera maker, behind one interface. Every camera gets one driver when it
// is attached (drivers/makers.h picks it from the device id) and keeps it for as long as it
// is known. The rest of the program asks the driver, never the maker.
//
// A driver runs on the camera's worker (camera/worker.h), with the camera's session open,
// except sessionClosed. It writes its own lines: the command's
// outcome, the set-up steps, the data a poll brings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/catalogue.h"
#include "settings/camera_state.h"
#include "settings/setting.h"
#include "wpd/ptp_executor.h"

namespace camera {

struct Camera;

// What a driver may serve besides its set-up. A driver that lacks one is never asked for it:
// protocol 1 ignores the command, protocol 2 rejects it as not_supported; a camera whose
// driver does not poll is left out of the monitor's polls.
enum class Operation {
    Poll,          // once per monitor cycle
    Trigger,       // trigger
    Describe,      // describe: name and size of an object
    DescribeShot,  // sony_describe: the ObjectInfo of the shot waiting in camera memory
    Download,      // download: an object into a file
    Delete,        // delete: an object off the camera
    LiveView,      // live view: start, frames, stop (protocol 2)
    Settings,      // get_settings, set_setting (protocol 2)
    ListPictures,  // list_pictures: the pictures on the cards (protocol 2)
    Focus,         // focus, and a capture that focuses first (protocol 2)
};

// A picture the camera has newly taken, in the form a host names it: item_id as download
// and delete take it for this camera, the camera's file name, its size in bytes.
struct Picture {
    std::string itemId;
    std::string name;
    std::uint64_t size = 0;
};

struct PollResult {
    // The poll's operation; a failure ends the session (the monitor does that).
    wpd::PtpResult status;
    // The camera answered that it is busy (a card being written, say): not a failure. The
    // poll tells nothing this time, the session stays, and the next cycle polls again.
    bool busy = false;
    // The pictures the poll told of, in the camera's order (protocol 2 only).
    std::vector<Picture> pictures;
};

// Where a download goes: a path (UTF-8), and whether the host named it, so that it replaces a
// file there, or the bridge did, so that no file is ever replaced: a free numbered name is
// taken instead (IMG_0003-1.JPG).
struct Destination {
    std::string path;
    bool bridgeNamed = false;
};

// One answer to a live view frame's fetch: the frame's JPEG; none yet (the camera makes
// its frames at its own pace, and pauses for an exposure); or a failure with its codes.
struct Frame {
    enum class Kind { Picture, NotReady, Failed };
    Kind kind = Kind::NotReady;
    std::vector<std::uint8_t> jpeg;
    wpd::PtpResult status;
};

// How a download came out: the bytes written and where, or why it failed.
struct Transfer {
    std::optional<events::lines::Failure> failure;
    std::uint64_t bytes = 0;
    std::string path;  // where the file is, as the destination's path or the name taken for it
};

// What readSettings, writeSetting and focus answer: the outcome, or the failure of the call
// that failed.
struct SettingsRead {
    std::optional<events::lines::Failure> failure;
    settings::Settings settings;
};
struct SettingWrite {
    std::optional<events::lines::Failure> failure;
    std::string value;  // as the camera holds it now
};
struct FocusResult {
    std::optional<events::lines::Failure> failure;
    bool inFocus = false;
};

class Driver {
public:
    virtual ~Driver() = default;

    // The maker this driver serves, in lower case, or "standard" for every camera without
    // operations of its own; two makers' names joined by '+' when a device id carries both.
    virtual std::string_view name() const = 0;

    virtual bool supports(Operation operation) const = 0;

    // Right after the device is opened, before its events are subscribed to: the maker's
    // remote mode. False when the camera is not ready; the session then fails.
    virtual bool setUp(Camera&) { return true; }
    // Right before an open session's device is closed (its events no longer subscribed to):
    // undoes what setUp did where the maker's protocol has a step for it, so that the
    // camera's own screen and buttons are its own again. Writes no line; what fails is let go.
    virtual void tearDown(Camera&) {}
    // The session has been closed: whatever the driver kept for it goes.
    virtual void sessionClosed() {}

    // The operations; each is called only when supports() says so. item and path are the
    // host's item_id and path. trigger writes its lines and also says how it went (nothing:
    // the shutter was released), for a capture to tell it again.
    virtual PollResult poll(Camera&) { return {}; }
    virtual std::optional<events::lines::Failure> trigger(Camera&) { return std::nullopt; }
    virtual void describe(Camera&, std::string_view /*item*/) {}
    virtual void describeShot(Camera&) {}
    virtual void download(Camera&, std::string_view /*item*/, std::string_view /*path*/) {}
    virtual void remove(Camera&, std::string_view /*item*/) {}

    // Live view, when supported: started (the camera answered its start), one frame, stopped
    // (whatever the camera answers). A camera that leaves live view by itself (after a still)
    // is started again by its driver, which then answers NotReady.
    virtual wpd::PtpResult startLiveView(Camera&) { return {}; }
    virtual Frame liveViewFrame(Camera&) { return {}; }
    virtual void stopLiveView(Camera&) {}

    // The picture the camera tells of no picture behind until it has been downloaded (a
    // camera that hands its shots out one at a time, oldest first), once it has been told of;
    // nothing when none waits or the camera hands out every picture at once.
    virtual std::optional<Picture> pictureInTheWay() const { return std::nullopt; }

    // A capture's and tethering's download and delete: the steps of download and remove,
    // with their progress lines but without their closing line, saying how they came out
    // (erase: nothing when the object is gone). Called only when Download, or Delete,
    // is supported.
    virtual Transfer fetch(Camera&, std::string_view /*item*/, const Destination&) { return {}; }
    virtual std::optional<events::lines::Failure> erase(Camera&, std::string_view /*item*/) { return std::nullopt; }

    // ---- Protocol 2: the camera's settings and state (settings/) ----
    // Each is called only when supports() says so, on the camera's worker with its session
    // open. They write no line of the command's; a setting the camera tells of as changed on
    // its own (its dial) is written by the driver as setting_changed, without an id.

    // The settings the camera has now, read afresh where the camera answers for them, and
    // kept for writeSetting.
    virtual SettingsRead readSettings(Camera&) { return {}; }
    // Sets `value`, one of the choices readSettings gave last, and waits until the camera
    // has taken it: the value the camera then holds, or why it did not take it.
    virtual SettingWrite writeSetting(Camera&, settings::Name, std::string_view /*value*/) { return {}; }
    // Every picture on the camera's cards, handed to `each` in the camera's order.
    virtual std::optional<events::lines::Failure> listPictures(
        Camera&, const std::function<void(const settings::CardPicture&)>& /*each*/) {
        return std::nullopt;
    }
    // Whether this camera has a way to focus on its own (asked on the worker: a driver may
    // have to ask the camera).
    virtual bool canFocus(Camera&) { return supports(Operation::Focus); }
    virtual FocusResult focus(Camera&) { return {}; }
};

}  // namespace camera
