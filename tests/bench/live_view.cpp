// Live view through the real binary (protocol 2), for 1 and 3 streaming cameras (Canon, Sony,
// Nikon) at 10 and 30 frames a second, without and with a 300 MiB download on another camera
// (a Nikon at 4 ms a call): frames a second delivered per stream, the time from a frame
// leaving the camera to its line being read (median, p99: the virtual cameras stamp each
// frame with the moment it left them), the bridge's CPU time per stream, and what a running
// stream adds to a trigger on its camera.
//
//   live_view [seconds per case]        (default 5)
//
// BRINDLE_BENCH_BINARY names another bridge to measure; by default the one built beside this.
#include <sys/stat.h>
#include <time.h>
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

// The first bytes of a base64 text, decoded.
std::string base64Prefix(const std::string& text, std::size_t chars) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size() && i < chars; ++i) {
        const std::size_t v = alphabet.find(text[i]);
        // Stops at padding or at the closing quote, so the caller may pass text that runs on past
        // the base64 value.
        if (v == std::string::npos) break;
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        count += 6;
        // Each character adds 6 bits, and a byte is taken as soon as 8 are waiting. "/9j/" has the
        // values 63, 61, 35, 63: after two characters 12 bits are held, the top 8 give FF and 4
        // stay; the next two characters give D8 and FF. Older bits shift out of the unsigned value
        // harmlessly.
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>(bits >> count & 0xFF));
        }
    }
    return out;
}

// The moment the frame left the camera, from its stamp; nothing when it has none.
std::optional<std::int64_t> frameStamp(const std::string& line) {
    const std::size_t at = line.find("\"jpeg\":\"");
    if (at == std::string::npos) return std::nullopt;
    // The 8 skips the "jpeg":" marker itself. 200 characters decode to at most 150 bytes, so the
    // stamp must lie wholly within the start of the frame; decoding whole frames here would slow
    // the reader and add to the latency it measures.
    const std::string head = base64Prefix(line.substr(at + 8, 200), 200);
    const std::string key = "brindle-frame-ns=";
    const std::size_t k = head.find(key);
    if (k == std::string::npos) return std::nullopt;
    return std::strtoll(head.c_str() + k + key.size(), nullptr, 10);
}

// Subtracting a frame's stamp from this is meaningful only while both come from the same clock.
std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// One row of the table. The cameras counted here are the streaming ones; Run adds one more for the
// download, even when download is false.
struct Case {
    int cameras;
    int fps;
    bool download;
};

// One bridge process with its own world of virtual cameras. The constructor returns once all
// cameras are connected. After that, output is read by call, measure and waitDownload, which hand
// each line to take, so frames and the end of the download are noticed whichever of them is
// reading.
class Run {
public:
    Run(const fs::path& dir, const Case& c) : dir_(dir) {
        std::string world = R"({"cameras":[)";
        const char* makers[] = {"canon", "sony", "nikon"};
        for (int i = 0; i < c.cameras; ++i) {
            world += std::string(i ? "," : "") + R"({"maker":")" + makers[i % 3] + R"(","serial":"LV)" +
                     std::to_string(i) + "\"}";
        }
        // The leading comma relies on at least one streaming camera standing before this one.
        world += R"(,{"maker":"nikon","serial":"BIG","call_delay_ms":4,"stream_optimal_transfer_size":262144}]})";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the bridge starts and reads it.
        std::ofstream(dir / "world.json") << world;
        // The cases share one directory, and mkfifo fails if the pipe of the previous case is
        // still there.
        fs::remove(dir / "control");
        if (mkfifo((dir / "control").c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
        child_.emplace(std::vector<std::string>{bridgeBinary(), "--interactive", "--protocol", "2", "--world",
                                                (dir / "world.json").string(), "--world-control",
                                                (dir / "control").string()});
        while (true) {
            const auto line = child_->readLine(30s);
            if (!line) throw std::runtime_error("the bridge did not get ready");
            if (line->find("\"event\":\"ready\"") != std::string::npos) break;
            if (line->find("camera_attached") == std::string::npos) continue;
            const std::string id = bench::rawMember(*line, "camera_id");
            // The id is kept in its raw JSON form, quotes and escapes included, which is why call
            // puts it into commands without adding quotes.
            if (id.find("#big#") != std::string::npos) {
                big_ = id;
            } else {
                ids_.push_back(id);
            }
        }
        for (const std::string& id : ids_) call("connect", id);
        call("connect", big_);
    }
    ~Run() {
        // An exception leaving a destructor would end the program, so a bridge that has already
        // gone is ignored here.
        try {
            child_->writeLine(R"({"command":"shutdown"})");
            child_->wait();
        } catch (const std::exception&) {
        }
    }

    // Sends the command and takes lines until its command_done; returns the time it took.
    double call(const std::string& command, const std::string& id, const std::string& extra = "",
                const std::string& until = "command_done") {
        const std::string rid = std::to_string(++requests_);
        const auto sent = Clock::now();
        child_->writeLine(R"({"id":")" + rid + R"(","command":")" + command + R"(","camera_id":)" + id + extra + "}");
        while (true) {
            const auto line = child_->readLine(120s);
            if (!line) throw std::runtime_error("no end of " + command);
            // Frames of running streams arrive between a command and its answer, so they go
            // through the same handling.
            take(*line);
            // The id must match as well as the event. When a trigger returns at shutter_released,
            // its command_done is still to come, and a later call must not take that for its own.
            if (line->find("\"" + until + "\"") != std::string::npos &&
                line->find("\"id\":\"" + rid + "\"") != std::string::npos) {
                return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            }
        }
    }

    void startDownload() {
        std::ofstream control(dir_ / "control");
        // 314572800 bytes are 300 MiB. std::endl flushes the line, so the bridge can get it while
        // the loop below is asking for the object.
        control << R"({"add_object":{"serial":"BIG","bytes":314572800,"object_id":"oBIG"}})" << std::endl;
        for (int i = 0;; ++i) {  // the control line takes effect on its own time
            const std::size_t before = described_;
            call("describe", big_, R"(,"item_id":"oBIG")");
            // take raises described_ on an object_info line, so a higher count means that the
            // object now exists.
            if (described_ > before) break;
            std::this_thread::sleep_for(50ms);
        }
        // Sent without call, which would wait for the end, so the download runs while frames are
        // measured. The id "dl" cannot clash with the numbers call hands out.
        child_->writeLine(R"({"id":"dl","command":"download","camera_id":)" + big_ + R"(,"item_id":"oBIG","path":")" +
                          (dir_ / "big.jpg").string() + "\"}");
        downloading_ = true;
    }

    // Reads lines for the duration, counting frames and their latency.
    void measure(Clock::duration duration) {
        frames_.clear();
        latencies_.clear();
        const auto end = Clock::now() + duration;
        while (Clock::now() < end) {
            // The cast cuts off fractions: with 0.4 ms left it gives 0, and the added 1 ms keeps
            // the wait above zero.
            const auto line =
                child_->readLine(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()) + 1ms);
            if (line) take(*line);
        }
    }

    void waitDownload() {
        while (downloading_) {
            const auto line = child_->readLine(300s);
            if (!line) throw std::runtime_error("the download did not end");
            take(*line);
        }
        fs::remove(dir_ / "big.jpg");
    }

    const std::vector<std::string>& ids() const { return ids_; }
    int pid() const { return child_->pid(); }
    std::map<std::string, int> frames_;
    std::vector<double> latencies_;
    bool downloading_ = false;

private:
    void take(const std::string& line) {
        if (line.find("\"live_view_frame\"") != std::string::npos) {
            const auto stamp = frameStamp(line);
            // A frame without a stamp still counts as delivered but adds no latency. Nanoseconds
            // become milliseconds.
            if (stamp) latencies_.push_back(static_cast<double>(nowNs() - *stamp) / 1e6);
            ++frames_[bench::rawMember(line, "camera_id")];
        } else if (line.find("\"object_info\"") != std::string::npos) {
            ++described_;
        } else if (line.find("\"command_done\"") != std::string::npos &&
                   line.find("\"id\":\"dl\"") != std::string::npos) {
            downloading_ = false;
        }
    }

    fs::path dir_;
    std::optional<ChildPipe> child_;
    std::vector<std::string> ids_;
    std::string big_;
    int requests_ = 0;
    std::size_t described_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and so becomes 2 seconds.
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 5;
    const fs::path dir = fs::temp_directory_path() / ("brindle-live-view-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int status = 0;
    try {
        std::printf("live_view: %s --interactive --protocol 2, %d s a case\n", bridgeBinary().c_str(), seconds);
        std::printf("  %-7s %-4s %-9s | %-18s | %-22s | %-12s\n", "streams", "fps", "download", "fps delivered (min)",
                    "frame->line ms med/p99", "CPU %/stream");
        for (const Case c : {Case{1, 10, false}, Case{1, 30, false}, Case{3, 10, false}, Case{3, 30, false},
                             Case{1, 10, true}, Case{1, 30, true}, Case{3, 10, true}, Case{3, 30, true}}) {
            // Each case gets a fresh bridge, shut down at the end of the loop body before the next
            // one reuses the directory.
            Run run(dir, c);
            for (int i = 0; i < c.cameras; ++i) {
                run.call("live_view_start", run.ids()[static_cast<std::size_t>(i)],
                         R"(,"fps":)" + std::to_string(c.fps));
            }
            run.measure(1s);  // settle
            if (c.download) run.startDownload();
            // Taken after startDownload, so setting up the object is not counted. The CPU time of
            // the download itself is.
            const double cpuBefore = bench::cpuSeconds(run.pid()).value_or(0);
            const auto start = Clock::now();
            run.measure(std::chrono::seconds(seconds));
            const double wall = std::chrono::duration<double>(Clock::now() - start).count();
            const double cpu = bench::cpuSeconds(run.pid()).value_or(0) - cpuBefore;
            double slowest = 1e9;
            // A camera that sent nothing is added to the map with 0, so a stalled stream shows as
            // 0 fps.
            for (const std::string& id : run.ids()) slowest = std::min(slowest, run.frames_[id] / wall);
            const bench::Summary latency = bench::summarize(run.latencies_);
            // The CPU figure is percent of one core per stream: 1.5 s of CPU over 5 s with 3
            // streams prints 10.00. With a download running, its share is spread over the streams
            // too.
            std::printf("  %-7d %-4d %-9s | %18.1f | %10.1f / %9.1f | %12.2f%s\n", c.cameras, c.fps,
                        c.download ? "300 MiB" : "-", slowest, latency.median, latency.p99,
                        100.0 * cpu / wall / c.cameras,
                        c.download && !run.downloading_ ? "  (the download ended within the case)" : "");
            std::fflush(stdout);
            if (c.download) run.waitDownload();
        }
        // A trigger on a camera, with and without its live view running.
        {
            Run run(dir, Case{1, 10, false});
            const std::string& canon = run.ids()[0];
            std::vector<double> quiet, streaming;
            // The quiet triggers must come first, since the live view started below is not stopped
            // again.
            for (int i = 0; i < 10; ++i) quiet.push_back(run.call("trigger", canon, "", "shutter_released"));
            run.call("live_view_start", canon, R"(,"fps":30)");
            run.measure(500ms);
            for (int i = 0; i < 10; ++i) streaming.push_back(run.call("trigger", canon, "", "shutter_released"));
            std::printf(
                "  trigger to shutter_released on the Canon: median %.2f ms without live view, %.2f ms while it "
                "streams at 30 fps\n",
                bench::summarize(quiet).median, bench::summarize(streaming).median);
        }
    } catch (const std::exception& e) {
        // A failure skips the remaining cases. The Run is destroyed on the way here, so its bridge
        // is told to shut down before the directory is removed.
        std::fprintf(stderr, "live_view: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
