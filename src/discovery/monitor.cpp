#include "discovery/monitor.h"

#include <mutex>
#include <thread>
#include <utility>

#include "discovery/refresh.h"
#include "discovery/poll.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "pictures/pictures.h"
#include "wpd/com_ptr.h"

namespace discovery {
namespace {

// Calls the function the first time it is asked to, or at the end of its scope.
class CallOnce {
public:
    explicit CallOnce(std::function<void()> f) : f_(std::move(f)) {}
    ~CallOnce() { (*this)(); }
    CallOnce(const CallOnce&) = delete;
    CallOnce& operator=(const CallOnce&) = delete;
    void operator()() {
        if (f_) std::exchange(f_, nullptr)();
    }

private:
    std::function<void()> f_;
};

}  // namespace

void monitorLoop(camera::CameraList& cameras, std::atomic<bool>& stopRequested, std::function<void()> firstCycleDone) {
    CallOnce firstCycle(std::move(firstCycleDone));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    wpd::ComPtr<IPortableDeviceManager> manager;
    const HRESULT hr = CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                                        wpd::IID_IPortableDeviceManager, manager.putVoid());
    if (FAILED(hr)) {
        events::emitEvent(events::lines::fatal(hr));
        firstCycle();
        CoUninitialize();
        return;
    }

    while (!stopRequested.load()) {
        {
            std::lock_guard lock(camera::listMutex());
            refreshDevices(manager.get(), cameras);
            for (camera::Camera& camera : cameras) {
                if (stopRequested.load()) break;
                if (camera.device) pollCamera(camera);
            }
            pictures::endWaitsWithoutSession(cameras);
        }
        firstCycle();
        std::this_thread::sleep_for(kCyclePause);
    }
    manager.reset();
    CoUninitialize();
}

}  // namespace discovery
