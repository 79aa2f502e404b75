// The few file-system calls a download makes, each system's way. On Windows every path goes
// through its extended-length form (\\?\C:\..., \\?\UNC\server\share\...), so that paths
// longer than MAX_PATH work (the staged name beside a destination is some 36 characters
// longer than the destination's), and the rename that puts a file in place may be retried
// for about a second while another program (a virus scanner, an indexer, a viewer) holds the
// file it replaces. A call that fails leaves its cause for objects::lastFileError().
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace objects::files {

// A file opened for writing that nothing had that name before (exclusive creation).
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // False when it could not be made; `taken` then says whether the name was in use.
    bool create(const std::filesystem::path& path, bool& taken);
    bool isOpen() const;
    // Appends all the bytes; false when they could not all be written.
    bool write(std::span<const std::uint8_t> bytes);
    // False when the system refused the close (a write it could only refuse late).
    bool close();

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // a HANDLE; null when closed
#else
    int fd_ = -1;
#endif
};

enum class Moved { Done, NameTaken, Failed };

// What a rename does when another program holds a file it needs (Windows: a sharing, lock or
// access violation): waits for it, asking again every 50 ms for about a second, or fails at
// once. POSIX renames never wait.
enum class IfHeld { Wait, FailAtOnce };

// Renames `from` to `to`, replacing a file there.
Moved moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to, IfHeld ifHeld = IfHeld::Wait);
// Renames `from` to `to` unless something has that name, atomically.
Moved moveIfFree(const std::filesystem::path& from, const std::filesystem::path& to);

// The directories from `dir` upwards that do not exist, innermost first (one that cannot be
// looked at counts as there).
std::vector<std::filesystem::path> missingDirectories(const std::filesystem::path& dir);
bool makeDirectory(const std::filesystem::path& dir);
void removeFile(const std::filesystem::path& path);
// Removes the directory when it is empty; anything else stays.
void removeEmptyDirectory(const std::filesystem::path& dir);
bool isDirectory(const std::filesystem::path& path);

#ifdef _WIN32
// The extended-length form of the path, made absolute and normalised first (the system does
// neither for such a path); a path already in that form, or that cannot be made absolute, as
// it is.
std::wstring extendedLength(const std::filesystem::path& path);
#endif

}  // namespace objects::files
