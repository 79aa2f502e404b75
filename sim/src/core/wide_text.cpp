// The world's UTF-8 <-> UTF-16 helpers: lenient (invalid input becomes U+FFFD) and outside
// the counted platform calls.
#include <string>

#include "core/utf.h"
#include "sim/world.h"

namespace sim {

std::wstring widen(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    detail::decodeUtf8(utf8, false, [&out](wchar_t unit) { out.push_back(unit); });
    return out;
}

std::string narrow(std::wstring_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    detail::encodeUtf8(utf16, false, [&out](char byte) { out.push_back(byte); });
    return out;
}

}  // namespace sim
