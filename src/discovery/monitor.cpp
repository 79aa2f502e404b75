#include "discovery/monitor.h"

#include <mutex>
#include <thread>

#include "discovery/refresh.h"
#include "discovery/vendor_poll.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "wpd/com_ptr.h"

namespace discovery {

void monitorLoop(CameraRegistry& registry, std::atomic<bool>& stopRequested) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    wpd::ComPtr<IPortableDeviceManager> manager;
    const HRESULT hr = CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                        wpd::IID_IPortableDeviceManager, manager.putVoid());
    if (FAILED(hr)) {
        events::emitEvent(events::lines::fatal(hr));
        CoUninitialize();
        return;
    }

    while (!stopRequested.load()) {
        {
            std::lock_guard lock(registryMutex());
            refreshDevices(manager.get(), registry);
            for (CameraRecord& record : registry) {
                if (stopRequested.load()) break;
                if (record.device) pollVendorEvents(record);
            }
        }
        std::this_thread::sleep_for(kCyclePause);
    }
    manager.reset();
    CoUninitialize();
}

}  // namespace discovery
