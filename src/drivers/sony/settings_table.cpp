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

// ISO: the number in bits 0 to 23, 0xFFFFFF for auto; the bits above are modes (multi-frame
// noise reduction and the like), which have no text of their own.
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
};

}  // namespace

std::uint16_t sonyProperty(Name name) { return settings::keyOf(kProperties, name); }

std::optional<Name> sonySetting(std::uint16_t property) { return settings::nameOf(kProperties, property); }

std::optional<std::string> sonyText(Name name, std::int64_t code) {
    switch (name) {
        case Name::Iso:
            if (code < 0 || (code & ~kIsoMask) != 0 || code == 0) return std::nullopt;
            if (code == kIsoAuto) return std::string(words::kAuto);
            return settings::isoText(static_cast<std::uint32_t>(code));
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

}  // namespace drivers
