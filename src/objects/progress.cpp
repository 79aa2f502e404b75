/*
 * Limits progress lines to one per interval. The constructor fixes the interval, start() sets the
 * total and restarts the clock, and advance() writes a line only once next_ has been reached.
 */
#include "objects/progress.h"

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"

namespace objects {
namespace {

constexpr std::chrono::milliseconds kProtocol2Interval{250};

std::chrono::milliseconds intervalFor(const events::OutputOptions& options) {
    if (options.protocol == 2 && options.progressInterval.count() <= 0) return kProtocol2Interval;
    return options.progressInterval;
}

}  // namespace

RunningProgress::RunningProgress(std::string_view cameraId, std::string_view item)
    : interval_(intervalFor(events::outputOptions())) {
    if (!enabled()) return;
    cameraId_ = cameraId;
    item_ = item;
    next_ = std::chrono::steady_clock::now() + interval_;
}

void RunningProgress::start(std::uint64_t total) {
    // Stored before the early return, because advance() needs the total under the other protocol
    // too.
    total_ = total;
    if (!enabled() || events::outputOptions().protocol != 2) return;
    events::emitEvent(events::lines::downloadProgress(cameraId_, item_, 0, total_));
    next_ = std::chrono::steady_clock::now() + interval_;
}

void RunningProgress::advance(std::uint64_t done) {
    if (!enabled() || (total_ != 0 && done >= total_)) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    events::emitEvent(events::lines::downloadProgress(cameraId_, item_, done, total_));
    // Counted from now, not from the missed time, so a stall brings no burst: at 250 ms, a line at
    // 600 ms puts the next at 850 ms or later.
    next_ = now + interval_;
}

}  // namespace objects
