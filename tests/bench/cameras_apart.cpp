// How much one camera's work holds up another's: the real binary (protocol 2) on world files,
// driven through its pipes as a host drives it.
//
//   1. A Canon's trigger while a Nikon at 4 ms a call downloads a 300 MiB picture: from the
//      trigger's line to its shutter_released line.
//   2. A Canon's capture (line to command_done) beside a connected, idle Sony that answers
//      at once, and beside one that takes 150 ms a call.
//   3. Eight Nikons at 20 ms a call, triggered by eight lines in one write: the spread of
//      their shutter_released lines (first to last).
//   4. Capture to picture_saved on the default cameras (Canon, Sony, Nikon), from the
//      capture's line.
//
//   cameras_apart [rounds]          (default 10)
//
// BRINDLE_BENCH_BINARY names another bridge to measure (an earlier build, say), protocol 2
// alike; by default the one built beside this benchmark.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_pipe.h"

// GCC 12 at -O3 warns of an overlapping copy inside std::string's operator+ for
// "literal" + std::string (its bug 105651), a false alarm.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

namespace fs = std::filesystem;
using bench::bridgeBinary;
using bench::ChildPipe;
using bench::Clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A protocol 2 bridge on a world file (the default world without one), its cameras' ids by
// serial, in lower case as the ids carry it.
class Bridge {
public:
    Bridge(const fs::path& dir, const std::string& worldText, const std::string& name)
        : child_(arguments(dir, worldText, name)) {
        while (true) {
            const auto line = child_.readLine(30s);
            if (!line) throw std::runtime_error("the bridge did not get ready");
            if (line->find("\"event\":\"ready\"") != std::string::npos) break;
            if (line->find("\"event\":\"camera_attached\"") == std::string::npos) continue;
            const std::string id = bench::rawMember(*line, "camera_id");
            ids_[keyOf(id)] = id;
            order_.push_back(keyOf(id));
        }
    }
    ~Bridge() {
        try {
            child_.writeLine(R"({"command":"shutdown"})");
            child_.wait();
        } catch (const std::exception&) {
        }
    }

    const std::string& id(const std::string& key) const { return ids_.at(key); }
    const std::vector<std::string>& keys() const { return order_; }
    ChildPipe& pipe() { return child_; }

    void send(const std::string& rid, const std::string& command, const std::string& key,
              const std::string& extra = "") {
        child_.writeLine(line(rid, command, key, extra));
    }
    std::string line(const std::string& rid, const std::string& command, const std::string& key,
                     const std::string& extra = "") const {
        return R"({"id":")" + rid + R"(","command":")" + command + R"(","camera_id":)" + id(key) + extra + "}";
    }
    // Takes lines until one holds every text; returns it.
    std::string until(std::initializer_list<std::string> texts, std::chrono::milliseconds timeout = 60s) {
        const auto deadline = Clock::now() + timeout;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            const auto line = child_.readLine(std::max(left, 1ms));
            if (!line) throw std::runtime_error("no line with " + *texts.begin());
            bool all = true;
            for (const std::string& t : texts) all = all && line->find(t) != std::string::npos;
            if (all) return *line;
        }
    }
    void connect(const std::string& key) {
        send("c-" + key, "connect", key);
        until({"\"command_done\"", "\"id\":\"c-" + key + "\""});
    }

private:
    static std::vector<std::string> arguments(const fs::path& dir, const std::string& worldText,
                                              const std::string& name) {
        std::vector<std::string> args = {bridgeBinary(), "--interactive", "--protocol", "2"};
        if (!worldText.empty()) {
            const fs::path file = dir / (name + ".json");
            std::ofstream(file) << worldText;
            args.insert(args.end(), {"--world", file.string()});
            fs::remove(dir / (name + ".fifo"));
            if (mkfifo((dir / (name + ".fifo")).c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
            args.insert(args.end(), {"--world-control", (dir / (name + ".fifo")).string()});
        }
        return args;
    }
    // The serial: the third '#'-separated part of the device id.
    static std::string keyOf(const std::string& id) {
        const std::size_t first = id.find('#'), second = id.find('#', first + 1), third = id.find('#', second + 1);
        return third == std::string::npos ? id : id.substr(second + 1, third - second - 1);
    }

    ChildPipe child_;
    std::map<std::string, std::string> ids_;
    std::vector<std::string> order_;
};

class Control {
public:
    explicit Control(const fs::path& fifo) : out_(fifo) {}
    void send(const std::string& line) { out_ << line << std::endl; }

private:
    std::ofstream out_;
};

void print(const char* what, const bench::Summary& s, const char* unit = "ms") {
    std::printf("  %-58s median %8.1f %s  max %8.1f %s  (n=%zu)\n", what, s.median, unit, s.max, unit, s.count);
    std::fflush(stdout);
}

// 1.
void triggerDuringDownload(const fs::path& dir, int rounds) {
    Bridge b(dir, R"({"cameras":[{"maker":"canon","serial":"CA01"},
        {"maker":"nikon","serial":"NK01","call_delay_ms":4,"stream_optimal_transfer_size":262144}]})",
             "download");
    b.connect("ca01");
    b.connect("nk01");
    Control(dir / "download.fifo").send(R"({"add_object":{"serial":"NK01","bytes":314572800,"object_id":"oBIG"}})");
    // The control line takes effect on its own time: the object is there once it is described.
    for (int i = 0;; ++i) {
        const std::string rid = "d" + std::to_string(i);
        b.send(rid, "describe", "nk01", R"(,"item_id":"oBIG")");
        const std::string answer = b.until({"\"id\":\"" + rid + "\""});
        if (answer.find("\"object_info\"") != std::string::npos) break;
        std::this_thread::sleep_for(100ms);
    }
    b.send("dl", "download", "nk01",
           R"(,"item_id":"oBIG","path":)" + std::string("\"") + (dir / "big.jpg").string() + "\"");
    const auto started = Clock::now();
    b.until({"\"download_progress\"", "\"id\":\"dl\""});
    std::vector<double> latencies;
    bool finished = false;
    for (int i = 0; i < rounds && !finished; ++i) {
        std::this_thread::sleep_for(200ms);
        const std::string rid = "t" + std::to_string(i);
        const auto sent = Clock::now();
        b.send(rid, "trigger", "ca01");
        while (true) {
            const std::string line = b.until({"\"event\":"});
            if (line.find("\"shutter_released\"") != std::string::npos &&
                line.find("\"id\":\"" + rid + "\"") != std::string::npos) {
                latencies.push_back(msSince(sent));
                break;
            }
            if (line.find("\"command_done\"") != std::string::npos && line.find("\"id\":\"dl\"") != std::string::npos)
                finished = true;
        }
    }
    if (!finished) b.until({"\"command_done\"", "\"id\":\"dl\""}, 300s);
    std::printf("  (the download took %.1f s)\n", msSince(started) / 1000);
    print("1. Canon trigger during a 300 MiB Nikon download", bench::summarize(latencies));
    fs::remove(dir / "big.jpg");
}

// 2. and 4.: a camera's captures, line to command_done (or to picture_saved).
std::vector<double> captures(Bridge& b, const std::string& key, int rounds, const fs::path& dir, bool toSaved) {
    std::vector<double> took;
    for (int i = 0; i < rounds; ++i) {
        const std::string rid = key + "-cap" + std::to_string(i);
        const auto sent = Clock::now();
        b.send(rid, "capture", key, R"(,"path":")" + (dir / "shots").string() + "/\"");
        b.until({toSaved ? "\"picture_saved\"" : "\"command_done\"", "\"id\":\"" + rid + "\""});
        took.push_back(msSince(sent));
        if (toSaved) b.until({"\"command_done\"", "\"id\":\"" + rid + "\""});
        std::this_thread::sleep_for(50ms);
    }
    return took;
}

void captureBesideSlowCamera(const fs::path& dir, int rounds) {
    double medians[2] = {0, 0};
    const char* sonies[] = {R"({"maker":"sony","serial":"SY01"})",
                            R"({"maker":"sony","serial":"SY01","call_delay_ms":150})"};
    for (int slow = 0; slow < 2; ++slow) {
        Bridge b(dir, std::string(R"({"cameras":[{"maker":"canon","serial":"CA01"},)") + sonies[slow] + "]}",
                 slow ? "slow" : "quick");
        b.connect("ca01");
        b.connect("sy01");
        const bench::Summary s = bench::summarize(captures(b, "ca01", rounds, dir, false));
        print(slow ? "2. Canon capture beside an idle Sony at 150 ms a call"
                   : "2. Canon capture beside an idle, quick Sony",
              s);
        medians[slow] = s.median;
    }
    std::printf("  %-58s x%.2f\n", "   ratio (slow / quick)", medians[0] > 0 ? medians[1] / medians[0] : 0.0);
}

// 3.
void eightAtOnce(const fs::path& dir, int rounds) {
    std::string world = R"({"cameras":[)";
    for (int i = 0; i < 8; ++i) {
        world += std::string(i ? "," : "") + R"({"maker":"nikon","serial":"NK0)" + std::to_string(i) +
                 R"(","call_delay_ms":20})";
    }
    Bridge b(dir, world + "]}", "eight");
    for (const std::string& key : b.keys()) b.connect(key);
    std::vector<double> spreads, lasts;
    for (int r = 0; r < rounds; ++r) {
        std::string lines;
        for (std::size_t i = 0; i < b.keys().size(); ++i) {
            std::string rid = "r";
            rid += std::to_string(r);
            rid += '-';
            rid += std::to_string(i);
            lines += b.line(rid, "trigger", b.keys()[i]);
            lines += '\n';
        }
        lines.pop_back();
        const auto sent = Clock::now();
        b.pipe().writeLine(lines);
        std::vector<double> at;
        while (at.size() < b.keys().size()) {
            std::string round = "\"id\":\"r";
            round += std::to_string(r);
            round += '-';
            b.until({"\"shutter_released\"", round});
            at.push_back(msSince(sent));
        }
        spreads.push_back(at.back() - at.front());
        lasts.push_back(at.back());
        std::this_thread::sleep_for(300ms);
    }
    print("3. eight Nikons at 20 ms a call: spread of their releases", bench::summarize(spreads));
    print("   the last release, from the lines' write", bench::summarize(lasts));
}

// 4.
void captureToSaved(const fs::path& dir, int rounds) {
    Bridge b(dir, "", "default");
    for (const auto& [key, maker] :
         {std::pair{"ca0000000001", "Canon"}, {"sy0000000001", "Sony"}, {"nk0000000001", "Nikon"}}) {
        b.connect(key);
        const std::string what = std::string("4. capture to picture_saved, default ") + maker;
        print(what.c_str(), bench::summarize(captures(b, key, rounds, dir, true)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    const fs::path dir = fs::temp_directory_path() / ("brindle-cameras-apart-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int status = 0;
    try {
        std::printf("cameras_apart: %s --interactive --protocol 2, %d rounds each\n", bridgeBinary().c_str(), rounds);
        triggerDuringDownload(dir, rounds);
        captureBesideSlowCamera(dir, rounds);
        eightAtOnce(dir, rounds);
        captureToSaved(dir, rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cameras_apart: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
