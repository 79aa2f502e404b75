// Process figures for the download benchmark: running a program (support/child_process.h)
// with its output captured and its peak resident size measured, and reading this process's
// own memory figures.
#pragma once

#include <unistd.h>

#include <chrono>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace bench {

// A memory figure of /proc/self/status ("VmRSS", "VmHWM" ...) in KiB.
inline long statusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Sets VmHWM back to the current resident size, so that the next peak is the peak of
// what follows. False when the kernel does not allow it.
inline bool resetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

struct Run {
    int exitStatus = -1;
    std::string output;  // standard output
    long maxRssKiB = 0;  // the process's peak resident size
    double seconds = 0;  // from start to exit
};

// Runs args[0] (a path, or looked up in PATH) with the arguments and no input, waits for it.
inline std::optional<Run> run(const std::vector<std::string>& args) {
    try {
        testing_support::ChildProcess child(args);
        child.closeInput();
        Run result;
        char buffer[4096];
        for (ssize_t n; (n = read(child.output(), buffer, sizeof buffer)) > 0;)
            result.output.append(buffer, static_cast<std::size_t>(n));
        const auto exit = child.wait();
        result.exitStatus = exit.status;
        result.maxRssKiB = exit.usage.ru_maxrss;
        result.seconds = std::chrono::duration<double>(exit.wall).count();
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace bench
