/*
 * The POSIX side of the file-system calls, left empty on Windows. A NewFile is created, written
 * and closed in that order, and its descriptor is -1 while no file is open. Failures leave their
 * cause in errno for the caller to read next, so cleanup after a failed call must not disturb it.
 */
#ifndef _WIN32

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "objects/file_system.h"

namespace objects::files {

namespace fs = std::filesystem;

NewFile::~NewFile() { close(); }

bool NewFile::create(const fs::path& path, bool& taken) {
    // O_EXCL makes the check and the creation one step, so two processes cannot both get the name.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    taken = fd_ < 0 && errno == EEXIST;
    return fd_ >= 0;
}

bool NewFile::isOpen() const { return fd_ >= 0; }

bool NewFile::write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, at, left);
        // A signal arrived before any byte was written, so the same range is tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes sets no errno; this gives the caller a cause to read.
            if (written == 0) errno = ENOSPC;
            return false;
        }
        // A short write is continued: 4 of 10 bytes taken leaves 6 to go.
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool NewFile::close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    // Forgotten even when close fails, since the number may already belong to another file; a
    // second close, or the destructor, then does nothing.
    fd_ = -1;
    return closed;
}

Moved moveReplacing(const fs::path& from, const fs::path& to, IfHeld) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? Moved::Done : Moved::Failed;
}

Moved moveIfFree(const fs::path& from, const fs::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Moved::Done;
    if (errno == EEXIST) return Moved::NameTaken;
    // These two mean that the flag or the call is unsupported, so the claim below is tried
    // instead.
    if (errno != EINVAL && errno != ENOSYS) return Moved::Failed;
#endif
    // A file system without an exclusive rename: the name is claimed by creating it
    // exclusively, then the file replaces its own empty claim.
    const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0) return errno == EEXIST ? Moved::NameTaken : Moved::Failed;
    ::close(claim);
    if (::rename(from.c_str(), to.c_str()) == 0) return Moved::Done;
    // unlink can change errno, so the rename's error is saved around removing the claim.
    const int error = errno;
    ::unlink(to.c_str());
    errno = error;
    return Moved::Failed;
}

std::vector<fs::path> missingDirectories(const fs::path& dir) {
    std::vector<fs::path> missing;
    for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        if (fs::exists(p, ec) || ec) break;
        missing.push_back(p);
        // The root is its own parent, so the loop would never end there.
        if (p == p.parent_path()) break;
    }
    return missing;
}

// EEXIST counts as success, which covers another process making the directory first.
bool makeDirectory(const fs::path& dir) { return ::mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST; }

void removeFile(const fs::path& path) { ::unlink(path.c_str()); }

void removeEmptyDirectory(const fs::path& dir) { ::rmdir(dir.c_str()); }

bool isDirectory(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

}  // namespace objects::files

#endif
