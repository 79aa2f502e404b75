#include "discovery/monitor.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>
#include <utility>

#include "discovery/refresh.h"
#include "discovery/poll.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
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

// The pause between cycles, cut short when the bridge is asked to stop.
void pause(const std::atomic<bool>& stopRequested) {
    constexpr auto kSlice = std::chrono::milliseconds(20);
    const auto end = std::chrono::steady_clock::now() + kCyclePause;
    for (auto now = std::chrono::steady_clock::now(); now < end && !stopRequested.load();
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
    }
}

std::vector<std::shared_ptr<camera::Camera>> snapshot(const camera::CameraList& cameras) {
    std::lock_guard lock(camera::listMutex());
    return cameras.snapshot();
}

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

    const bool protocol1 = events::outputOptions().protocol != 2;
    while (!stopRequested.load()) {
        if (protocol1) {
            // One thing at a time: the cycle, its polls in the list's order, each waited for.
            std::lock_guard turn(camera::protocolTurnMutex());
            refreshDevices(manager.get(), cameras);
            for (const std::shared_ptr<camera::Camera>& camera : snapshot(cameras)) {
                if (stopRequested.load()) break;
                if (camera->sessionOpen) camera::runOnCamera(*camera, [c = camera.get()] { pollCamera(*c); });
            }
        } else {
            // Each camera polls on its own worker; one still busy with the last is not asked again.
            refreshDevices(manager.get(), cameras);
            for (const std::shared_ptr<camera::Camera>& camera : snapshot(cameras)) {
                if (camera->sessionOpen && camera->worker) camera->worker->requestPoll();
            }
        }
        firstCycle();
        pause(stopRequested);
    }
    manager.reset();
    CoUninitialize();
}

}  // namespace discovery
