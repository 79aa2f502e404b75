/*
 * Builds the property set a virtual Sony body starts with, pairing each code it accepts with the
 * text it shows. The camera checks absolute writes against these lists and finds dial positions by
 * their text. On a body that steps its settings it also moves to the neighbouring entry, so the
 * order of the f-number, compensation, shutter and ISO lists is behaviour, not just layout.
 */
#include "cameras/sony_properties.h"

#include "cameras/ptp_codes.h"

namespace sim::detail {
namespace {

// Hundredths, in thirds of a stop.
std::vector<ShownValue> fNumbers() {
    return {{280, "2.8"}, {320, "3.2"}, {350, "3.5"}, {400, "4.0"}, {450, "4.5"}, {500, "5.0"}, {560, "5.6"},
            {630, "6.3"}, {710, "7.1"}, {800, "8.0"}, {900, "9.0"}, {1000, "10"}, {1100, "11"}, {1300, "13"},
            {1400, "14"}, {1600, "16"}, {1800, "18"}, {2000, "20"}, {2200, "22"}};
}

// Thousandths of a stop; Sony writes a third as 300 and two thirds as 700.
std::vector<ShownValue> compensations() {
    // Codes must match exactly: a write of 333 for a third of a stop is refused, 300 is taken.
    return {{-3000, "-3.0"}, {-2700, "-2.7"}, {-2300, "-2.3"}, {-2000, "-2.0"}, {-1700, "-1.7"},
            {-1300, "-1.3"}, {-1000, "-1.0"}, {-700, "-0.7"},  {-300, "-0.3"},  {0, "0.0"},
            {300, "+0.3"},   {700, "+0.7"},   {1000, "+1.0"},  {1300, "+1.3"},  {1700, "+1.7"},
            {2000, "+2.0"},  {2300, "+2.3"},  {2700, "+2.7"},  {3000, "+3.0"}};
}

// The denominator must fit in 16 bits, or it would run into the numerator. 1/100 gives 0x00010064,
// and 30 seconds, as 300/10, gives 0x012C000A.
constexpr std::int64_t fraction(std::int64_t numerator, std::int64_t denominator) {
    return numerator << 16 | denominator;
}

// Numerator in the high 16 bits, denominator in the low; 0 is bulb.
std::vector<ShownValue> shutterSpeeds() {
    std::vector<ShownValue> speeds = {
        {fraction(300, 10), "30"}, {fraction(250, 10), "25"}, {fraction(200, 10), "20"}, {fraction(150, 10), "15"},
        {fraction(130, 10), "13"}, {fraction(100, 10), "10"}, {fraction(80, 10), "8"},   {fraction(60, 10), "6"},
        {fraction(50, 10), "5"},   {fraction(40, 10), "4"},   {fraction(32, 10), "3.2"}, {fraction(25, 10), "2.5"},
        {fraction(20, 10), "2"},   {fraction(16, 10), "1.6"}, {fraction(13, 10), "1.3"}, {fraction(10, 10), "1"},
        {fraction(8, 10), "0.8"},  {fraction(6, 10), "0.6"},  {fraction(5, 10), "0.5"},  {fraction(4, 10), "0.4"},
        {fraction(3, 10), "0.3"},
    };
    // Rising denominators continue the long-to-short order of the list above, which the camera's
    // stepping relies on: a step up picks the entry before.
    for (int denominator :
         {4,   5,   6,   8,   10,  13,  15,  20,   25,   30,   40,   50,   60,   80,   100,  125,  160,
          200, 250, 320, 400, 500, 640, 800, 1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 6400, 8000}) {
        speeds.push_back({fraction(1, denominator), "1/" + std::to_string(denominator)});
    }
    // Being last, bulb is what one step down from 1/8000 reaches.
    speeds.push_back({0, "bulb"});
    return speeds;
}

// Bits 0 to 23; 0xFFFFFF is auto.
std::vector<ShownValue> isoSpeeds() {
    std::vector<ShownValue> speeds;
    for (int iso : {100,  125,  160,  200,  250,  320,  400,  500,   640,   800,   1000,  1250, 1600,
                    2000, 2500, 3200, 4000, 5000, 6400, 8000, 10000, 12800, 16000, 20000, 25600}) {
        speeds.push_back({iso, std::to_string(iso)});
    }
    // Auto follows the highest number, so a step up from 25600 selects it.
    speeds.push_back({0x00FFFFFF, "auto"});
    return speeds;
}

// The codes are in no numeric order; this property is written whole, not stepped. The text
// "fluorescent" stands for the warm variant's code alone.
std::vector<ShownValue> whiteBalances() {
    return {{2, "auto"},
            {4, "daylight"},
            {ptp::kSonyWhiteBalanceShade, "shade"},
            {ptp::kSonyWhiteBalanceCloudy, "cloudy"},
            {6, "tungsten"},
            {ptp::kSonyWhiteBalanceFluorescentWarm, "fluorescent"},
            {7, "flash"},
            {ptp::kSonyWhiteBalanceKelvin, "kelvin"},
            {ptp::kSonyWhiteBalanceCustom1, "custom"}};
}

}  // namespace

PropertySet sonyPropertySet() {
    PropertySet set;
    set.add({ptp::kPropFNumber, ptp::kTypeUInt16, true, 280, fNumbers(), "aperture"});
    // With no setting name the dial cannot reach this property, but a host can still write one of
    // the four codes.
    set.add({0x500E, ptp::kTypeUInt16, true, 3, {{1, "M"}, {2, "P"}, {3, "A"}, {4, "S"}}, ""});  // exposure program
    set.add({ptp::kPropExposureBias, ptp::kTypeInt16, true, 0, compensations(), "exposure_compensation"});
    set.add({ptp::kSonyPropShutterSpeed, ptp::kTypeUInt32, true, fraction(1, 100), shutterSpeeds(), "shutter_speed"});
    set.add({ptp::kSonyPropIso, ptp::kTypeUInt32, true, 100, isoSpeeds(), "iso"});
    // The 0 here stays put; when the camera lists its properties it writes the count of waiting
    // shots instead.
    set.add({ptp::kSonyPropObjectInMemory, ptp::kTypeUInt16, false, 0, {}, ""});
    set.add({ptp::kPropWhiteBalance, ptp::kTypeUInt16, true, 2, whiteBalances(), "white_balance"});
    // Starts at 1, the camera's unlocked indication. The AutoFocus control changes it directly, so
    // it needs no list of allowed values.
    set.add({ptp::kSonyPropFocusIndication, ptp::kTypeUInt16, false, 1, {}, ""});
    return set;
}

}  // namespace sim::detail
