#include "drivers/sony/settings_table.h"

#include "drivers/sony/settings_codes.h"
#include "settings/texts.h"
#include "wpd/ptp_codes.h"

namespace drivers {
namespace {

using settings::CodeText;
using settings::Name;
namespace words = settings::words;

constexpr settings::Keyed<std::uint16_t> kProperties[] = {
    {Name::Iso, ptp::kSonyPropIso},
    {Name::Aperture, ptp::kPropFNumber},
    {Name::ShutterSpeed, ptp::kSonyPropShutterSpeed},
    {Name::ExposureCompensation, ptp::kPropExposureBias},
    {Name::WhiteBalance, ptp::kPropWhiteBalance},
};

// ISO: the number in bits 0 to 23, 0xFFFFFF for auto; the bits above are modes. Only the
// extended ISO's keeps the number's text; the others (multi-frame noise reduction and the
// like) have none of their own.
constexpr std::int64_t kIsoMask = 0xFFFFFF;
constexpr std::int64_t kIsoAuto = 0xFFFFFF;
// F-number "--" (no lens, or the lens does not say).
constexpr std::int64_t kNoFNumber = 0xFFFE;
// Shutter speed: numerator in the high 16 bits, denominator in the low; 0 for bulb.
constexpr std::int64_t kShutterBulb = 0;

constexpr CodeText kWhiteBalance[] = {
    {2, words::kAuto},
    {4, words::kDaylight},
    {ptp::kSonyWhiteBalanceShade, words::kShade},
    {ptp::kSonyWhiteBalanceCloudy, words::kCloudy},
    {6, words::kTungsten},
    {ptp::kSonyWhiteBalanceFluorescentWarm, words::kFluorescent},
    {ptp::kSonyWhiteBalanceFluorescentCool, words::kFluorescent},
    {ptp::kSonyWhiteBalanceFluorescentDay, words::kFluorescent},
    {ptp::kSonyWhiteBalanceFluorescentDaylight, words::kFluorescent},
    {7, words::kFlash},
    {ptp::kSonyWhiteBalanceKelvin, words::kKelvin},
    {ptp::kSonyWhiteBalanceCustom1, words::kCustom},
    {ptp::kSonyWhiteBalanceCustom2, words::kCustom},
    {ptp::kSonyWhiteBalanceCustom3, words::kCustom},
    {ptp::kSonyWhiteBalanceCustom, words::kCustom},
    {ptp::kSonyWhiteBalanceUnderwaterAuto, words::kUnderwater},
};

// The standard f-numbers in thirds of a stop, in hundredths.
constexpr std::int64_t kApertureStops[] = {100,  110,  120,  140,  160,  180,  200,  220,  250,  280,  320,  350,
                                           400,  450,  500,  560,  630,  710,  800,  900,  1000, 1100, 1300, 1400,
                                           1600, 1800, 2000, 2200, 2500, 2900, 3200, 3600, 4000, 4500};

// The table's text of the code; nothing when it has none.
std::optional<std::string> tableText(Name name, std::int64_t code) {
    switch (name) {
        case Name::Iso: {
            const std::int64_t modes = code & ~kIsoMask;
            if (code <= 0 || (modes != 0 && modes != ptp::kSonyIsoExtended)) return std::nullopt;
            const std::int64_t iso = code & kIsoMask;
            if (iso == kIsoAuto) return modes == 0 ? std::optional<std::string>(words::kAuto) : std::nullopt;
            if (iso == 0) return std::nullopt;
            return settings::isoText(static_cast<std::uint32_t>(iso));
        }
        case Name::Aperture:
            if (code <= 0 || code >= kNoFNumber) return std::nullopt;
            return settings::apertureText(static_cast<std::uint32_t>(code));
        case Name::ShutterSpeed: {
            if (code == kShutterBulb) return std::string(words::kBulb);
            const auto numerator = static_cast<std::uint64_t>(code >> 16 & 0xFFFF);
            const auto denominator = static_cast<std::uint64_t>(code & 0xFFFF);
            if (code < 0 || numerator == 0 || denominator == 0) return std::nullopt;
            return settings::exposureTimeText(numerator, denominator);
        }
        case Name::ExposureCompensation: return settings::exposureBiasText(static_cast<std::int32_t>(code));
        case Name::WhiteBalance: return settings::textIn(kWhiteBalance, code);
    }
    return std::nullopt;
}

}  // namespace

std::uint16_t sonyProperty(Name name) { return settings::keyOf(kProperties, name); }

std::optional<Name> sonySetting(std::uint16_t property) { return settings::nameOf(kProperties, property); }

std::optional<std::string> sonyText(Name name, std::int64_t code) {
    if (std::optional<std::string> text = tableText(name, code)) return text;
    return settings::codeText(code);
}

std::vector<std::int64_t> sonyApertureStops(std::int64_t low, std::int64_t high) {
    std::vector<std::int64_t> stops;
    for (std::int64_t stop : kApertureStops) {
        if (stop >= low && stop <= high) stops.push_back(stop);
    }
    return stops;
}

}  // namespace drivers
