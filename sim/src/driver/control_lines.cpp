/*
 * Collects bytes in pending_ until a line feed completes a line, so a line may arrive over several
 * add() calls. Both entry points go through takeLines(); end() also takes an unfinished remainder
 * as a line. Line numbers run on across calls and count blank and skipped lines too.
 */
#include "driver/control_lines.h"

#include <optional>

namespace sim::detail {
namespace {

constexpr std::size_t kMaxLine = 1 << 20;

}  // namespace

void ControlLines::add(const char* bytes, std::size_t n) {
    pending_.append(bytes, n);
    takeLines(false);
}

void ControlLines::end() { takeLines(true); }

void ControlLines::takeLines(bool endOfInput) {
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
        ++lineNumber_;
        // This line feed ends the over-long line, whose beginning was already dropped and
        // reported.
        if (skipping_) {
            skipping_ = false;
            continue;
        }
        handle(pending_.substr(start, nl - start));
    }
    pending_.erase(0, start);
    if (endOfInput && !pending_.empty()) {
        ++lineNumber_;
        if (!skipping_) handle(std::move(pending_));
        pending_.clear();
        skipping_ = false;
    }
    if (pending_.size() > kMaxLine) {
        // The unfinished line is not counted yet, hence the + 1.
        if (!skipping_) tell(lineNumber_ + 1, "longer than 1 MiB; ignored");
        skipping_ = true;
        pending_.clear();
    }
}

void ControlLines::handle(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) return;  // blank lines are no actions
    if (const std::optional<std::string> problem = driver_.apply(line)) tell(lineNumber_, *problem);
}

void ControlLines::tell(std::size_t line, const std::string& message) const {
    driver_.report()(path_ + ":" + std::to_string(line) + ": " + message);
}

}  // namespace sim::detail
