// How the bridge scales with the number of cameras: the real binary run on world files of
// 1, 8 and 32 connected cameras (Canon, Sony and Nikon in turn) among 500 device nodes,
// with for each: the monitor cycle's period, the idle CPU time, and the trigger's reply
// latency (median, p99) beside a line's round trip through a bare pipe, taken in turns with
// commands spaced as a host sends them.
//
// The cycle is timed from outside through --world-control: a spare generic camera is
// unplugged; right after its camera_detached line (the end of one refresh) it is plugged
// back, and its camera_attached line comes from the next refresh. The time between the two
// lines is one cycle: the polls of the connected Canon and Sony cameras, the 400 ms pause,
// the problem scan and the device list.
//
//   world_scale [idle seconds] [triggers]      (default 10 and 1000)
//
// On a machine shared with other work, the latency's tail is the scheduler's (the pipe's
// p99 shows how much); a real-time priority (chrt -f 10 world_scale) shows more of the
// bridge's own.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_pipe.h"

namespace {

namespace fs = std::filesystem;
using bench::ChildPipe;
using bench::Clock;

constexpr int kNodes = 500;
constexpr int kMachineNodes = 4;  // the platform's own: a PCI bridge, a root hub, a mouse
constexpr int kCycleSamples = 8;
constexpr int kWarmUp = 20;
const char* const kProbe = R"({"maker":"generic","serial":"PROBE"})";

std::optional<double> cpuSeconds(int pid) {
    clockid_t clock;
    timespec ts;
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return std::nullopt;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Device nodes a PC has besides cameras: PCI functions, USB hubs and devices, HID, ACPI and
// software devices, and a few of a camera maker's other products (a printer, a scanner),
// which the problem scan has to query.
std::string fillerNode(int i) {
    char id[128];
    switch (i % 6) {
        case 0:
            std::snprintf(id, sizeof id, R"(PCI\\VEN_8086&DEV_%04X&SUBSYS_86941043&REV_10\\3&11583659&0&%02X)",
                          0xA300 + i, i % 256);
            break;
        case 1:
            std::snprintf(id, sizeof id, R"(USB\\VID_%04X&PID_%04X\\5&2F1E6B3C&0&%d)", 0x1000 + i, 0x2000 + i, i);
            break;
        case 2: std::snprintf(id, sizeof id, R"(HID\\VID_046D&PID_C52B&MI_%02X\\7&3A1D2C4B&0&%04d)", i % 4, i); break;
        case 3: std::snprintf(id, sizeof id, R"(ACPI\\PNP0C0A\\%d)", i); break;
        case 4:
            std::snprintf(id, sizeof id, R"(SWD\\MMDEVAPI\\{0.0.0.00000000}.{%08x-0000-4000-8000-000000000000})", i);
            break;
        default:
            if (i % 60 == 5) {
                std::snprintf(id, sizeof id, R"(USB\\VID_04A9&PID_%04X\\PRINTER%04d)", 0x1800 + i, i);
            } else {
                std::snprintf(id, sizeof id, R"(ROOT\\SYSTEM\\%04d)", i);
            }
    }
    return id;
}

// N cameras (Canon, Sony, Nikon in turn), the probe, and device nodes up to 500 in all.
std::string worldText(int cameras) {
    static const char* const makers[] = {"canon", "sony", "nikon"};
    static const char* const prefixes[] = {"CA", "SY", "NK"};
    std::string text = "{\"cameras\":[\n";
    for (int i = 0; i < cameras; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "%s%04d", prefixes[i % 3], i + 1);
        text += std::string("  {\"maker\":\"") + makers[i % 3] + "\",\"serial\":\"" + serial + "\"},\n";
    }
    text += std::string("  ") + kProbe + "\n],\n\"nodes\":[\n";
    const int fillers = kNodes - kMachineNodes - cameras - 1;
    for (int i = 0; i < fillers; ++i) {
        text += "  {\"instance_id\":\"" + fillerNode(i) + "\"}" + (i + 1 < fillers ? ",\n" : "\n");
    }
    return text + "]}\n";
}

std::string command(const char* name, const std::string& idLiteral) {
    return std::string(R"({"command":")") + name + R"(","camera_id":)" + idLiteral + "}";
}

struct Figures {
    int cameras = 0;
    bench::Summary cycleMs;
    double idleCpuPercent = 0;
    bench::Summary trigger;
    bench::Summary pipe;
};

// A command's round trip: written, then its reply line read.
double roundTrip(ChildPipe& child, const std::string& line, const std::string& reply) {
    const auto start = Clock::now();
    child.writeLine(line);
    if (!child.readUntil(reply)) throw std::runtime_error("no reply to " + line);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The trigger and a bare pipe's round trip, taken in turns so that both meet the same
// machine. Commands come as a host sends them, with pauses between (0 to 10 ms, the same
// sequence on every run), so that they meet the monitor in every phase of its cycle and do
// not pile up pictures faster than a camera takes them.
void timeInTurns(ChildPipe& bridge, const std::string& trigger, const std::string& reply, int count,
                 std::vector<double>& triggerMicros, std::vector<double>& pipeMicros) {
    ChildPipe cat({"/bin/cat"});
    std::uint32_t random = 12345;
    auto pause = [&] {
        random = random * 1664525u + 1013904223u;
        std::this_thread::sleep_for(std::chrono::microseconds((random >> 8 & 0x3FFF) * 10000 / 0x4000));
    };
    for (int i = -kWarmUp; i < count; ++i) {
        pause();
        const double pipe = roundTrip(cat, trigger, trigger);
        pause();
        const double took = roundTrip(bridge, trigger, reply);
        if (i >= 0) {
            pipeMicros.push_back(pipe);
            triggerMicros.push_back(took);
        }
    }
}

class Control {
public:
    explicit Control(const fs::path& fifo) : fd_(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("cannot open the control pipe");
    }
    ~Control() { ::close(fd_); }
    void send(const std::string& line) {
        const std::string bytes = line + "\n";
        if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("control pipe write");
    }

private:
    int fd_;
};

Figures measure(int cameras, const fs::path& dir, int idleSeconds, int triggers) {
    const fs::path worldFile = dir / ("world-" + std::to_string(cameras) + ".json");
    std::ofstream(worldFile) << worldText(cameras);
    const fs::path fifo = dir / ("control-" + std::to_string(cameras));
    fs::remove(fifo);
    if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");

    Figures figures;
    figures.cameras = cameras;
    ChildPipe bridge(
        {BRINDLE_BINARY, "--interactive", "--world", worldFile.string(), "--world-control", fifo.string()});
    std::vector<std::string> ids;
    std::string probe;
    for (int i = 0; i <= cameras; ++i) {
        const auto line = bridge.readUntil("\"camera_attached\"");
        if (!line) throw std::runtime_error("the cameras were not announced");
        const std::string id = bench::rawMember(*line, "camera_id");
        if (id.find("#probe#") != std::string::npos) {
            probe = id;
        } else {
            ids.push_back(id);
        }
    }
    for (const std::string& id : ids) {
        bridge.writeLine(command("connect", id));
        if (!bridge.readUntil(R"({"event":"session_opened","camera_id":)" + id + "}", std::chrono::seconds(30)))
            throw std::runtime_error("connect failed");
    }
    Control control(fifo);

    // Cycles: the probe's camera_detached, then its camera_attached from the next refresh.
    std::vector<double> cycles;
    for (int i = 0; i < kCycleSamples; ++i) {
        control.send(R"({"unplug":"PROBE"})");
        if (!bridge.readUntil(R"({"event":"camera_detached","camera_id":)" + probe + "}"))
            throw std::runtime_error("no camera_detached for the probe");
        const auto detached = Clock::now();
        control.send(std::string(R"({"plug":)") + kProbe + "}");
        if (!bridge.readUntil(R"({"event":"camera_attached","camera_id":)" + probe))
            throw std::runtime_error("no camera_attached for the probe");
        cycles.push_back(std::chrono::duration<double, std::milli>(Clock::now() - detached).count());
    }
    figures.cycleMs = bench::summarize(cycles);
    // summarize() works in whatever unit it is given; these are milliseconds.

    const auto cpuBefore = cpuSeconds(bridge.pid());
    const auto idleStart = Clock::now();
    bridge.drainFor(std::chrono::seconds(idleSeconds));
    const auto cpuAfter = cpuSeconds(bridge.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
    if (cpuBefore && cpuAfter) figures.idleCpuPercent = 100.0 * (*cpuAfter - *cpuBefore) / wall;

    // The trigger of the first camera, a Canon, with every camera connected.
    std::vector<double> trigger;
    std::vector<double> pipe;
    timeInTurns(bridge, command("trigger", ids.front()), "Canon remote shutter released", triggers, trigger, pipe);
    figures.trigger = bench::summarize(trigger);
    figures.pipe = bench::summarize(pipe);

    bridge.writeLine(R"({"command":"shutdown"})");
    const ChildPipe::Exit exit = bridge.wait();
    if (exit.status != 0) std::printf("  (bridge with %d cameras exited with status %d)\n", cameras, exit.status);
    fs::remove(fifo);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int triggers = argc > 2 ? std::max(10, std::atoi(argv[2])) : 1000;
    const fs::path dir = fs::temp_directory_path() / ("brindle-world-scale-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int status = 0;
    try {
        std::printf(
            "world_scale: brindle --interactive --world (N connected cameras, Canon/Sony/Nikon in turn, %d device "
            "nodes)\n",
            kNodes);
        std::printf(
            "  cycle: refresh + polls + 400 ms pause (median of %d, max); idle CPU over %d s; trigger of a Canon "
            "and a bare pipe's round trip (cat echoes the line) in turns, %d each, 0-10 ms apart\n",
            kCycleSamples, idleSeconds, triggers);
        std::printf("  %7s %10s %10s %10s | %14s %9s | %11s %9s\n", "cameras", "cycle ms", "cycle max", "idle CPU %",
                    "trigger µs med", "p99", "pipe µs med", "p99");
        for (int cameras : {1, 8, 32}) {
            const Figures f = measure(cameras, dir, idleSeconds, triggers);
            std::printf("  %7d %10.1f %10.1f %10.3f | %14.1f %9.1f | %11.1f %9.1f\n", f.cameras, f.cycleMs.median,
                        f.cycleMs.max, f.idleCpuPercent, f.trigger.median, f.trigger.p99, f.pipe.median, f.pipe.p99);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "world_scale: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
