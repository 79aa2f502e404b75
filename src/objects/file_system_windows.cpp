/*
 * Wraps the Win32 calls that create, write, rename and remove files, turning each path into its
 * extended-length form first. Both renames go through move(), which can wait for a file that is
 * held and puts the last error back before it returns false, because callers read the cause from
 * there. NewFile owns one handle from create() to close(), and a null handle_ means that no file
 * is open.
 */
#ifdef _WIN32

#include <algorithm>
#include <chrono>
#include <thread>

#include "objects/file_system.h"
#include "wpd/platform.h"

namespace objects::files {

namespace fs = std::filesystem;

namespace {

// How long a rename waits for another program to let go of the file it replaces.
constexpr auto kRetryFor = std::chrono::milliseconds(1000);
constexpr auto kRetryEvery = std::chrono::milliseconds(50);

// ERROR_ACCESS_DENIED can also stand for a refusal that will not pass, such as missing rights; a
// waiting move() then spends its whole second before it gives up.
bool heldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// MoveFileExW, again and again while the file is held by another program when asked to wait;
// false with the last error when it gave up.
bool move(const fs::path& from, const fs::path& to, DWORD flags, IfHeld ifHeld) {
    const std::wstring source = extendedLength(from);
    const std::wstring target = extendedLength(to);
    const auto giveUp = std::chrono::steady_clock::now() + kRetryFor;
    while (true) {
        if (MoveFileExW(source.c_str(), target.c_str(), flags) != 0) return true;
        const DWORD error = GetLastError();
        // The first try is made in any case, and at 50 ms apart about 20 fit into the second. An
        // error that waiting cannot cure, such as a taken name, ends the loop at once.
        if (ifHeld == IfHeld::FailAtOnce || !heldByAnother(error) || std::chrono::steady_clock::now() >= giveUp) {
            SetLastError(error);
            return false;
        }
        std::this_thread::sleep_for(kRetryEvery);
    }
}

}  // namespace

// The prefix turns off Windows' own path parsing, so a relative path must be made full first.
// C:\a\b.jpg becomes \\?\C:\a\b.jpg, and \\server\share becomes \\?\UNC\server\share.
std::wstring extendedLength(const fs::path& path) {
    const std::wstring& text = path.native();
    if (text.rfind(L"\\\\?\\", 0) == 0 || text.rfind(L"\\\\.\\", 0) == 0) return text;
    const DWORD needed = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return text;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(text.c_str(), needed, full.data(), nullptr);
    // The first call's count includes the terminating NUL, a successful second one's does not. A
    // length of needed or more therefore means the full path grew in between.
    if (length == 0 || length >= needed) return text;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

NewFile::~NewFile() { close(); }

bool NewFile::create(const fs::path& path, bool& taken) {
    HANDLE handle =
        CreateFileW(extendedLength(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return false;
    }
    handle_ = handle;
    taken = false;
    return true;
}

bool NewFile::isOpen() const { return handle_ != nullptr; }

bool NewFile::write(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so a larger span goes out in pieces of at most 1 GiB.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        if (!WriteFile(static_cast<HANDLE>(handle_), at, piece, &written, nullptr)) return false;
        // Success with nothing written would repeat this loop forever; it ends as an error the
        // caller can read.
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

bool NewFile::close() {
    if (handle_ == nullptr) return true;
    const bool closed = CloseHandle(static_cast<HANDLE>(handle_)) != 0;
    // Cleared even when CloseHandle failed, so the handle is never closed twice and a later
    // close() answers true.
    handle_ = nullptr;
    return closed;
}

Moved moveReplacing(const fs::path& from, const fs::path& to, IfHeld ifHeld) {
    return move(from, to, MOVEFILE_REPLACE_EXISTING, ifHeld) ? Moved::Done : Moved::Failed;
}

// Without the replace flag the system checks the name and takes it in one step, so two callers
// cannot both get it.
Moved moveIfFree(const fs::path& from, const fs::path& to) {
    if (move(from, to, 0, IfHeld::Wait)) return Moved::Done;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Moved::NameTaken : Moved::Failed;
}

std::vector<fs::path> missingDirectories(const fs::path& dir) {
    std::vector<fs::path> missing;
    for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
        if (GetFileAttributesW(extendedLength(p).c_str()) != INVALID_FILE_ATTRIBUTES) break;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) break;
        missing.push_back(p);
        // Stops below the root, which is never listed. With only C:\a present, C:\a\b\c gives
        // C:\a\b\c, then C:\a\b: innermost first.
        if (p == p.parent_path() || p.parent_path() == p.root_path()) break;
    }
    return missing;
}

bool makeDirectory(const fs::path& dir) {
    return CreateDirectoryW(extendedLength(dir).c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

void removeFile(const fs::path& path) { DeleteFileW(extendedLength(path).c_str()); }

void removeEmptyDirectory(const fs::path& dir) { RemoveDirectoryW(extendedLength(dir).c_str()); }

bool isDirectory(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(extendedLength(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass for a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace objects::files

#endif
