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

#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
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
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The directories from `dir` upwards that do not exist, innermost first.
std::vector<fs::path> missingDirectories(const fs::path& dir) {
    std::vector<fs::path> missing;
    for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        if (fs::exists(p, ec) || ec) break;  // one that cannot be looked at is not ours either
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    return missing;
}

// Moves `from` to `to` unless something has that name: true when moved; false with
// `taken` when the name is taken, or with the cause (lastFileError) when the move failed.
bool moveIfFree(const fs::path& from, const fs::path& to, bool& taken) {
    taken = false;
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), 0) != 0) return true;
    const DWORD error = GetLastError();
    taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    return false;
#else
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        taken = true;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // A file system without an exclusive rename: the name is claimed by creating it
    // exclusively, then the file replaces its own empty claim.
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) {
        taken = errno == EEXIST;
        return false;
    }
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return false;
#endif
}

}  // namespace

fs::path numberedName(const fs::path& path, unsigned n) {
    if (n == 0) return path;
    fs::path numbered = path;
    numbered.replace_filename(path.stem().string() + "-" + std::to_string(n) + path.extension().string());
    return numbered;
}

fs::path stagedName() {
    static const std::uint64_t seed = randomSeed();
    static std::atomic<std::uint64_t> counter{0};
    char name[64];
    std::snprintf(name, sizeof name, ".brindle-%llu-%016llx.part", static_cast<unsigned long long>(processId()),
                  static_cast<unsigned long long>(mix(seed + counter.fetch_add(1))));
    return fs::path(name);
}

StagedFile::StagedFile(fs::path destination) : destination_(std::move(destination)) {
    const fs::path parent = destination_.parent_path();
    if (!parent.empty()) {
        madeDirectories_ = missingDirectories(parent);
        std::error_code ignored;
        fs::create_directories(parent, ignored);
    }
    if (!open()) {
        failed(lastFileError());
        abandon();
    }
}

void StagedFile::failed(HRESULT cause) {
    if (error_ == S_OK) error_ = cause;
}

StagedFile::~StagedFile() { abandon(); }

bool StagedFile::open() {
    const fs::path parent = destination_.parent_path();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path candidate = parent / stagedName();
#ifdef _WIN32
        HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = handle;
            staged_ = candidate;
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
#else
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            staged_ = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
#endif
    }
    return false;
}

bool StagedFile::isOpen() const {
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

bool StagedFile::write(std::span<const std::uint8_t> bytes) {
    if (!isOpen()) return false;
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
#ifdef _WIN32
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        if (!WriteFile(static_cast<HANDLE>(handle_), at, piece, &written, nullptr) || written == 0) {
            failed(lastFileError());
            return false;
        }
#else
        const ssize_t written = ::write(fd_, at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed(written < 0 ? lastFileError() : fileErrorFromErrno(ENOSPC));
            return false;
        }
#endif
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool StagedFile::close() {
#ifdef _WIN32
    if (handle_ == nullptr) return true;
    const bool closed = CloseHandle(static_cast<HANDLE>(handle_)) != 0;
    handle_ = nullptr;
#else
    if (fd_ < 0) return true;
    // A close that fails (a write the file system could only refuse late) fails the file.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
#endif
    if (!closed) failed(lastFileError());
    return closed;
}

bool StagedFile::commit() {
    if (!isOpen()) return false;
    bool done = close();
#ifdef _WIN32
    if (done && MoveFileExW(staged_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
        failed(lastFileError());
        done = false;
    }
#else
    if (done && ::rename(staged_.c_str(), destination_.c_str()) != 0) {
        failed(lastFileError());
        done = false;
    }
#endif
    if (!done) {
        abandon();
        return false;
    }
    staged_.clear();
    madeDirectories_.clear();
    return true;
}

std::optional<fs::path> StagedFile::commitAsNew() {
    if (!isOpen()) return std::nullopt;
    if (close()) {
        for (unsigned n = 0; n < kNumberedNames; ++n) {
            const fs::path candidate = numberedName(destination_, n);
            bool taken = false;
            if (moveIfFree(staged_, candidate, taken)) {
                staged_.clear();
                madeDirectories_.clear();
                return candidate;
            }
            if (!taken) {
                failed(lastFileError());
                break;
            }
        }
        failed(fileErrorFromErrno(EEXIST));
    }
    abandon();
    return std::nullopt;
}

void StagedFile::abandon() {
    close();
    std::error_code ignored;
    if (!staged_.empty()) fs::remove(staged_, ignored);
    staged_.clear();
    // Only empty directories go: one that something else has filled meanwhile stays.
    for (const fs::path& dir : madeDirectories_) {
        if (fs::is_directory(dir, ignored)) fs::remove(dir, ignored);
    }
    madeDirectories_.clear();
}

}  // namespace objects
