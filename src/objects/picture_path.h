// Where a picture goes when the host names a folder (capture with a folder path, tethering):
// the camera's file name inside it, made safe to use as one file name.
#pragma once

#include <string>
#include <string_view>

namespace objects {

// The separators of a path: '/', and '\\' on Windows.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif

// The camera's file name as one plain file name: characters that would name another folder,
// a drive, a stream or a device (separators, ':', '*', '?', '"', '<', '>', '|', control
// characters) become '_', trailing dots and spaces go, a device name of Windows (CON, NUL,
// COM1 ...) gets a leading '_', and a name left empty, "." or ".." becomes "picture".
std::string safeFileName(std::string_view cameraName);

// Whether the host's path names a folder: it ends in a separator ('/', and '\\' on Windows)
// or names a directory that exists.
bool namesFolder(std::string_view path);

// The path of the picture: path itself when it names a file, else safeFileName(cameraName)
// inside it, joined with a separator unless it ends in one ('/' on POSIX; on Windows '/' for a
// path written with '/' only, else '\\').
std::string picturePath(std::string_view path, std::string_view cameraName);

// safeFileName(cameraName) inside the folder, whether or not the folder ends in a separator.
std::string pictureInFolder(std::string_view folder, std::string_view cameraName);

}  // namespace objects
