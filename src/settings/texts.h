// The texts photographers write for exposure values, made from the numbers cameras encode
// them as, and the one form of a maker's table from its codes to such texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace settings {

// ISO "auto", and white balance's words.
namespace words {
inline constexpr std::string_view kAuto = "auto";
// Auto white balance that keeps whites white under warm light (white priority).
inline constexpr std::string_view kAutoWhite = "auto_white";
inline constexpr std::string_view kDaylight = "daylight";
inline constexpr std::string_view kCloudy = "cloudy";
inline constexpr std::string_view kShade = "shade";
inline constexpr std::string_view kTungsten = "tungsten";
inline constexpr std::string_view kFluorescent = "fluorescent";
inline constexpr std::string_view kFlash = "flash";
inline constexpr std::string_view kCustom = "custom";
inline constexpr std::string_view kKelvin = "kelvin";
inline constexpr std::string_view kBulb = "bulb";
inline constexpr std::string_view kUnderwater = "underwater";
}  // namespace words

// The ISO number: "100", "12800".
std::string isoText(std::uint32_t iso);

// The f-number from hundredths: one decimal below 10 ("1.4", "4.0", "5.6"), whole numbers
// from 10 on ("11", "22"), two decimals where one does not say it ("0.95").
std::string apertureText(std::uint32_t hundredths);

// A time in seconds, numerator over denominator (a zero in either: "bulb"): seconds with
// at most one decimal from 0.3 s on ("0.3", "0.5", "1.3", "30"), and "1/n" below that, n
// rounded to a whole number ("1/4", "1/125").
std::string exposureTimeText(std::uint64_t numerator, std::uint64_t denominator);

// Exposure compensation from thousandths of a stop, to one decimal, with its sign unless it
// is zero: "+0.3", "-1.0", "0.0".
std::string exposureBiasText(std::int32_t thousandths);

// A code that has no text of its own, as a text: "0x" and its hex digits, four for a code
// that fits in 16 bits, eight for 32 bits, else sixteen ("0x8031", "0x01000320").
std::string codeText(std::int64_t code);

// One row of a maker's table.
struct CodeText {
    std::int64_t code;
    std::string_view text;
};

std::optional<std::string> textIn(std::span<const CodeText> table, std::int64_t code);

}  // namespace settings
