// One known camera: its ids, its driver, the host's wish to be connected, the handles of its
// session, and its worker. Everything about a camera that is not its maker's is here; what is
// its maker's is behind the driver.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "camera/added_objects.h"
#include "camera/device_events.h"
#include "camera/driver.h"
#include "camera/releases.h"
#include "camera/worker.h"
#include "wpd/com_ptr.h"

namespace camera {

// Who may touch what: the ids, name, vendor id, serial and driver are set before the camera
// joins the list and never change; the atomics and the tethering may be read and set by any
// thread; everything else, and every call through the driver or the device, belongs to the
// camera's worker (camera/worker.h), or to the one thread that drives a camera without one
// (tests, the end of a run once the worker has ended).
//
// Sessions are closed explicitly (session::closeSession) before a camera goes; the owners
// here only make sure nothing leaks on any other path.
// Tethering (protocol 2, set by connect): the folder every new picture goes into, empty for
// none, and whether it is then deleted from the camera.
struct Tethering {
    std::string folder;
    bool autoDelete = false;
};

// The camera's live view as the bridge runs it (protocol 2), on its worker.
struct LiveViewState {
    bool on = false;
    int fps = 10;
    std::string path;                                     // where each frame is written; empty: in the line
    std::uint64_t seq = 0;                                // frames delivered since it started
    std::uint64_t run = 0;                                // which start this is: fetches of an earlier one stop
    std::uint64_t ticket = 0;                             // the fetch now due: one queued before it does nothing
    std::chrono::steady_clock::time_point lastFrame{};    // when the last frame was due
    std::chrono::steady_clock::time_point lastPicture{};  // the last frame or the start
    int failures = 0;                                     // fetches failed in a row
};

struct Camera {
    Camera();
    // The worker ends first, with whatever it still had to do.
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    std::string id;             // WPD device id in UTF-8; the camera_id of its lines
    std::string name;           // friendly name as announced (may be empty)
    std::int32_t vendorId = 0;  // the USB vendor id announced for it; 0 = none known
    // Unique in the run: a camera that leaves and comes back under the same id is another.
    const std::uint64_t serial;
    // The camera's own serial number, for protocol 2's lines: from its device id when it is
    // attached, or else read when its first session opens (then the worker's); empty until
    // known.
    std::string bodySerial;
    std::unique_ptr<Driver> driver;  // set when the camera is attached, never null after

    std::atomic<bool> wantConnected{false};  // the host asked for a session
    std::atomic<bool> sessionOpen{false};    // `device` is set (for readers off the worker)
    std::atomic<bool> departed{false};       // taken out of the list: its device has gone
    std::atomic<bool> reopenQueued{false};   // the monitor queued a reopening of its session

    Tethering tethering() const;
    void setTethering(Tethering tethering);

    wpd::ComPtr<IPortableDevice> device;                  // set exactly while a session is open
    wpd::ComPtr<IPortableDeviceEventCallback> eventSink;  // registered with Advise
    wpd::TaskString eventCookie;                          // Advise's cookie, for Unadvise
    // Protocol 2: what the event callback heard was added during the session.
    std::shared_ptr<AddedObjects> addedObjects;
    // Protocol 2: the releases asked for whose pictures have not come, to match pictures to.
    Releases releases;
    LiveViewState liveView;
    // Work that may run on the worker between the pieces of a long transfer (a live view
    // frame that is due); empty for none.
    std::function<void()> betweenPieces;

    // Set when the camera is attached; null for a camera driven by hand (tests).
    std::unique_ptr<Worker> worker;

    // Protocol 2: the PTP events the event callback heard during the session (a property
    // changed on the camera), for the driver's poll.
    std::shared_ptr<DeviceEvents> deviceEvents;

private:
    mutable std::mutex tetheringMutex_;
    Tethering tethering_;
};

// Runs the job on the camera's worker and waits for it (at once on the worker itself, or
// on the calling thread for a camera without one). False when the worker takes no more.
bool runOnCamera(Camera& camera, const Worker::Job& job);

}  // namespace camera
