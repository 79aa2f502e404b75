// WideCharToMultiByte and MultiByteToWideChar for CP_UTF8, with the Windows contract:
// a zero output size asks for the size, a length of -1 takes the text up to and including
// its terminating zero (and counts it), an explicit length adds no terminator, and a buffer
// that is too small fails with ERROR_INSUFFICIENT_BUFFER.
#include <climits>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "core/faults.h"
#include "core/utf.h"
#include "sim/com.h"

namespace {

int failConversion(DWORD error) {
    SetLastError(error);
    return 0;
}

// Runs `convert` with a sink that counts every unit and stores it while it fits.
template <class Unit, class Convert>
int convertInto(Unit* out, int capacity, Convert&& convert) {
    std::size_t produced = 0;
    bool overflow = false;
    const bool valid = convert([&](Unit unit) {
        if (capacity > 0) {
            if (produced < static_cast<std::size_t>(capacity)) {
                out[produced] = unit;
            } else {
                overflow = true;
            }
        }
        ++produced;
    });
    if (!valid) return failConversion(ERROR_NO_UNICODE_TRANSLATION);
    if (overflow) return failConversion(ERROR_INSUFFICIENT_BUFFER);
    if (produced > static_cast<std::size_t>(INT_MAX)) return failConversion(ERROR_INVALID_PARAMETER);
    return static_cast<int>(produced);
}

}  // namespace

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (const HRESULT hr = sim::detail::checkFault("WideCharToMultiByte"))
        return failConversion(sim::detail::win32ErrorOf(hr));
    if (CodePage != CP_UTF8) return failConversion(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~WC_ERR_INVALID_CHARS) != 0) return failConversion(ERROR_INVALID_FLAGS);
    // UTF-8 has no default character.
    if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) return failConversion(ERROR_INVALID_PARAMETER);
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (lpMultiByteStr == nullptr && cbMultiByte != 0)) {
        return failConversion(ERROR_INVALID_PARAMETER);
    }
    const std::size_t length =
        cchWideChar == -1 ? std::wcslen(lpWideCharStr) + 1 : static_cast<std::size_t>(cchWideChar);
    const bool strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
    return convertInto(lpMultiByteStr, cbMultiByte, [&](auto&& sink) {
        return sim::detail::encodeUtf8(std::wstring_view(lpWideCharStr, length), strict, sink);
    });
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
    if (const HRESULT hr = sim::detail::checkFault("MultiByteToWideChar"))
        return failConversion(sim::detail::win32ErrorOf(hr));
    if (CodePage != CP_UTF8) return failConversion(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~MB_ERR_INVALID_CHARS) != 0) return failConversion(ERROR_INVALID_FLAGS);
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (lpWideCharStr == nullptr && cchWideChar != 0)) {
        return failConversion(ERROR_INVALID_PARAMETER);
    }
    const std::size_t length =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
    const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    return convertInto(lpWideCharStr, cchWideChar, [&](auto&& sink) {
        return sim::detail::decodeUtf8(std::string_view(lpMultiByteStr, length), strict, sink);
    });
}
