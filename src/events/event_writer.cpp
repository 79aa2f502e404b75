#include "events/event_writer.h"

#include <cstdio>
#include <string>
#include <utility>

#include "events/json.h"
#include "events/request_scope.h"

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
    // A line a protocol 2 command causes ends with the command's id.
    std::string withId;
    if (const std::string* id = RequestScope::currentId()) {
        withId.reserve(body.size() + id->size() + 8);
        withId += body;
        withId += R"(,"id":)";
        withId += *id;
        body = withId;
    }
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
