#include "events/event_writer.h"

#include <cstdio>
#include <string>
#include <utility>

namespace events {
namespace {

// Touched only with outputMutex held.
LineSink& currentSink() {
    static LineSink sink;
    return sink;
}

void writeToStdout(std::string_view body) {
    // Three writes into stdout's buffer, one flush: the line leaves in one piece.
    std::fwrite("{", 1, 1, stdout);
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fwrite("}\n", 1, 2, stdout);
    std::fflush(stdout);
}

}  // namespace

std::mutex& outputMutex() {
    static std::mutex mutex;
    return mutex;
}

void emitEvent(std::string_view body) {
    const std::lock_guard lock(outputMutex());
    if (const LineSink& sink = currentSink()) {
        std::string line;
        line.reserve(body.size() + 3);
        line += '{';
        line += body;
        line += "}\n";
        sink(line);
    } else {
        writeToStdout(body);
    }
}

LineSink setLineSink(LineSink sink) {
    const std::lock_guard lock(outputMutex());
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace events
