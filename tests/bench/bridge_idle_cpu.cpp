// CPU time of `brindle --interactive` with the three default cameras connected and nothing
// else to do: the monitor refreshes the device list and polls the Canon and the Sony every
// cycle. The run is started, the cameras connected, the bridge left idle, then shut down;
// user and system time come from wait4 on the child. The idle window alone is also read
// from the child's CPU-time clock, so start-up and connection are left out of that figure.
//
//   bridge_idle_cpu [idle seconds]     (default 10)
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_pipe.h"

namespace {

using bench::ChildPipe;
using bench::Clock;
using bench::cpuSeconds;

void connect(ChildPipe& bridge, const std::string& id) {
    bridge.writeLine(R"({"command":"connect","camera_id":)" + id + "}");
    if (!bridge.readUntil(R"({"event":"session_opened","camera_id":)" + id + "}"))
        throw std::runtime_error("connect failed");
}

}  // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    try {
        ChildPipe bridge({BRINDLE_BINARY, "--interactive"});
        std::vector<std::string> ids;
        for (int i = 0; i < 3; ++i) {
            const auto line = bridge.readUntil("\"camera_attached\"");
            if (!line) throw std::runtime_error("the default cameras were not announced");
            ids.push_back(bench::rawMember(*line, "camera_id"));
        }
        for (const std::string& id : ids) connect(bridge, id);

        const std::optional<double> idleStartCpu = cpuSeconds(bridge.pid());
        const auto idleStart = Clock::now();
        bridge.drainFor(std::chrono::seconds(idleSeconds));
        const std::optional<double> idleEndCpu = cpuSeconds(bridge.pid());
        const std::chrono::duration<double> idleWall = Clock::now() - idleStart;

        bridge.writeLine(R"({"command":"shutdown"})");
        const ChildPipe::Exit exit = bridge.wait();
        const double user = bench::seconds(exit.usage.ru_utime);
        const double sys = bench::seconds(exit.usage.ru_stime);
        const double wall = std::chrono::duration<double>(exit.wall).count();

        std::printf(
            "bridge_idle_cpu: brindle --interactive, Canon + Sony + Nikon connected, idle %d s, then shutdown\n",
            idleSeconds);
        std::printf(
            "  whole run (wait4):   user %.3f s, sys %.3f s, user+sys %.3f s over %.2f s wall = %.2f %% of one core\n",
            user, sys, user + sys, wall, 100.0 * (user + sys) / wall);
        if (idleStartCpu && idleEndCpu) {
            const double idle = *idleEndCpu - *idleStartCpu;
            std::printf("  idle window only:    user+sys %.3f s over %.2f s wall = %.2f %% of one core\n", idle,
                        idleWall.count(), 100.0 * idle / idleWall.count());
        }
        std::printf("  max resident set size %ld KiB; exit status %d\n", exit.usage.ru_maxrss, exit.status);
        return exit.status == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bridge_idle_cpu: %s\n", e.what());
        return 1;
    }
}
