#include "session/session.h"

#include "control/vendor_setup.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/text.h"
#include "session/event_sink.h"

namespace session {
namespace {

constexpr const wchar_t* kClientName = L"Brindle WPD bridge";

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

HRESULT openSession(discovery::CameraRecord& record) {
    if (record.device) return S_OK;
    const std::wstring deviceId = events::toWide(record.id);
    if (deviceId.empty()) return E_INVALIDARG;

    HRESULT hr = S_OK;
    {
        wpd::ComPtr<IPortableDeviceValues> clientInfo = makeClientInfo();
        hr = CoCreateInstance(wpd::CLSID_PortableDeviceFTM, nullptr, CLSCTX_INPROC_SERVER, wpd::IID_IPortableDevice,
                              record.device.putVoid());
        if (SUCCEEDED(hr)) hr = record.device->Open(deviceId.c_str(), clientInfo.get());
    }
    if (SUCCEEDED(hr) && record.isCanon && !control::setupCanonSession(record.device.get(), record.id)) hr = E_FAIL;
    if (SUCCEEDED(hr) && record.isSony && !control::setupSonySession(record.device.get(), record.id)) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        record.eventSink = EventCallback::create(record.id);
        hr = record.device->Advise(0, record.eventSink.get(), nullptr, record.eventCookie.put());
    }
    if (FAILED(hr)) closeSession(record);
    return hr;
}

void closeSession(discovery::CameraRecord& record) {
    if (record.device && record.eventCookie.get() != nullptr) record.device->Unadvise(record.eventCookie.get());
    record.eventCookie.reset();
    record.eventSink.reset();
    record.lastPropData.clear();
    if (record.device) {
        record.device->Close();
        record.device.reset();
    }
}

void connectCamera(discovery::CameraRecord& record) {
    record.wantConnected = true;
    const HRESULT hr = openSession(record);
    events::emitEvent(FAILED(hr) ? events::lines::sessionError(record.id, hr)
                                 : events::lines::sessionOpened(record.id));
}

void disconnectCamera(discovery::CameraRecord& record) {
    record.wantConnected = false;
    closeSession(record);
    events::emitEvent(events::lines::sessionClosed(record.id));
}

}  // namespace session
