/*
 * Each conversion to or from UTF-8 runs in two passes: the first call only measures, the second
 * fills a string of that size. guidToString formats into a fixed buffer, then goes through toUtf8.
 */
#include "wpd/text.h"

#include <climits>

namespace wpd {

std::string toUtf8(const WCHAR* text) {
    if (text == nullptr) return {};
    // The size includes the terminating zero, so 1 means an empty text and 0 a failure.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    if (written <= 1) return {};
    // Drops the terminator that length -1 makes the converter count: "abc" reports 4 and is cut to
    // 3.
    out.resize(static_cast<std::size_t>(written) - 1);
    return out;
}

std::wstring toWide(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    const int written = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), size);
    if (written <= 0) return {};
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string guidToString(const GUID& guid) {
    // 38 characters (32 digits, 4 hyphens, 2 braces) and the terminating zero.
    WCHAR buffer[39] = {};
    if (StringFromGUID2(guid, buffer, 39) <= 0) return {};
    return toUtf8(buffer);
}

}  // namespace wpd
