#include "app/bridge.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/command_loop.h"
#include "app/version.h"
#include "camera/camera_list.h"
#include "discovery/monitor.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "pictures/pictures.h"
#include "session/session.h"

namespace app {
namespace {

// Starts the monitor thread. Without it no camera is ever found, so the host is told with
// the same line as when the monitor cannot create the device manager; the run then goes on
// as it does in that case.
std::thread startMonitor(camera::CameraList& cameras, std::atomic<bool>& stopRequested,
                         std::function<void()> firstCycleDone) {
    try {
        return std::thread(discovery::monitorLoop, std::ref(cameras), std::ref(stopRequested),
                           std::move(firstCycleDone));
    } catch (const std::system_error&) {
        events::emitEvent(events::lines::fatal(E_OUTOFMEMORY));
        return {};
    }
}

// Protocol 2 tells the host the bridge is ready, with the cameras known so far (their
// camera_attached lines came before).
void announceReady(const camera::CameraList& cameras) {
    std::lock_guard lock(camera::listMutex());
    events::emitEvent(events::lines::ready(version(), 2, platformName(), cameras.size()));
}

}  // namespace

int runBridge(const Options& options, std::istream& in) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    events::setOutputOptions({options.protocol, std::chrono::milliseconds(options.progressMs)});
    {
        camera::CameraList cameras;
        if (options.protocol == 2) pictures::start(cameras);
        std::atomic<bool> stopRequested{false};
        // Nothing is read, and no second counted, before the first cycle has announced the
        // cameras plugged in (or the fatal line has been written): a command written at once
        // finds them. A monitor that could not start has already said so.
        std::promise<void> firstCycle;
        std::thread monitorThread =
            startMonitor(cameras, stopRequested, [&firstCycle] { firstCycle.set_value(); });
        if (monitorThread.joinable()) firstCycle.get_future().wait();
        if (options.protocol == 2) announceReady(cameras);

        if (options.interactive) {
            commandLoop(cameras, in);
        } else {
            for (std::int32_t i = 0; i < options.seconds; ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
        }

        // Captures still waiting end, and downloads under way finish, while the monitor runs.
        pictures::stop();
        stopRequested.exchange(true);
        if (monitorThread.joinable()) monitorThread.join();
        // The monitor has ended: this thread alone touches the list now.
        for (camera::Camera& camera : cameras) session::closeSession(camera);
        CoUninitialize();
    }
    return 0;
}

}  // namespace app
