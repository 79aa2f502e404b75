/*
 * Cuts the serial out of a device interface path by locating the `#` marks around its instance
 * part, and folds ASCII letters by hand so that no locale takes part.
 */
#include "discovery/device_serial.h"

namespace discovery {
namespace {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only text is folded, so upper must already be in upper case.
bool sameLetters(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (upperAscii(text[i]) != upper[i]) return false;
    return true;
}

}  // namespace

std::string serialInDeviceId(std::string_view deviceId) {
    constexpr std::string_view kUsbPrefix = R"(\\?\USB#)";
    if (deviceId.size() < kUsbPrefix.size() || !sameLetters(deviceId.substr(0, kUsbPrefix.size()), kUsbPrefix)) {
        return {};
    }
    const std::size_t second = deviceId.find('#', kUsbPrefix.size());
    if (second == std::string_view::npos) return {};
    const std::size_t end = deviceId.find('#', second + 1);
    if (end == std::string_view::npos) return {};
    // In the header's example the marks sit at 25 and 38, so the 12 characters from 26 on are
    // taken.
    const std::string_view instance = deviceId.substr(second + 1, end - second - 1);
    if (instance.empty() || instance.find('&') != std::string_view::npos) return {};
    std::string serial;
    for (const char c : instance) serial += upperAscii(c);
    return serial;
}

}  // namespace discovery
