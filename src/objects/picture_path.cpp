#include "objects/picture_path.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "objects/destination.h"

namespace objects {
namespace {

constexpr std::string_view kSeparators = kPathSeparators;

#ifdef _WIN32
// The separator the folder's path uses: '/' when it has only those, else '\\'.
char separatorOf(std::string_view folder) {
    return folder.find('/') != std::string_view::npos && folder.find('\\') == std::string_view::npos ? '/' : '\\';
}
#else
char separatorOf(std::string_view) { return '/'; }
#endif

constexpr std::string_view kReplaced = "/\\:*?\"<>|";

// Windows reads a name as a device when what comes before its first dot, without trailing
// spaces, is one of them, in any letter case: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, and
// COM and LPT with a superscript 1, 2 or 3 ("CON .jpg" and "COM\u00b9.JPG" are devices).
bool isDeviceName(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper(base);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (upper == device) return true;
    }
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(upper).substr(3);
    if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
    // U+00B9, U+00B2, U+00B3 in UTF-8.
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

std::string safeFileName(std::string_view cameraName) {
    std::string name;
    for (char c : cameraName) {
        const auto byte = static_cast<unsigned char>(c);
        name += byte < 0x20 || byte == 0x7F || kReplaced.find(c) != std::string_view::npos ? '_' : c;
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (name.empty()) return "picture";
    if (isDeviceName(name)) return "_" + name;
    return name;
}

bool namesFolder(std::string_view path) {
    if (path.empty()) return false;
    if (kSeparators.find(path.back()) != std::string_view::npos) return true;
    const std::optional<std::filesystem::path> target = destinationPath(path);
    std::error_code ignored;
    return target && std::filesystem::is_directory(*target, ignored);
}

std::string picturePath(std::string_view path, std::string_view cameraName) {
    if (!namesFolder(path)) return std::string(path);
    return pictureInFolder(path, cameraName);
}

std::string pictureInFolder(std::string_view folder, std::string_view cameraName) {
    std::string joined(folder);
    if (!joined.empty() && kSeparators.find(joined.back()) == std::string_view::npos) joined += separatorOf(folder);
    return joined + safeFileName(cameraName);
}

}  // namespace objects
