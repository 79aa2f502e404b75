#include "events/event_writer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "events/camera_serials.h"
#include "events/json.h"
#include "events/output_options.h"
#include "events/output_queue.h"
#include "events/request_scope.h"
#include "events/standard_output.h"

namespace events {
namespace {

// Where the output queue's thread writes: the sink of the tests, or standard output. Shared
// with that thread, which may outlive the process's statics in a write that never returns.
struct Destination {
    std::mutex mutex;
    LineSink sink;

    void write(std::string_view line) {
        std::lock_guard lock(mutex);
        if (sink) {
            sink(line);
        } else {
            writeStandardOutput(line);
        }
    }
};

struct Output {
    std::shared_ptr<Destination> destination = std::make_shared<Destination>();
    OutputQueue queue{[to = destination](std::string_view line) { to->write(line); }, kOutputBound};
};

Output& output() {
    static Output instance;
    return instance;
}

// The event name at the start of a body.
std::string_view eventName(std::string_view body) {
    constexpr std::string_view kStart = R"("event":")";
    if (!body.starts_with(kStart)) return {};
    body.remove_prefix(kStart.size());
    return body.substr(0, body.find('"'));
}

// The lines of the camera makers' own protocols, which protocol 2 tells in its own lines
// (picture_added, setting_changed, shutter_released …), left out on the host's request. A
// message of level error stays: it is the one line with the codes of a failed session step.
bool isMakerLine(std::string_view body) {
    const std::string_view event = eventName(body);
    if (event == "message") return body.ends_with(R"(,"level":"info")");
    return event == "canon_event_data" || event == "sony_prop_data" || event == "wpd_event" || event == "object_added";
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// `{`, the body, protocol 2's serial and time, the request's id, `}` and a line feed.
std::string wholeLine(std::string_view body, bool protocol2) {
    const std::string* id = RequestScope::currentId();
    std::optional<std::string> serial;
    // A line with a serial member of its own (camera_info) keeps that one.
    if (protocol2 && body.find(R"("serial":)") == std::string_view::npos) serial = serialLiteralFor(body);
    std::string line;
    line.reserve(body.size() + 64 + (id ? id->size() : 0) + (serial ? serial->size() : 0));
    line += '{';
    line += body;
    if (serial) {
        line += R"(,"serial":)";
        line += *serial;
    }
    if (protocol2) {
        line += R"(,"time":)";
        line += std::to_string(nowMs());
    }
    if (id) {
        line += R"(,"id":)";
        line += *id;
    }
    line += "}\n";
    return line;
}

}  // namespace

void emitEvent(std::string_view body) {
    const OutputOptions& options = outputOptions();
    const bool protocol2 = options.protocol == 2;
    if (protocol2 && !options.makerLines && isMakerLine(body)) return;
    std::string line = wholeLine(body, protocol2);
    if (protocol2) {
        output().queue.push(std::move(line));
    } else {
        output().queue.pushAndWait(std::move(line));
    }
}

void emitFrame(std::uint64_t stream, std::string_view body) { output().queue.pushFrame(stream, wholeLine(body, true)); }

std::uint64_t retireFrames(std::uint64_t stream) { return output().queue.retire(stream); }

bool drainOutput(std::chrono::milliseconds timeout) { return output().queue.drain(timeout); }

void drainOutput() { output().queue.drain(); }

void setOutputGiveUp(std::function<bool()> giveUp) { output().queue.setGiveUp(std::move(giveUp)); }

LineSink setLineSink(LineSink sink) {
    output().queue.drain();
    Destination& to = *output().destination;
    std::lock_guard lock(to.mutex);
    return std::exchange(to.sink, std::move(sink));
}

}  // namespace events
