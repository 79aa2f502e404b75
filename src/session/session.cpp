#include "session/session.h"

#include "camera/driver.h"
#include "events/camera_serials.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "session/event_sink.h"
#include "wpd/status_chain.h"
#include "wpd/text.h"
#include "wpd/values.h"

namespace session {
namespace {

constexpr const wchar_t* kClientName = L"Brindle WPD bridge";

// WPD_DEVICE_SERIAL_NUMBER of the open device's device object; empty when it has none or the
// read fails.
std::string readDeviceSerial(IPortableDevice* device) {
    wpd::ComPtr<IPortableDeviceContent> content;
    wpd::ComPtr<IPortableDeviceProperties> properties;
    wpd::ComPtr<IPortableDeviceKeyCollection> keys;
    wpd::ComPtr<IPortableDeviceValues> values;
    wpd::StatusChain chain;
    chain.then([&] { return device->Content(content.put()); })
        .then([&] { return content->Properties(properties.put()); })
        .then([&] {
            return CoCreateInstance(wpd::CLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                                    wpd::IID_IPortableDeviceKeyCollection, keys.putVoid());
        })
        .then([&] { return keys->Add(wpd::WPD_DEVICE_SERIAL_NUMBER); })
        .then([&] { return properties->GetValues(wpd::WPD_DEVICE_OBJECT_ID, keys.get(), values.put()); });
    return chain.ok() ? wpd::readStringValue(values.get(), wpd::WPD_DEVICE_SERIAL_NUMBER) : std::string();
}

// Protocol 2: a camera whose id holds no serial number is known by the one its device object
// gives, from its first session on.
void learnSerial(camera::Camera& camera) {
    if (!camera.bodySerial.empty() || events::outputOptions().protocol != 2) return;
    camera.bodySerial = readDeviceSerial(camera.device.get());
    if (!camera.bodySerial.empty()) events::rememberSerial(camera.id, camera.bodySerial, camera.serial);
}

}  // namespace

wpd::ComPtr<IPortableDeviceValues> makeClientInfo() {
    wpd::ComPtr<IPortableDeviceValues> info;
    if (FAILED(CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                                wpd::IID_IPortableDeviceValues, info.putVoid()))) {
        return {};
    }
    info->SetStringValue(wpd::WPD_CLIENT_NAME, kClientName);
    info->SetUnsignedIntegerValue(wpd::WPD_CLIENT_MAJOR_VERSION, 1);
    info->SetUnsignedIntegerValue(wpd::WPD_CLIENT_MINOR_VERSION, 0);
    info->SetUnsignedIntegerValue(wpd::WPD_CLIENT_REVISION, 0);
    info->SetUnsignedIntegerValue(wpd::WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE, SECURITY_IMPERSONATION);
    return info;
}

HRESULT openSession(camera::Camera& camera) {
    if (camera.device) return S_OK;
    const std::wstring deviceId = wpd::toWide(camera.id);
    if (deviceId.empty()) return E_INVALIDARG;

    HRESULT hr = S_OK;
    {
        wpd::ComPtr<IPortableDeviceValues> clientInfo = makeClientInfo();
        hr = CoCreateInstance(wpd::CLSID_PortableDeviceFTM, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDevice,
                              camera.device.putVoid());
        if (SUCCEEDED(hr)) hr = camera.device->Open(deviceId.c_str(), clientInfo.get());
    }
    if (SUCCEEDED(hr) && !camera.driver->setUp(camera)) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        // Protocol 2 turns new objects into pictures, at once: each asks the worker for a
        // poll. Protocol 1 resolves objects named by their persistent id in the next cycle's
        // poll, in its turn. The camera's PTP events (a setting changed on the camera) are
        // protocol 2's.
        const bool protocol2 = events::outputOptions().protocol == 2;
        camera.addedObjects = std::make_shared<camera::AddedObjects>(
            protocol2 && camera.worker ? camera.worker->pollRequester() : std::function<void()>{});
        if (protocol2) {
            camera.deviceEvents = std::make_shared<camera::DeviceEvents>(camera.worker ? camera.worker->pollRequester()
                                                                                       : std::function<void()>{});
        }
        camera.eventSink = EventCallback::create(camera.id, camera.addedObjects, camera.deviceEvents);
        hr = camera.device->Advise(0, camera.eventSink.get(), nullptr, camera.eventCookie.put());
    }
    if (FAILED(hr)) {
        closeSession(camera);
    } else {
        camera.sessionOpen = true;
        learnSerial(camera);
    }
    return hr;
}

void closeSession(camera::Camera& camera) {
    if (camera.device && camera.eventCookie.get() != nullptr) camera.device->Unadvise(camera.eventCookie.get());
    // What the set-up did is undone on a session that was set up, unless the camera is gone.
    if (camera.device && camera.sessionOpen && !camera.departed && camera.driver) camera.driver->tearDown(camera);
    camera.eventCookie.reset();
    camera.eventSink.reset();
    camera.addedObjects.reset();
    camera.deviceEvents.reset();
    if (camera.driver) camera.driver->sessionClosed();
    if (camera.device) {
        camera.device->Close();
        camera.device.reset();
    }
    camera.sessionOpen = false;
}

void closeEverySession(camera::CameraList& cameras, bool announce, const std::function<void(camera::Camera&)>& first) {
    auto closeOne = [announce, &first](camera::Camera& camera) {
        if (first) first(camera);
        const bool wasOpen = camera.sessionOpen;
        closeSession(camera);
        if (announce && wasOpen) events::emitEvent(events::lines::sessionClosed(camera.id));
    };
    for (camera::Camera& camera : cameras) {
        if (camera.worker) {
            camera.worker->close([&closeOne, c = &camera] { closeOne(*c); });
        } else {
            closeOne(camera);
        }
    }
    // Every thread has ended before any worker is let go of: a job still running (a live view
    // fetch) reads its camera's worker to post the next one.
    for (camera::Camera& camera : cameras) {
        if (camera.worker) camera.worker->join();
    }
    for (camera::Camera& camera : cameras) camera.worker.reset();
    cameras.joinDeparted();
}

void connectCamera(camera::Camera& camera) {
    camera.wantConnected = true;
    const HRESULT hr = openSession(camera);
    events::emitEvent(FAILED(hr) ? events::lines::sessionError(camera.id, hr)
                                 : events::lines::sessionOpened(camera.id));
}

void disconnectCamera(camera::Camera& camera) {
    camera.wantConnected = false;
    camera.setTethering({});
    closeSession(camera);
    events::emitEvent(events::lines::sessionClosed(camera.id));
}

}  // namespace session
