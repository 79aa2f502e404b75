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
#include "app/stop_request.h"
#include "app/version.h"
#include "camera/camera_list.h"
#include "discovery/monitor.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "liveview/live_view.h"
#include "pictures/pictures.h"
#include "session/session.h"

namespace app {
namespace {

// How long the end of a run waits for the host to take the lines still queued.
constexpr auto kLastLinesWait = std::chrono::seconds(2);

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
    std::size_t known = 0;
    {
        std::lock_guard lock(camera::listMutex());
        known = cameras.size();
    }
    events::emitEvent(events::lines::ready(version(), 2, platformName(), known));
}

}  // namespace

int runBridge(const Options& options, std::istream& in) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    events::setOutputOptions(
        {options.protocol, std::chrono::milliseconds(options.progressMs), options.protocol != 2 || options.makerLines});
    // Past the output's bound a line waits for room, unless the run is ending.
    events::setOutputGiveUp([] { return stopRequested(); });
    {
        camera::CameraList cameras;
        if (options.protocol == 2) {
            pictures::start();
            liveview::start();
        }
        std::atomic<bool> stopRequested{false};
        // Nothing is read, and no second counted, before the first cycle has announced the
        // cameras plugged in (or the fatal line has been written): a command written at once
        // finds them. A monitor that could not start has already said so.
        std::promise<void> firstCycle;
        std::thread monitorThread = startMonitor(cameras, stopRequested, [&firstCycle] { firstCycle.set_value(); });
        if (monitorThread.joinable()) firstCycle.get_future().wait();
        if (options.protocol == 2) announceReady(cameras);

        // A stop request (a signal, the console's Ctrl-C or closing) ends either mode as the
        // end of input does: the input then ends at once.
        std::shared_ptr<CommandCompletion> shutdownDone;
        if (options.interactive) {
            shutdownDone = commandLoop(cameras, in);
        } else {
            for (std::int32_t i = 0; i < options.seconds && !waitForStop(std::chrono::seconds(1)); ++i) {
            }
        }

        // Captures still waiting end; then the monitor, so that nothing more is handed to the
        // cameras; then each camera finishes what it was given and closes its session. Ended
        // by a stop request, protocol 2 tells the host of each session it closes. No line
        // waits for room in the output any more: the run ends whether the host reads or not.
        events::setOutputGiveUp([] { return true; });
        pictures::stop();
        stopRequested.exchange(true);
        if (monitorThread.joinable()) monitorThread.join();
        session::closeEverySession(cameras, app::stopRequested() && options.protocol == 2,
                                   [](camera::Camera& c) { liveview::end(c, "shutdown"); });
        liveview::stop();
        shutdownDone.reset();  // the shutdown command's command_done, last
        CoUninitialize();
    }
    // What the host has not read yet gets a last chance; a host that stopped reading for good
    // loses it, and the process ends.
    events::drainOutput(kLastLinesWait);
    events::setOutputGiveUp({});
    runEnded();
    return 0;
}

}  // namespace app
