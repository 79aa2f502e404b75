// The platform's own GUID formatting.
#include "core/guid_format.h"

namespace sim::detail {
namespace {

constexpr wchar_t kHexDigits[] = L"0123456789ABCDEF";

// Fills the field from its right end, so short values get leading zeros: 0x1F in four digits
// becomes 001F. Returns the position after the field.
wchar_t* putHex(wchar_t* out, std::uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kHexDigits[value & 0xF];
        value >>= 4;
    }
    return out + digits;
}

}  // namespace

// 32 digits, four hyphens and two braces make the 38 characters; out needs room for the zero as
// well. Data4 is written byte by byte, in memory order.
void formatGuid(const GUID& guid, wchar_t* out) {
    *out++ = L'{';
    out = putHex(out, guid.Data1, 8);
    *out++ = L'-';
    out = putHex(out, guid.Data2, 4);
    *out++ = L'-';
    out = putHex(out, guid.Data3, 4);
    *out++ = L'-';
    out = putHex(out, guid.Data4[0], 2);
    out = putHex(out, guid.Data4[1], 2);
    *out++ = L'-';
    for (int i = 2; i < 8; ++i) out = putHex(out, guid.Data4[i], 2);
    *out++ = L'}';
    *out = L'\0';
}

std::wstring guidText(const GUID& guid) {
    wchar_t text[kGuidTextLength + 1];
    formatGuid(guid, text);
    return text;
}

}  // namespace sim::detail
