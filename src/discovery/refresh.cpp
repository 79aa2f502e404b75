#include "discovery/refresh.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "discovery/device_serial.h"
#include "discovery/poll.h"
#include "discovery/problem_scan.h"
#include "drivers/makers.h"
#include "events/camera_serials.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "liveview/live_view.h"
#include "pictures/pictures.h"
#include "session/session.h"
#include "wpd/com_ptr.h"
#include "wpd/text.h"

namespace discovery {
namespace {

bool protocol1() { return events::outputOptions().protocol != 2; }

// The two that must be done before a departed camera's serial is forgotten.
class SerialHolders {
public:
    SerialHolders(std::string id, std::uint64_t owner) : id_(std::move(id)), owner_(owner) {}
    void release() {
        if (--holders_ == 0) events::forgetSerial(id_, owner_);
    }

private:
    const std::string id_;
    const std::uint64_t owner_;
    std::atomic<int> holders_{2};
};

void reopenSession(camera::Camera& camera);

// A new camera is announced and joins the list with a worker of its own. In protocol 2 a
// camera the host wanted connected when it left is wanted again, with its tethering, and its
// session is reopened at once.
void announceNewCamera(IPortableDeviceManager* manager, LPCWSTR wideId, std::string id, camera::CameraList& cameras) {
    const std::string name = wpd::toUtf8(readFriendlyName(manager, wideId).c_str());
    const drivers::Announcement announced = drivers::announcementFor(id);
    auto attached = std::make_shared<camera::Camera>();
    // The camera's lines carry its serial from camera_attached on, when its id holds one.
    attached->bodySerial = serialInDeviceId(id);
    if (!attached->bodySerial.empty()) events::rememberSerial(id, attached->bodySerial, attached->serial);
    events::emitEvent(events::lines::cameraAttached(id, name, announced.vendorId, announced.canTrigger,
                                                    announced.canShutterOnCamera));
    attached->driver = drivers::driverFor(id);
    attached->id = std::move(id);
    attached->name = name;
    attached->vendorId = announced.vendorId;
    camera::Camera* const c = attached.get();
    attached->worker = std::make_unique<camera::Worker>(camera::Worker::Polling{
        [c] { pollCamera(*c); },
        [c] { return pictures::pollEvery(*c); },
    });
    camera::Camera* wanted = nullptr;
    {
        std::lock_guard lock(camera::listMutex());
        if (std::optional<camera::Tethering> tethering = cameras.takeWanted(attached->id)) {
            attached->wantConnected = true;
            attached->setTethering(std::move(*tethering));
            wanted = attached.get();
        }
        cameras.append(std::move(attached));
    }
    if (wanted != nullptr) reopenSession(*wanted);
}

// The host still wants the camera and its session is closed: it is opened again, on the
// camera's worker. Protocol 1 waits for it, as its cycle always has; protocol 2 queues it
// (once: a camera still busy with the last try gets no second).
void reopenSession(camera::Camera& camera) {
    auto reopen = [c = &camera] {
        c->reopenQueued = false;
        if (c->wantConnected && !c->device && !c->departed) session::connectCamera(*c);
    };
    if (protocol1() || !camera.worker) {
        camera::runOnCamera(camera, reopen);
        return;
    }
    if (camera.reopenQueued.exchange(true)) return;
    if (!camera.worker->post(reopen)) camera.reopenQueued = false;
}

// The camera's device has gone: out of the list, camera_detached, then its worker ends with
// the session's closing after whatever it was doing (which fails, the device being gone).
// Protocol 1 waits for that, so nothing of the camera outlives its cycle.
void detach(camera::CameraList& cameras, camera::CameraList::iterator& it) {
    camera::Camera& gone = *it;
    gone.departed = true;
    const std::string id = gone.id;
    // Its serial is forgotten once camera_detached and the lines of its last job are made,
    // whichever comes last.
    const auto serialHolders = std::make_shared<SerialHolders>(id, gone.serial);
    auto close = [c = &gone, serialHolders] {
        liveview::end(*c, "unplugged");
        session::closeSession(*c);
        pictures::sessionEnded(*c);
        serialHolders->release();
    };
    if (gone.worker) {
        gone.worker->close(close);
        if (protocol1()) gone.worker->join();
    } else {
        close();
    }
    {
        std::lock_guard lock(camera::listMutex());
        if (!protocol1() && gone.wantConnected) cameras.rememberWanted(id, gone.tethering());
        it = cameras.remove(it);
    }
    events::emitEvent(events::lines::cameraDetached(id));
    serialHolders->release();
}

// The device ids WPD lists now, each owned until the pass ends.
std::vector<wpd::TaskString> listDevices(IPortableDeviceManager* manager) {
    DWORD count = 0;
    manager->GetDevices(nullptr, &count);
    std::vector<LPWSTR> raw(count, nullptr);
    if (count != 0) manager->GetDevices(raw.data(), &count);

    std::vector<wpd::TaskString> ids(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) *ids[i].put() = raw[i];
    // A driver may lower the count; it can never list more than the array holds.
    ids.resize(std::min<std::size_t>(count, ids.size()));
    return ids;
}

}  // namespace

std::wstring readFriendlyName(IPortableDeviceManager* manager, LPCWSTR deviceId) {
    DWORD length = 0;
    HRESULT hr = manager->GetDeviceFriendlyName(deviceId, nullptr, &length);
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)) return {};

    std::vector<WCHAR> buffer;
    try {
        buffer.assign(length, L'\0');
    } catch (const std::bad_alloc&) {
        return {};  // a length no real name has
    }
    hr = length == 0 ? E_FAIL : manager->GetDeviceFriendlyName(deviceId, buffer.data(), &length);
    if (FAILED(hr)) return {};
    const auto end = std::find(buffer.begin(), buffer.end(), L'\0');
    return std::wstring(buffer.begin(), end);
}

void refreshDevices(IPortableDeviceManager* manager, camera::CameraList& cameras) {
    scanDeviceProblems();
    manager->RefreshDeviceList();

    std::vector<std::string> seenIds;
    for (const wpd::TaskString& entry : listDevices(manager)) {
        // An entry the driver left empty names no device.
        if (entry.get() == nullptr) continue;
        std::string id = wpd::toUtf8(entry.get());
        seenIds.push_back(id);
        std::shared_ptr<camera::Camera> known;
        {
            std::lock_guard lock(camera::listMutex());
            known = cameras.shareCamera(id);
        }
        if (!known) {
            announceNewCamera(manager, entry.get(), std::move(id), cameras);
        } else if (known->wantConnected && !known->sessionOpen) {
            reopenSession(*known);
        }
    }

    // This thread alone changes the list, so it may walk it without the lock.
    for (auto it = cameras.begin(); it != cameras.end();) {
        if (std::find(seenIds.begin(), seenIds.end(), it->id) != seenIds.end()) {
            ++it;
            continue;
        }
        detach(cameras, it);
    }
    std::lock_guard lock(camera::listMutex());
    cameras.reapDeparted();
}

}  // namespace discovery
