// UTF-8 <-> UTF-16 transcoding shared by the Windows conversion functions and the world's
// widen/narrow. UTF-16 code units are held one per wchar_t; a wchar_t above 0xFFFF is not
// a code unit and counts as invalid.
//
// Each function hands every output unit to `out` and returns false at the first invalid
// sequence when `strict`; otherwise each invalid sequence becomes U+FFFD and it returns true.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace sim::detail {

constexpr char32_t kReplacement = 0xFFFD;

// Invalid UTF-8 is replaced one maximal subpart at a time (the Unicode recommendation that
// Windows follows): a bad lead byte, a stray continuation byte, or the valid start of a
// sequence cut short by a wrong or missing byte each give one U+FFFD.
template <class Out>
bool decodeUtf8(std::string_view in, bool strict, Out&& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    auto emit = [&out](char32_t c) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out(static_cast<wchar_t>(c));
        }
    };
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            out(static_cast<wchar_t>(lead));
            ++p;
            continue;
        }
        int length = 0;
        char32_t c = 0;
        // Range allowed for the second byte; later bytes are always 0x80..0xBF. These
        // bounds exclude overlong forms, UTF-16 surrogates and values above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            if (strict) return false;
            emit(kReplacement);
            ++p;
            continue;
        }
        int taken = 1;
        for (; taken < length && p + taken < end; ++taken) {
            const unsigned char next = p[taken];
            const unsigned char lo = taken == 1 ? low : 0x80;
            const unsigned char hi = taken == 1 ? high : 0xBF;
            if (next < lo || next > hi) break;
            c = (c << 6) | (next & 0x3F);
        }
        if (taken < length) {
            if (strict) return false;
            emit(kReplacement);
        } else {
            emit(c);
        }
        p += taken;
    }
    return true;
}

// Unpaired surrogates and wchar_t values that are no UTF-16 code unit are invalid.
template <class Out>
bool encodeUtf8(std::wstring_view in, bool strict, Out&& out) {
    auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out(static_cast<char>(c));
        } else if (c < 0x800) {
            out(static_cast<char>(0xC0 | (c >> 6)));
            out(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out(static_cast<char>(0xE0 | (c >> 12)));
            out(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out(static_cast<char>(0xF0 | (c >> 18)));
            out(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(in[i]));
        char32_t c = unit;
        bool valid = unit <= 0xFFFF;
        if (valid && unit >= 0xD800 && unit <= 0xDFFF) {
            valid = false;
            if (unit <= 0xDBFF && i + 1 < in.size()) {
                const auto next = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(in[i + 1]));
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    c = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                    valid = true;
                    ++i;
                }
            }
        }
        if (!valid) {
            if (strict) return false;
            c = kReplacement;
        }
        put(c);
    }
    return true;
}

}  // namespace sim::detail
