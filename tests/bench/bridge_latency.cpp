// Command-to-reply latency of the bridge as a host sees it: a `trigger` line written to the
// bridge's standard input until its "Standard PTP shutter released" line is read from its
// standard output, on the virtual Nikon with the monitor thread running, beside the round
// trip of the same line through a bare pipe (a `cat` child echoing it).
//
//   bridge_latency [commands]     (default 1000 per figure)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/child_pipe.h"

namespace {

using bench::ChildPipe;
using bench::Clock;

// Round trips made and thrown away before the samples count: with the default 1000, each row sends
// 1020 lines.
constexpr int kWarmUp = 20;

struct Cameras {
    std::string canon, sony, nikon;  // camera_id values as JSON literals
};

// Sorts the three announcements by the vendor id inside each camera_id, so their order doesn't
// matter. It must run before any other read, since readUntil drops the lines it passes over.
Cameras announcedCameras(ChildPipe& bridge) {
    Cameras cameras;
    for (int i = 0; i < 3; ++i) {
        const auto line = bridge.readUntil("\"camera_attached\"");
        if (!line) throw std::runtime_error("the default cameras were not announced");
        const std::string id = bench::rawMember(*line, "camera_id");
        if (id.find("vid_04a9") != std::string::npos) cameras.canon = id;
        if (id.find("vid_054c") != std::string::npos) cameras.sony = id;
        if (id.find("vid_04b0") != std::string::npos) cameras.nikon = id;
    }
    return cameras;
}

// Pastes idLiteral in unescaped, so it must already be a quoted JSON literal, as rawMember returns
// it.
std::string command(const char* name, const std::string& idLiteral) {
    return std::string(R"({"command":")") + name + R"(","camera_id":)" + idLiteral + "}";
}

void connect(ChildPipe& bridge, const std::string& id) {
    bridge.writeLine(command("connect", id));
    // Compared as plain text, so the id must appear here with the same quotes and escapes the
    // bridge writes.
    const std::string opened = R"({"event":"session_opened","camera_id":)" + id + "}";
    if (!bridge.readUntil(opened)) throw std::runtime_error("connect failed");
}

// Keeps one command in flight: the next line is written only once the reply to the last has been
// read, so queueing never enters the figures. Throws if the child's output ends or no reply comes
// within readUntil's default 10 s.
std::vector<double> timeRoundTrips(ChildPipe& child, const std::string& line, const std::string& reply, int count) {
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(count));
    // Indexes -20 to -1 are the warm-up; samples are kept from 0 on.
    for (int i = -kWarmUp; i < count; ++i) {
        const auto start = Clock::now();
        child.writeLine(line);
        if (!child.readUntil(reply)) throw std::runtime_error("no reply to " + line);
        const std::chrono::duration<double, std::micro> took = Clock::now() - start;
        if (i >= 0) micros.push_back(took.count());
    }
    return micros;
}

void print(const char* label, const bench::Summary& s) {
    // The column widths repeat those of the heading printed in main; change both together.
    std::printf("  %-44s %9.1f %9.1f %9.1f %9.1f %9.1f %7zu\n", label, s.median, s.p99, s.mean, s.min, s.max, s.count);
}

// Starts a new bridge for each row, so no state carries over between them. The Nikon is triggered
// either way; connectAll only adds the other two sessions beside it.
std::vector<double> triggerLatency(int count, bool connectAll) {
    ChildPipe bridge({BRINDLE_BINARY, "--interactive"});
    const Cameras cameras = announcedCameras(bridge);
    if (connectAll) {
        connect(bridge, cameras.canon);
        connect(bridge, cameras.sony);
    }
    connect(bridge, cameras.nikon);
    auto micros = timeRoundTrips(bridge, command("trigger", cameras.nikon), "Standard PTP shutter released", count);
    bridge.writeLine(R"({"command":"shutdown"})");
    // Drains the remaining output before reaping, so shutdown must have been sent first.
    const ChildPipe::Exit exit = bridge.wait();
    if (exit.status != 0) std::printf("  (bridge exited with status %d)\n", exit.status);
    return micros;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that isn't a number, which becomes one command, so no summary is
    // empty.
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    try {
        std::printf("bridge_latency: command written -> reply line read, %d commands per row (after %d warm-up)\n",
                    count, kWarmUp);
        std::printf("  %-44s %9s %9s %9s %9s %9s %7s\n", "microseconds", "median", "p99", "mean", "min", "max", "n");

        std::vector<double> pipe;
        {
            ChildPipe cat({"/bin/cat"});
            // The doubled backslashes are JSON escapes kept by the raw string. As cat returns the
            // line unchanged, it serves as its own expected reply.
            const std::string line = command("trigger", R"("\\\\?\\usb#vid_04b0&pid_0443#nk0000000001")");
            pipe = timeRoundTrips(cat, line, line, count);
        }
        print("bare pipe round trip (cat echoes the line)", bench::summarize(pipe));
        print("trigger, Nikon connected", bench::summarize(triggerLatency(count, false)));
        print("trigger, Nikon + Canon + Sony connected", bench::summarize(triggerLatency(count, true)));
        std::printf(
            "  (reply: the Nikon's \"Standard PTP shutter released\"; monitor cycle: refresh, polls, 400 ms pause)\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bridge_latency: %s\n", e.what());
        return 1;
    }
    return 0;
}
