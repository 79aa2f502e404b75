// A download's bytes written beside their destination under a name of their own, and put in
// place only once complete: until then a file at the destination stays as it was, and a
// staged file that is not committed is removed, with the directories made for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace objects {

class StagedFile {
public:
    // Makes the missing directories of the destination's parent (errors ignored) and a new
    // file there under a name that no file has yet. Check isOpen(): when no file could be
    // made, the directories made for it are removed again.
    explicit StagedFile(std::filesystem::path destination);
    // Abandons the file unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool isOpen() const;
    // Appends all the bytes; false when they could not all be written.
    bool write(std::span<const std::uint8_t> bytes);
    // Closes the file and renames it over the destination, replacing a file there. False
    // when either failed; the file is then abandoned.
    bool commit();
    // Closes and removes the file, then the directories made for it that are empty.
    void abandon();

    // The staged file's path (empty when none was made).
    const std::filesystem::path& path() const { return staged_; }

private:
    bool open();
    bool close();

    std::filesystem::path destination_;
    std::filesystem::path staged_;
    std::vector<std::filesystem::path> madeDirectories_;  // innermost first
#ifdef _WIN32
    void* handle_ = nullptr;  // a HANDLE; null when closed
#else
    int fd_ = -1;
#endif
};

// The name of a staged file: hidden where names starting with a dot are, different for every
// call in this process and, with the process id and a random part, from other processes.
std::filesystem::path stagedName();

}  // namespace objects
