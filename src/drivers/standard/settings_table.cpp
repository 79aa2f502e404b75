/*
 * Translates between setting names, standard device property codes and the texts shown for their
 * values. One table gives the property of a name and the name of a property; standardText turns a
 * raw code into text, taking special codes out before the numeric formatting. A code without a
 * text gives nothing, so callers must expect an empty result.
 */
#include "drivers/standard/settings_table.h"

#include <cmath>
#include <iterator>

#include "drivers/standard/ptp_codes.h"
#include "settings/texts.h"
#include "wpd/ptp_codes.h"

namespace drivers {
namespace {

using settings::CodeText;
using settings::Name;
namespace words = settings::words;

// Searched in both directions, by standardProperty and standardSetting, so each name and each
// property stands here once.
constexpr settings::Keyed<std::uint16_t> kProperties[] = {
    {Name::Iso, ptp::kPropExposureIndex},         {Name::Aperture, ptp::kPropFNumber},
    {Name::ShutterSpeed, ptp::kPropExposureTime}, {Name::ExposureCompensation, ptp::kPropExposureBias},
    {Name::WhiteBalance, ptp::kPropWhiteBalance},
};

// Tested before the numeric path, which would otherwise format it as ISO 65535.
constexpr std::int64_t kIsoAuto = 0xFFFF;
constexpr std::int64_t kExposureBulb = 0xFFFFFFFF;
// ExposureTime counts ten-thousandths of a second.
constexpr std::int64_t kTimeUnits = 10'000;

constexpr CodeText kWhiteBalance[] = {
    {1, words::kCustom},      {2, words::kAuto},     {4, words::kDaylight},
    {5, words::kFluorescent}, {6, words::kTungsten}, {7, words::kFlash},
};

constexpr CodeText kNikonWhiteBalance[] = {
    {ptp::kNikonWhiteBalanceCloudy, words::kCloudy},
    {ptp::kNikonWhiteBalanceShade, words::kShade},
    {ptp::kNikonWhiteBalanceKelvin, words::kKelvin},
    {ptp::kNikonWhiteBalancePreset, words::kCustom},
};

// The speeds a camera marks below 0.3 s, as 1/n: a time of ten-thousandths cannot say 1/3200
// or 1/8000 exactly, so it is read as the nearest of these.
constexpr int kMarkedSpeeds[] = {4,    5,    6,    8,    10,   13,   15,   20,   25,   30,  40,  50,
                                 60,   80,   100,  125,  160,  200,  250,  320,  400,  500, 640, 800,
                                 1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 6400, 8000};

std::string exposureTimeText(std::int64_t units) {
    // The limit is 10000 * 3 / 10 = 3000 units, or 0.3 s. From there on the time is formatted from
    // its exact units.
    if (units >= kTimeUnits * 3 / 10) return settings::exposureTimeText(static_cast<std::uint64_t>(units), kTimeUnits);
    // Divides by the units, so zero must be kept out; standardText turns away codes of zero and
    // below. 3 units give 3333.3, which ends as "1/3200".
    const double per = static_cast<double>(kTimeUnits) / static_cast<double>(units);
    int nearest = kMarkedSpeeds[0];
    for (int speed : kMarkedSpeeds) {
        // Logarithms compare ratios, not differences, as the speeds grow by steps of a factor. For
        // 3333.3, 3200 is off by 0.04 and 4000 by 0.18.
        if (std::abs(std::log(speed / per)) < std::abs(std::log(nearest / per))) nearest = speed;
    }
    std::string text = "1/";
    text += std::to_string(nearest);
    return text;
}

}  // namespace

std::uint16_t standardProperty(Name name) { return settings::keyOf(kProperties, name); }

std::optional<Name> standardSetting(std::uint16_t property) { return settings::nameOf(kProperties, property); }

std::optional<std::string> standardText(Name name, std::int64_t code, VendorCodes vendor) {
    switch (name) {
        case Name::Iso:
            if (code == kIsoAuto) return std::string(words::kAuto);
            if (code <= 0) return std::nullopt;
            return settings::isoText(static_cast<std::uint32_t>(code));
        case Name::Aperture:
            if (code <= 0) return std::nullopt;
            return settings::apertureText(static_cast<std::uint32_t>(code));
        case Name::ShutterSpeed:
            if (code == kExposureBulb) return std::string(words::kBulb);
            // Besides zero and below, the codes 0xFFFFFFF0 to 0xFFFFFFFE just under bulb are
            // refused as times.
            if (code <= 0 || code > kExposureBulb - 16) return std::nullopt;
            return exposureTimeText(code);
        // Zero and negative codes are valid here, so there is no range check; the cast brings back
        // the sign of a 32-bit value.
        case Name::ExposureCompensation: return settings::exposureBiasText(static_cast<std::int32_t>(code));
        case Name::WhiteBalance:
            // The standard's codes go first; Nikon's are tried only for a code not found there.
            if (auto text = settings::textIn(kWhiteBalance, code)) return text;
            if (vendor == VendorCodes::Nikon) return settings::textIn(kNikonWhiteBalance, code);
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace drivers
