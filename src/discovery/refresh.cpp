#include "discovery/refresh.h"

#include <algorithm>
#include <new>
#include <vector>

#include "discovery/problem_scan.h"
#include "drivers/makers.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "session/session.h"
#include "wpd/com_ptr.h"
#include "wpd/text.h"

namespace discovery {
namespace {

void announceNewCamera(IPortableDeviceManager* manager, LPCWSTR wideId, std::string id, camera::CameraList& cameras) {
    const std::string name = wpd::toUtf8(readFriendlyName(manager, wideId).c_str());
    const drivers::Announcement announced = drivers::announcementFor(id);
    events::emitEvent(events::lines::cameraAttached(id, name, announced.vendorId, announced.canTrigger,
                                                    announced.canShutterOnCamera));
    camera::Camera attached;
    attached.driver = drivers::driverFor(id);
    attached.id = std::move(id);
    attached.name = name;
    attached.vendorId = announced.vendorId;
    cameras.append(std::move(attached));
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
        camera::Camera* known = cameras.findCamera(id);
        if (known == nullptr) {
            announceNewCamera(manager, entry.get(), std::move(id), cameras);
        } else if (known->wantConnected && !known->device) {
            session::connectCamera(*known);
        }
    }

    for (auto it = cameras.begin(); it != cameras.end();) {
        if (std::find(seenIds.begin(), seenIds.end(), it->id) != seenIds.end()) {
            ++it;
            continue;
        }
        const std::string id = it->id;
        session::closeSession(*it);
        it = cameras.remove(it);
        events::emitEvent(events::lines::cameraDetached(id));
    }
}

}  // namespace discovery
