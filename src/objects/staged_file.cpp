/*
 * Writes a download to a temporary file in the destination's own folder and renames it into place
 * at the end. The constructor makes the folders and the file, write() fills it, and one of the
 * three commit methods closes and moves it. Success ends in placed(), which forgets everything
 * there was to clean up; failure ends in abandon(), which the destructor also calls. The first
 * error is kept for the caller throughout.
 */
#include "objects/staged_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "objects/file_error.h"
#include "objects/file_system.h"

#ifdef _WIN32
#include "wpd/platform.h"
#else
#include <unistd.h>
#endif

namespace objects {
namespace {

namespace fs = std::filesystem;

// Names tried before giving up when each one turns out to be taken.
constexpr int kNameAttempts = 8;
// Numbered names tried for a file the bridge names.
constexpr unsigned kNumberedNames = 100000;

std::uint64_t processId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<std::uint64_t>(::getpid());
#endif
}

std::uint64_t randomSeed() {
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (const std::exception&) {
        // No source of randomness: the clock, the process id and the counter still differ.
    }
    return seed;
}

// splitmix64: spreads consecutive counters over the whole range.
std::uint64_t mix(std::uint64_t x) {
    // Every step can be undone, so two different inputs never give the same result and the counter
    // alone keeps names apart within the process.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

}  // namespace

fs::path numberedName(const fs::path& path, unsigned n) {
    if (n == 0) return path;
    fs::path numbered = path;
    numbered.replace_filename(path.stem().string() + "-" + std::to_string(n) + path.extension().string());
    return numbered;
}

fs::path stagedName() {
    // Drawn once per process; the atomic counter then gives each call its own input, from any
    // thread.
    static const std::uint64_t seed = randomSeed();
    static std::atomic<std::uint64_t> counter{0};
    char name[64];
    // At most 9 + 20 + 1 + 16 + 5 = 51 characters and the NUL, which fits the buffer.
    std::snprintf(name, sizeof name, ".brindle-%llu-%016llx.part", static_cast<unsigned long long>(processId()),
                  static_cast<unsigned long long>(mix(seed + counter.fetch_add(1))));
    return fs::path(name);
}

StagedFile::StagedFile(fs::path destination) : destination_(std::move(destination)) {
    const fs::path parent = destination_.parent_path();
    if (!parent.empty()) {
        // Recorded before they are made, so that abandon() can take them away again.
        madeDirectories_ = files::missingDirectories(parent);
        // Outermost first; a failure shows in the file's own making below.
        for (auto dir = madeDirectories_.rbegin(); dir != madeDirectories_.rend(); ++dir) {
            if (!files::makeDirectory(*dir)) break;
        }
    }
    if (!open()) {
        // Read before abandon(), whose own system calls may change the last error.
        failed(lastFileError());
        abandon();
    }
}

void StagedFile::failed(HRESULT cause) {
    // Later failures, such as those met while cleaning up or trying other names, do not hide the
    // original cause.
    if (error_ == S_OK) error_ = cause;
}

StagedFile::~StagedFile() { abandon(); }

bool StagedFile::open() {
    const fs::path parent = destination_.parent_path();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path candidate = parent / stagedName();
        bool taken = false;
        if (file_.create(candidate, taken)) {
            staged_ = candidate;
            return true;
        }
        // Only a taken name is worth another try; any other error would come back under a new name
        // too.
        if (!taken) return false;
    }
    return false;
}

bool StagedFile::isOpen() const { return file_.isOpen(); }

bool StagedFile::write(std::span<const std::uint8_t> bytes) {
    if (!isOpen()) return false;
    if (file_.write(bytes)) return true;
    // The file stays open and commit() does not look at this failure, so after false the caller
    // must abandon the file or let the destructor do it.
    failed(lastFileError());
    return false;
}

bool StagedFile::close() {
    if (file_.close()) return true;
    failed(lastFileError());
    return false;
}

bool StagedFile::commit(files::IfHeld ifHeld) {
    if (!isOpen()) return false;
    bool done = close();
    // Closing comes first, because an error it reports must keep the file away from the
    // destination.
    if (done && files::moveReplacing(staged_, destination_, ifHeld) != files::Moved::Done) {
        failed(lastFileError());
        done = false;
    }
    if (!done) {
        abandon();
        return false;
    }
    placed();
    return true;
}

std::optional<fs::path> StagedFile::commitOrKeep() {
    if (!isOpen()) return std::nullopt;
    if (!close()) {
        abandon();
        return std::nullopt;
    }
    if (files::moveReplacing(staged_, destination_) == files::Moved::Done) {
        placed();
        return destination_;
    }
    failed(lastFileError());
    // Starts at 1, since the plain name has just refused. The refusal is already recorded and
    // stays in error() even when a numbered name works.
    return takeFreeName(1);
}

std::optional<fs::path> StagedFile::commitAsNew() {
    if (!isOpen()) return std::nullopt;
    if (!close()) {
        abandon();
        return std::nullopt;
    }
    return takeFreeName(0);
}

std::optional<fs::path> StagedFile::takeFreeName(unsigned first) {
    for (unsigned n = first; n < kNumberedNames; ++n) {
        const fs::path candidate = numberedName(destination_, n);
        // The move itself tests whether the name is free; a separate check beforehand would let
        // another program take it in between.
        const files::Moved moved = files::moveIfFree(staged_, candidate);
        if (moved == files::Moved::Done) {
            placed();
            return candidate;
        }
        if (moved == files::Moved::Failed) {
            failed(lastFileError());
            break;
        }
    }
    // Takes effect only when all names were taken; after the break above a cause is already
    // recorded.
    failed(fileErrorFromErrno(EEXIST));
    abandon();
    return std::nullopt;
}

// With both cleared, the destructor's abandon() finds nothing to remove, even if the folder has
// been emptied by then.
void StagedFile::placed() {
    staged_.clear();
    madeDirectories_.clear();
}

// The order matters: a directory can go only when the file and the directories inside it are gone,
// and the list is innermost first. A second call does nothing.
void StagedFile::abandon() {
    close();
    if (!staged_.empty()) files::removeFile(staged_);
    staged_.clear();
    // Only empty directories go: one that something else has filled meanwhile stays.
    for (const fs::path& dir : madeDirectories_) files::removeEmptyDirectory(dir);
    madeDirectories_.clear();
}

}  // namespace objects
