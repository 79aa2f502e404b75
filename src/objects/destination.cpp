/*
 * Converts the host's UTF-8 text to a path and opens it for binary writing, reporting failure
 * through an empty optional or a failed stream.
 */
#include "objects/destination.h"

#include <system_error>

#include "wpd/text.h"

namespace objects {

std::optional<std::filesystem::path> destinationPath(std::string_view utf8) {
    if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
    const std::wstring wide = wpd::toWide(utf8);
    // Empty output from non-empty text marks a failed conversion; empty text itself passes.
    if (wide.empty() && !utf8.empty()) return std::nullopt;
#ifdef _WIN32
    return std::filesystem::path(wide);
#else
    // POSIX paths are bytes; the text was checked to be UTF-8 above.
    return std::filesystem::path(std::string(utf8));
#endif
}

std::ofstream openDestinationFile(std::string_view utf8) {
    const std::optional<std::filesystem::path> path = destinationPath(utf8);
    if (path) return openDestinationPath(*path);
    std::ofstream out;
    // A stream that was never opened still tests as good, so the failure is set by hand.
    out.setstate(std::ios::failbit);
    return out;
}

std::ofstream openDestinationPath(const std::filesystem::path& path) {
    std::error_code ignored;
    const std::filesystem::path parent = path.parent_path();
    // A bare "a.jpg" has no parent to create.
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out;
}

}  // namespace objects
