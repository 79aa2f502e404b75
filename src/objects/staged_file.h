// A download's bytes written beside their destination under a name of their own, and put in
// place only once complete: until then a file at the destination stays as it was, and a
// staged file that is not committed is removed, with the directories made for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "objects/file_system.h"
#include "wpd/platform.h"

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
    // when either failed; the file is then abandoned. `ifHeld`: whether the rename waits a
    // while for another program that holds the file there (files::IfHeld).
    bool commit(files::IfHeld ifHeld = files::IfHeld::Wait);
    // As commit(), but whole bytes are never thrown away because the destination refused
    // them (another program holds the file there, a folder took its name): they are kept
    // under the first free name of name-1.ext, name-2.ext ... beside it, and error() says
    // why the destination refused. Where the file is now, or nothing when it could be put
    // nowhere, or not closed whole (the file is then abandoned).
    std::optional<std::filesystem::path> commitOrKeep();
    // Closes the file and gives it the destination's name, or, when a file or folder has
    // that name, the first free one of name-1.ext, name-2.ext ...: an existing file is never
    // replaced, and two files committed at once never take the same name. The name taken, or
    // nothing when that failed (the file is then abandoned).
    std::optional<std::filesystem::path> commitAsNew();
    // Closes and removes the file, then the directories made for it that are empty.
    void abandon();

    // The staged file's path (empty when none was made).
    const std::filesystem::path& path() const { return staged_; }
    const std::filesystem::path& destination() const { return destination_; }
    // Why the file could not be made, written or put in place: the system's error as an
    // HRESULT (objects/file_error.h); S_OK while nothing failed.
    HRESULT error() const { return error_; }

private:
    bool open();
    bool close();
    // The closed file given the first free name of the destination's numbered names from the
    // first-th on (numberedName); nothing when none could be taken (the file is then abandoned).
    std::optional<std::filesystem::path> takeFreeName(unsigned first);
    // The file is in place: nothing is left to remove.
    void placed();
    // Records the first failure's cause.
    void failed(HRESULT cause);

    std::filesystem::path destination_;
    std::filesystem::path staged_;
    std::vector<std::filesystem::path> madeDirectories_;  // innermost first
    HRESULT error_ = S_OK;
    files::NewFile file_;
};

// The name of a staged file: hidden where names starting with a dot are, different for every
// call in this process and, with the process id and a random part, from other processes.
std::filesystem::path stagedName();

// The n-th name tried for a file the bridge names: the name itself for 0, else its stem with
// "-n" before the extension ("IMG_0003.JPG" gives "IMG_0003-1.JPG").
std::filesystem::path numberedName(const std::filesystem::path& path, unsigned n);

}  // namespace objects
