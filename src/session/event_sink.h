// The COM object each open session registers with its device: WPD events become lines
// for the host. It knows only the camera id it was made with and never touches the list of
// cameras or the device, so it can run on WPD's threads at any time and stays light.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "camera/added_objects.h"
#include "camera/device_events.h"

#include "wpd/com_ptr.h"
#include "wpd/platform.h"

namespace session {

class EventCallback final : public IPortableDeviceEventCallback {
public:
    // A new sink with one reference, owned by the caller. Objects WPD says were added also
    // go into `added` when there is one (protocol 2); those named only by their persistent
    // unique id go there alone (in both protocols), their object_added line left to the
    // worker that resolves them. The PTP events WPD hands on as MTP vendor extended events go
    // into `ptpEvents` when there is one.
    static wpd::ComPtr<IPortableDeviceEventCallback> create(std::string cameraId,
                                                            std::shared_ptr<camera::AddedObjects> added = {},
                                                            std::shared_ptr<camera::DeviceEvents> ptpEvents = {});

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE OnEvent(IPortableDeviceValues* pEventParameters) override;

private:
    EventCallback(std::string cameraId, std::shared_ptr<camera::AddedObjects> added,
                  std::shared_ptr<camera::DeviceEvents> ptpEvents)
        : cameraId_(std::move(cameraId)), added_(std::move(added)), ptpEvents_(std::move(ptpEvents)) {}
    ~EventCallback() = default;

    std::atomic<ULONG> refs_{1};
    const std::string cameraId_;
    const std::shared_ptr<camera::AddedObjects> added_;
    const std::shared_ptr<camera::DeviceEvents> ptpEvents_;
};

}  // namespace session
