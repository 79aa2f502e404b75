// Download benchmark: a WPD download of a 512 MiB object and PTP downloads of a 60 MiB and
// a 1 GiB object from virtual cameras, each in a process of its own so that its peak
// resident size is its own, beside `cp` of the same bytes on the same disk. Prints figures
// and how they stand against the goals; asserts nothing.
//
//   download_bench [--dir DIR] [--runs N] [--wpd-mib N] [--ptp-mib N] [--ptp-large-mib N]
//   download_bench --child wpd|ptp BYTES PATH     (one measured download; used by the above)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sim/world.h>

#include "bench/bench_process.h"
#include "camera/camera_list.h"
#include "drivers/makers.h"
#include "events/event_writer.h"
#include "objects/download.h"
#include "session/session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- child: one download in this process --------------------------------------------

int runChild(const std::string& kind, std::uint64_t bytes, const std::string& path) {
    if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) < 0) return 2;
    const bool wpd = kind == "wpd";
    sim::world().reset();
    sim::CameraSpec spec = wpd ? sim::CameraSpec::nikon() : sim::CameraSpec::canon();
    spec.preloadObjects = false;
    const std::wstring deviceId = sim::world().plug(spec);
    sim::SimObject object;
    object.originalFileName = L"BENCH.JPG";
    object.data = sim::syntheticJpeg(bytes, 1);
    const std::uint32_t handle = sim::world().addObject(deviceId, object);
    const std::string item =
        wpd ? sim::narrow(sim::world().findObject(deviceId, handle)->objectId) : std::to_string(handle);

    std::string lastLine;
    events::setLineSink([&](std::string_view line) { lastLine = line; });
    camera::Camera record;
    record.id = sim::narrow(deviceId);
    record.driver = drivers::driverFor(record.id);
    if (session::openSession(record) < 0) return 3;

    const bool peakReset = bench::resetPeak();
    const long idleKiB = bench::statusKiB("VmRSS");
    const auto start = Clock::now();
    if (wpd) {
        objects::downloadWpdObject(record, item, path);
    } else {
        objects::downloadPtpObject(record, item, path);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long peakKiB = bench::statusKiB("VmHWM");

    session::closeSession(record);
    events::setLineSink({});
    CoUninitialize();
    const bool ok = lastLine.find("\"download_finished\"") != std::string::npos && fs::file_size(path) == bytes;
    std::printf("ok=%d seconds=%.6f idle_kib=%ld peak_kib=%ld peak_reset=%d\n", ok ? 1 : 0, seconds, idleKiB, peakKiB,
                peakReset ? 1 : 0);
    return ok ? 0 : 1;
}

// ---- parent: the measurements and the table -------------------------------------------

struct Figures {
    double mbPerSecond = 0;  // median of the runs, 10^6 bytes a second
    double slowest = 0;      // the slowest and fastest run
    double fastest = 0;
    double peakMiB = 0;       // highest peak resident size of the runs
    double aboveIdleMiB = 0;  // highest peak above the resident size just before the download
    bool ok = true;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::map<std::string, double> fields(const std::string& text) {
    std::map<std::string, double> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eq = text.find('=', at);
        if (eq == std::string::npos) break;
        std::size_t end = text.find_first_of(" \n", eq);
        if (end == std::string::npos) end = text.size();
        out[text.substr(at, eq - at)] = std::atof(text.substr(eq + 1, end - eq - 1).c_str());
        at = end + 1;
    }
    return out;
}

// One measured download in a fresh process; false when it did not finish.
bool downloadOnce(const std::string& self, const std::string& kind, std::uint64_t bytes, const fs::path& file,
                  Figures& figures, std::vector<double>& speeds) {
    fs::remove(file);
    ::sync();
    const auto run = bench::run({self, "--child", kind, std::to_string(bytes), file.string()});
    if (!run || run->exitStatus != 0) {
        std::fprintf(stderr, "%s download failed: %s\n", kind.c_str(), run ? run->output.c_str() : "not started");
        figures.ok = false;
        return false;
    }
    auto f = fields(run->output);
    speeds.push_back(static_cast<double>(bytes) / f["seconds"] / 1e6);
    figures.peakMiB = std::max(figures.peakMiB, f["peak_kib"] / 1024.0);
    figures.aboveIdleMiB = std::max(figures.aboveIdleMiB, (f["peak_kib"] - f["idle_kib"]) / 1024.0);
    if (f["peak_reset"] == 0) std::fprintf(stderr, "note: the peak could not be reset; idle includes setup\n");
    return true;
}

// `cp` of the downloaded file beside it on the same disk.
void cpOnce(const fs::path& source, const fs::path& target, Figures& figures, std::vector<double>& speeds) {
    fs::remove(target);
    ::sync();
    const auto run = bench::run({"cp", source.string(), target.string()});
    if (!run || run->exitStatus != 0) {
        figures.ok = false;
        return;
    }
    speeds.push_back(static_cast<double>(fs::file_size(source)) / run->seconds / 1e6);
    figures.peakMiB = std::max(figures.peakMiB, run->maxRssKiB / 1024.0);
    fs::remove(target);
}

// Downloads and copies of the same size, taken in turns so that both meet the disk in the
// same state (a file system that has just freed a large file writes the next one slowly).
// A first download and copy, not counted, warm the disk up.
std::pair<Figures, Figures> measure(const std::string& self, const std::string& kind, std::uint64_t bytes,
                                    const fs::path& scratch, int runs) {
    Figures download, copy;
    std::vector<double> downloadSpeeds, copySpeeds, ignored;
    const fs::path file = scratch / (kind + ".jpg");
    const fs::path copied = scratch / (kind + "-cp.jpg");
    Figures warmUp;
    if (downloadOnce(self, kind, bytes, file, warmUp, ignored)) cpOnce(file, copied, warmUp, ignored);
    for (int i = 0; i < runs; ++i) {
        if (!downloadOnce(self, kind, bytes, file, download, downloadSpeeds)) break;
        cpOnce(file, copied, copy, copySpeeds);
    }
    fs::remove(file);
    for (auto [figures, speeds] : {std::pair{&download, &downloadSpeeds}, std::pair{&copy, &copySpeeds}}) {
        figures->mbPerSecond = median(*speeds);
        if (!speeds->empty()) {
            figures->slowest = *std::min_element(speeds->begin(), speeds->end());
            figures->fastest = *std::max_element(speeds->begin(), speeds->end());
        }
    }
    return {download, copy};
}

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

int runParent(int argc, char** argv) {
    fs::path dir = fs::temp_directory_path();
    int runs = 3;
    std::uint64_t wpdMiB = 512;
    std::uint64_t ptpMiB = 60;
    std::uint64_t ptpLargeMiB = 1024;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--dir")
            dir = argv[i + 1];
        else if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--wpd-mib")
            wpdMiB = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--ptp-mib")
            ptpMiB = std::strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--ptp-large-mib")
            ptpLargeMiB = std::strtoull(argv[i + 1], nullptr, 10);
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path scratch = dir / ("brindle-download-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);

    const auto [wpd, wpdCp] = measure(self, "wpd", wpdMiB << 20, scratch, runs);
    const auto [ptp, ptpCp] = measure(self, "ptp", ptpMiB << 20, scratch, runs);
    const auto [ptpLarge, ptpLargeCp] = measure(self, "ptp", ptpLargeMiB << 20, scratch, runs);
    fs::remove_all(scratch);

    std::printf("Downloads from virtual cameras into %s, %d runs each (speed: median; memory: highest)\n\n",
                dir.c_str(), runs);
    std::printf("%-26s %8s %8s %19s %13s %15s\n", "what", "size MiB", "MB/s", "(slowest..fastest)", "peak RSS MiB",
                "above idle MiB");
    auto row = [](const char* what, std::uint64_t mib, const Figures& f, bool download) {
        char range[32];
        std::snprintf(range, sizeof range, "(%.0f..%.0f)", f.slowest, f.fastest);
        char above[16] = "-";
        if (download) std::snprintf(above, sizeof above, "%.1f", f.aboveIdleMiB);
        std::printf("%-26s %8llu %8.1f %19s %13.1f %15s\n", what, static_cast<unsigned long long>(mib), f.mbPerSecond,
                    range, f.peakMiB, above);
    };
    row("WPD download (stream)", wpdMiB, wpd, true);
    row("cp of the same bytes", wpdMiB, wpdCp, false);
    row("PTP download (GetObject)", ptpMiB, ptp, true);
    row("cp of the same bytes", ptpMiB, ptpCp, false);
    row("PTP download (GetObject)", ptpLargeMiB, ptpLarge, true);
    row("cp of the same bytes", ptpLargeMiB, ptpLargeCp, false);

    auto ratio = [](const Figures& download, const Figures& copy) {
        return copy.mbPerSecond > 0 ? download.mbPerSecond / copy.mbPerSecond : 0;
    };
    std::printf("\nGoals (the range of the ratio pairs the slowest and the fastest runs)\n");
    auto speedGoal = [&](const char* what, const Figures& download, const Figures& copy, double goal) {
        const double r = ratio(download, copy);
        std::printf("  %-34s >= %.1f x cp: %6.2f x cp  (%.2f..%.2f)  %s\n", what, goal, r,
                    copy.fastest > 0 ? download.slowest / copy.fastest : 0,
                    copy.slowest > 0 ? download.fastest / copy.slowest : 0,
                    verdict(download.ok && copy.ok && r >= goal));
    };
    auto memoryGoal = [](const char* what, const Figures& download, double goal) {
        std::printf("  %-34s < %4.1f MiB above idle: %6.1f MiB  %s\n", what, goal, download.aboveIdleMiB,
                    verdict(download.ok && download.aboveIdleMiB < goal));
    };
    speedGoal("WPD download (was 1.6 x cp)", wpd, wpdCp, 0.5);
    memoryGoal("WPD download (was 1.3 MiB)", wpd, 64);
    speedGoal("PTP download, small", ptp, ptpCp, 0.8);
    memoryGoal("PTP download, small", ptp, 16);
    speedGoal("PTP download, large", ptpLarge, ptpLargeCp, 0.8);
    memoryGoal("PTP download, large", ptpLarge, 16);
    return wpd.ok && ptp.ok && ptpLarge.ok && wpdCp.ok && ptpCp.ok && ptpLargeCp.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") {
        return runChild(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);
    }
    return runParent(argc, argv);
}
