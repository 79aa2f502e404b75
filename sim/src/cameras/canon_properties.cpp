/*
 * Builds the property table a virtual Canon starts with. Each helper returns one list that pairs
 * codes with the text shown for them, and canonPropertySet adds those lists to the set along with
 * a property code, a starting value and a name. Apertures, shutter speeds, ISO speeds and
 * compensations count eight codes to a stop, while white balance codes are plain labels. The set
 * is built afresh on each call and returned by value, so the functions share no state.
 */
#include "cameras/canon_properties.h"

#include "cameras/ptp_codes.h"

namespace sim::detail {
namespace {

// Eight steps a stop, thirds at +3 and +5.
std::vector<ShownValue> apertures() {
    return {{0x20, "2.8"}, {0x23, "3.2"}, {0x25, "3.5"}, {0x28, "4.0"}, {0x2B, "4.5"}, {0x2D, "5.0"}, {0x30, "5.6"},
            {0x33, "6.3"}, {0x35, "7.1"}, {0x38, "8.0"}, {0x3B, "9.0"}, {0x3D, "10"},  {0x40, "11"},  {0x43, "13"},
            {0x45, "14"},  {0x48, "16"},  {0x4B, "18"},  {0x4D, "20"},  {0x50, "22"}};
}

// Times halve every eight codes: 0x38 is 1 second, 0x40 is 0.5 and 0x48 is 1/4, so a higher code
// means a shorter exposure.
std::vector<ShownValue> shutterSpeeds() {
    return {{0x10, "30"},     {0x13, "25"},     {0x15, "20"},     {0x18, "15"},     {0x1B, "13"},     {0x1D, "10"},
            {0x20, "8"},      {0x23, "6"},      {0x25, "5"},      {0x28, "4"},      {0x2B, "3.2"},    {0x2D, "2.5"},
            {0x30, "2"},      {0x33, "1.6"},    {0x35, "1.3"},    {0x38, "1"},      {0x3B, "0.8"},    {0x3D, "0.6"},
            {0x40, "0.5"},    {0x43, "0.4"},    {0x45, "0.3"},    {0x48, "1/4"},    {0x4B, "1/5"},    {0x4D, "1/6"},
            {0x50, "1/8"},    {0x53, "1/10"},   {0x55, "1/13"},   {0x58, "1/15"},   {0x5B, "1/20"},   {0x5D, "1/25"},
            {0x60, "1/30"},   {0x63, "1/40"},   {0x65, "1/50"},   {0x68, "1/60"},   {0x6B, "1/80"},   {0x6D, "1/100"},
            {0x70, "1/125"},  {0x73, "1/160"},  {0x75, "1/200"},  {0x78, "1/250"},  {0x7B, "1/320"},  {0x7D, "1/400"},
            {0x80, "1/500"},  {0x83, "1/640"},  {0x85, "1/800"},  {0x88, "1/1000"}, {0x8B, "1/1250"}, {0x8D, "1/1600"},
            {0x90, "1/2000"}, {0x93, "1/2500"}, {0x95, "1/3200"}, {0x98, "1/4000"}, {0x9B, "1/5000"}, {0x9D, "1/6400"},
            {0xA0, "1/8000"}};
}

// Eight codes double the speed: 0x48 is 100 and 0x50 is 200. The 0x00 for auto lies off that
// scale.
std::vector<ShownValue> isoSpeeds() {
    return {{0x00, "auto"},  {0x48, "100"},  {0x4B, "125"},  {0x4D, "160"},   {0x50, "200"},   {0x53, "250"},
            {0x55, "320"},   {0x58, "400"},  {0x5B, "500"},  {0x5D, "640"},   {0x60, "800"},   {0x63, "1000"},
            {0x65, "1250"},  {0x68, "1600"}, {0x6B, "2000"}, {0x6D, "2500"},  {0x70, "3200"},  {0x73, "4000"},
            {0x75, "5000"},  {0x78, "6400"}, {0x7B, "8000"}, {0x7D, "10000"}, {0x80, "12800"}, {0x83, "16000"},
            {0x85, "20000"}, {0x88, "25600"}};
}

// A signed byte in its slot: -1/3 is 0xFD.
std::vector<ShownValue> compensations() {
    // Ordered by signed value, not by code: 0xE8 is 232, and 232 - 256 = -24, three stops down.
    return {{0xE8, "-3.0"}, {0xEB, "-2.7"}, {0xED, "-2.3"}, {0xF0, "-2.0"}, {0xF3, "-1.7"},
            {0xF5, "-1.3"}, {0xF8, "-1.0"}, {0xFB, "-0.7"}, {0xFD, "-0.3"}, {0x00, "0.0"},
            {0x03, "+0.3"}, {0x05, "+0.7"}, {0x08, "+1.0"}, {0x0B, "+1.3"}, {0x0D, "+1.7"},
            {0x10, "+2.0"}, {0x13, "+2.3"}, {0x15, "+2.7"}, {0x18, "+3.0"}};
}

std::vector<ShownValue> whiteBalances() {
    return {{0, "auto"},        {1, "daylight"}, {8, "shade"},  {2, "cloudy"}, {3, "tungsten"},
            {4, "fluorescent"}, {5, "flash"},    {6, "custom"}, {9, "kelvin"}};
}

}  // namespace

PropertySet canonPropertySet() {
    PropertySet set;
    // Each starting value must be a code from its own list; here 0x30 shows as 5.6.
    set.add({ptp::kCanonPropAperture, ptp::kTypeUInt32, true, 0x30, apertures(), "aperture"});
    set.add({ptp::kCanonPropShutterSpeed, ptp::kTypeUInt32, true, 0x6D, shutterSpeeds(), "shutter_speed"});
    set.add({ptp::kCanonPropIso, ptp::kTypeUInt32, true, 0x48, isoSpeeds(), "iso"});
    set.add(
        {ptp::kCanonPropExposureCompensation, ptp::kTypeUInt32, true, 0x00, compensations(), "exposure_compensation"});
    set.add({ptp::kCanonPropWhiteBalance, ptp::kTypeUInt32, true, 0, whiteBalances(), "white_balance"});
    // Battery power has no list of values and no name.
    set.add({ptp::kCanonPropBatteryPower, ptp::kTypeUInt32, false, kBatteryPercent, {}, ""});
    return set;
}

}  // namespace sim::detail
