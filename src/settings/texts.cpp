/*
 * Makes exposure texts from scaled integers with integer arithmetic alone, so every rounding is
 * spelled out where it happens. Two helpers write tenths and fractions for the functions above
 * them in the chain. A maker's other codes become text through a table row in textIn or as hex in
 * codeText.
 */
#include "settings/texts.h"

#include <numeric>

namespace settings {
namespace {

// Whole and tenths of a value in tenths: "4.5" for 45, "4" for 40 when the tenths may go.
std::string tenthsText(std::uint64_t tenths, bool keepZeroTenth) {
    std::string text = std::to_string(tenths / 10);
    if (keepZeroTenth || tenths % 10 != 0) {
        text += '.';
        text += static_cast<char>('0' + tenths % 10);
    }
    return text;
}

// "1/n".
std::string fractionText(std::uint64_t denominator) {
    std::string text = "1/";
    text += std::to_string(denominator);
    return text;
}

}  // namespace

std::string isoText(std::uint32_t iso) { return std::to_string(iso); }

std::string apertureText(std::uint32_t hundredths) {
    // Rounds half up: 1050 gives "11", while 999 stays below the limit and gives "9.99".
    if (hundredths >= 1000) return std::to_string((hundredths + 50) / 100);
    if (hundredths % 10 != 0) {
        std::string text = std::to_string(hundredths / 100);
        text += '.';
        text += static_cast<char>('0' + hundredths / 10 % 10);
        text += static_cast<char>('0' + hundredths % 10);
        return text;
    }
    return tenthsText(hundredths / 10, true);
}

std::string exposureTimeText(std::uint64_t numerator, std::uint64_t denominator) {
    if (numerator == 0 || denominator == 0) return std::string(words::kBulb);
    const std::uint64_t common = std::gcd(numerator, denominator);
    if (common > 1) {
        numerator /= common;
        denominator /= common;
    }
    // From 0.3 s on: seconds to the tenth.
    if (numerator * 10 >= denominator * 3) {
        // Adding half the denominator rounds to the nearest tenth: 1/3 gives (10 + 1) / 3 = 3, so
        // "0.3".
        return tenthsText((numerator * 10 + denominator / 2) / denominator, false);
    }
    // Rounds n the same way: 2/15 gives (15 + 1) / 2 = 8, so "1/8".
    return fractionText((denominator + numerator / 2) / numerator);
}

std::string exposureBiasText(std::int32_t thousandths) {
    // Division truncates toward zero, so the 50 takes the value's sign: 333 gives 3 and -333 gives
    // -3. Widening first keeps the sum from overflowing at the 32-bit limits.
    const std::int64_t tenths = (static_cast<std::int64_t>(thousandths) + (thousandths >= 0 ? 50 : -50)) / 100;
    // Values from -49 to 49 end here, so zero never gets a sign.
    if (tenths == 0) return "0.0";
    const std::uint64_t size = static_cast<std::uint64_t>(tenths < 0 ? -tenths : tenths);
    std::string text(1, tenths < 0 ? '-' : '+');
    text += tenthsText(size, true);
    return text;
}

std::string codeText(std::int64_t code) {
    // A negative code wraps to its 64-bit pattern and so takes sixteen digits.
    const auto bits = static_cast<std::uint64_t>(code);
    const int digits = bits <= 0xFFFF ? 4 : bits <= 0xFFFFFFFF ? 8 : 16;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "0x";
    for (int i = digits - 1; i >= 0; --i) text += kHex[bits >> (4 * i) & 0xF];
    return text;
}

std::optional<std::string> textIn(std::span<const CodeText> table, std::int64_t code) {
    for (const CodeText& row : table) {
        if (row.code == code) return std::string(row.text);
    }
    return std::nullopt;
}

}  // namespace settings
