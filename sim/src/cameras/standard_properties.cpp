// The standard device properties of a Nikon body and of a generic camera: battery level,
// exposure index, f-number, exposure time, exposure bias and white balance, in the
// standard's encodings (and Nikon's own white balance codes).
#include <iterator>

#include "cameras/properties.h"
#include "cameras/ptp_codes.h"

namespace sim::detail {
namespace {

// Lets a braced list be used where a vector is wanted, copying its entries. The tables below are
// built through it during static initialization, so a static initializer in another source file
// must not count on them being ready.
std::vector<ShownValue> shown(std::initializer_list<ShownValue> values) { return values; }

// f-numbers in hundredths, in thirds of a stop.
const std::vector<ShownValue> kFNumbers = shown({
    {280, "2.8"}, {320, "3.2"}, {350, "3.5"}, {400, "4.0"}, {450, "4.5"}, {500, "5.0"}, {560, "5.6"},
    {630, "6.3"}, {710, "7.1"}, {800, "8.0"}, {900, "9.0"}, {1000, "10"}, {1100, "11"}, {1300, "13"},
    {1400, "14"}, {1600, "16"}, {1800, "18"}, {2000, "20"}, {2200, "22"},
});

// Exposure times in ten-thousandths of a second, as the standard counts them: the fastest
// speeds come out rounded (1/3200 is 3), which is why the list stops there.
const std::vector<ShownValue> kExposureTimes = shown({
    {300000, "30"}, {250000, "25"}, {200000, "20"}, {150000, "15"}, {130000, "13"}, {100000, "10"}, {80000, "8"},
    {60000, "6"},   {50000, "5"},   {40000, "4"},   {32000, "3.2"}, {25000, "2.5"}, {20000, "2"},   {16000, "1.6"},
    {13000, "1.3"}, {10000, "1"},   {8000, "0.8"},  {6000, "0.6"},  {5000, "0.5"},  {4000, "0.4"},  {3000, "0.3"},
    {2500, "1/4"},  {2000, "1/5"},  {1667, "1/6"},  {1250, "1/8"},  {1000, "1/10"}, {769, "1/13"},  {667, "1/15"},
    {500, "1/20"},  {400, "1/25"},  {333, "1/30"},  {250, "1/40"},  {200, "1/50"},  {167, "1/60"},  {125, "1/80"},
    {100, "1/100"}, {80, "1/125"},  {63, "1/160"},  {50, "1/200"},  {40, "1/250"},  {31, "1/320"},  {25, "1/400"},
    {20, "1/500"},  {16, "1/640"},  {13, "1/800"},  {10, "1/1000"}, {8, "1/1250"},  {6, "1/1600"},  {5, "1/2000"},
    {4, "1/2500"},  {3, "1/3200"},
});

// Thousandths of a stop, in thirds, three stops either way.
const std::vector<ShownValue> kBiases = shown({
    {-3000, "-3.0"}, {-2667, "-2.7"}, {-2333, "-2.3"}, {-2000, "-2.0"}, {-1667, "-1.7"},
    {-1333, "-1.3"}, {-1000, "-1.0"}, {-667, "-0.7"},  {-333, "-0.3"},  {0, "0.0"},
    {333, "+0.3"},   {667, "+0.7"},   {1000, "+1.0"},  {1333, "+1.3"},  {1667, "+1.7"},
    {2000, "+2.0"},  {2333, "+2.3"},  {2667, "+2.7"},  {3000, "+3.0"},
});

// Auto, when wanted, goes first, followed by the numbers in the order given. The numbers must stay
// below 0xFFFF, both to fit the 16-bit type the property uses and to remain distinct from auto.
std::vector<ShownValue> isoValues(bool withAuto, std::initializer_list<int> numbers) {
    std::vector<ShownValue> values;
    if (withAuto) values.push_back({0xFFFF, "auto"});
    for (int n : numbers) values.push_back({n, std::to_string(n)});
    return values;
}

// Both ends are included and the table's order is kept: 400 to 2200 drops 2.8, 3.2 and 3.5 from
// the f-numbers. If from is above to, the result is empty, and a property given it would allow no
// value.
std::vector<ShownValue> between(const std::vector<ShownValue>& all, std::int64_t from, std::int64_t to) {
    std::vector<ShownValue> part;
    for (const ShownValue& v : all) {
        if (v.code >= from && v.code <= to) part.push_back(v);
    }
    return part;
}

// The constructor takes no range, so it is set afterwards. The list of values stays empty, and the
// range form of 0 to 100 in steps of 1 is what the description dataset reports.
SimProperty battery() {
    SimProperty p{ptp::kPropBatteryLevel, ptp::kTypeUInt8, false, kBatteryPercent, {}, ""};
    p.range = std::array<std::int64_t, 3>{0, 100, 1};
    return p;
}

}  // namespace

// Fills the set for a Nikon or generic body and returns it empty for any other kind. The lists are
// copied into the set, so changing one camera's properties leaves the shared tables as they are.
// Each starting value must be among the values allowed beside it, since add does not check this.
PropertySet standardPropertySet(CameraKind kind) {
    PropertySet set;
    if (kind == CameraKind::Nikon) {
        set.add(battery());
        // This list has no auto entry, so looking up the text "auto" for iso finds nothing on this
        // body.
        set.add({ptp::kPropExposureIndex, ptp::kTypeUInt16, true, 400,
                 isoValues(false, {100,  125,  160,  200,  250,  320,  400,  500,   640,   800,   1000,  1250, 1600,
                                   2000, 2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600}),
                 "iso"});
        set.add({ptp::kPropFNumber, ptp::kTypeUInt16, true, 560, between(kFNumbers, 400, 2200), "aperture"});
        // Works on a copy, because bulb belongs to this body alone and the generic one uses the
        // table unchanged.
        std::vector<ShownValue> times = kExposureTimes;
        // As a 64-bit number this is 4294967295, not -1. It matches what valueOf returns for four
        // FF bytes of an unsigned type, where no sign is extended.
        times.push_back({0xFFFFFFFF, "bulb"});
        // The starting value 80 is 1/125 second: 10000 / 125 = 80.
        set.add({ptp::kPropExposureTime, ptp::kTypeUInt32, true, 80, times, "shutter_speed"});
        // Negative codes rely on the signed type: -333 travels as 0xFEB3 and is read back as -333.
        set.add({ptp::kPropExposureBias, ptp::kTypeInt16, true, 0, kBiases, "exposure_compensation"});
        set.add({ptp::kPropWhiteBalance, ptp::kTypeUInt16, true, 2,
                 shown({{2, "auto"},
                        {4, "daylight"},
                        {ptp::kNikonWhiteBalanceCloudy, "cloudy"},
                        {ptp::kNikonWhiteBalanceShade, "shade"},
                        {6, "tungsten"},
                        {5, "fluorescent"},
                        {7, "flash"},
                        {ptp::kNikonWhiteBalanceKelvin, "kelvin"},
                        {ptp::kNikonWhiteBalancePreset, "custom"}}),
                 "white_balance"});
    } else if (kind == CameraKind::Generic) {
        set.add(battery());
        // Starts on auto, the entry isoValues puts first; the numbers run from 160 to 12800.
        set.add({ptp::kPropExposureIndex, ptp::kTypeUInt16, true, 0xFFFF,
                 isoValues(true, {160,  200,  250,  320,  400,  500,  640,  800,  1000,  1250,
                                  1600, 2000, 2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800}),
                 "iso"});
        // Narrower than the Nikon lens at the small end but wider at the large one: 2.8 to 16,
        // starting at 4.0.
        set.add({ptp::kPropFNumber, ptp::kTypeUInt16, true, 400, between(kFNumbers, 280, 1600), "aperture"});
        set.add({ptp::kPropExposureTime, ptp::kTypeUInt32, true, 80, kExposureTimes, "shutter_speed"});
        set.add({ptp::kPropExposureBias, ptp::kTypeInt16, true, 0, kBiases, "exposure_compensation"});
        // There are no codes here for shade, cloudy or kelvin, so looking up those texts finds
        // nothing. Custom is code 1, where the Nikon list uses its own preset code.
        set.add(
            {ptp::kPropWhiteBalance, ptp::kTypeUInt16, true, 2,
             shown({{2, "auto"}, {4, "daylight"}, {6, "tungsten"}, {5, "fluorescent"}, {7, "flash"}, {1, "custom"}}),
             "white_balance"});
    }
    return set;
}

}  // namespace sim::detail
