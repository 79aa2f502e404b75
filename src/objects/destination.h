// Where a download goes: the host's UTF-8 path made a file-system path, its missing
// directories created, the file opened for writing.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

namespace objects {

// The file-system path of the host's text, or nothing when the text is not valid UTF-8 or
// holds a NUL byte (which the file system would silently cut the path at).
std::optional<std::filesystem::path> destinationPath(std::string_view utf8);

// Creates the missing directories of the path's parent (errors ignored) and opens the file
// for writing in binary mode, created or truncated. A path that cannot be converted creates
// nothing. The stream is in the failed state when anything went wrong; nothing is thrown.
std::ofstream openDestinationFile(std::string_view utf8);
// The same for a path already converted.
std::ofstream openDestinationPath(const std::filesystem::path& path);

}  // namespace objects
