/*
 * Maps setting names to EOS property codes and back, and turns a value's code into the text shown
 * for it. A raw 4-byte slot is first reduced by canonCode, and canonText then looks the code up in
 * its setting's table. Exposure compensation has no table: its text is worked out from the steps.
 * Everything here is constant, so calls do not depend on each other.
 */
#include "drivers/canon/settings_table.h"

#include "drivers/canon/settings_codes.h"
#include "settings/texts.h"

namespace drivers {
namespace {

using settings::CodeText;
using settings::Name;
namespace words = settings::words;

// Searched in both directions, by name in canonProperty and by property in canonSetting, so a name
// or a property belongs in one row only.
constexpr settings::Keyed<std::uint32_t> kProperties[] = {
    {Name::Iso, ptp::kCanonPropIso},
    {Name::Aperture, ptp::kCanonPropAperture},
    {Name::ShutterSpeed, ptp::kCanonPropShutterSpeed},
    {Name::ExposureCompensation, ptp::kCanonPropExposureCompensation},
    {Name::WhiteBalance, ptp::kCanonPropWhiteBalance},
};

// Eight steps a stop; a third is +3 or +5.
constexpr CodeText kIso[] = {
    {0x00, words::kAuto}, {0x40, "50"},    {0x48, "100"},    {0x4B, "125"},   {0x4D, "160"},   {0x50, "200"},
    {0x53, "250"},        {0x55, "320"},   {0x58, "400"},    {0x5B, "500"},   {0x5D, "640"},   {0x60, "800"},
    {0x63, "1000"},       {0x65, "1250"},  {0x68, "1600"},   {0x6B, "2000"},  {0x6D, "2500"},  {0x70, "3200"},
    {0x73, "4000"},       {0x75, "5000"},  {0x78, "6400"},   {0x7B, "8000"},  {0x7D, "10000"}, {0x80, "12800"},
    {0x83, "16000"},      {0x85, "20000"}, {0x88, "25600"},  {0x8B, "32000"}, {0x8D, "40000"}, {0x90, "51200"},
    {0x93, "64000"},      {0x95, "80000"}, {0x98, "102400"},
};

// The same eight steps a stop: 0x20 is 2.8 and 0x28, one stop on, is 4.0; the thirds between are
// 0x23 (3.2) and 0x25 (3.5).
constexpr CodeText kAperture[] = {
    {0x08, "1.0"}, {0x0B, "1.1"}, {0x0D, "1.2"}, {0x10, "1.4"}, {0x13, "1.6"}, {0x15, "1.8"}, {0x18, "2.0"},
    {0x1B, "2.2"}, {0x1D, "2.5"}, {0x20, "2.8"}, {0x23, "3.2"}, {0x25, "3.5"}, {0x28, "4.0"}, {0x2B, "4.5"},
    {0x2D, "5.0"}, {0x30, "5.6"}, {0x33, "6.3"}, {0x35, "7.1"}, {0x38, "8.0"}, {0x3B, "9.0"}, {0x3D, "10"},
    {0x40, "11"},  {0x43, "13"},  {0x45, "14"},  {0x48, "16"},  {0x4B, "18"},  {0x4D, "20"},  {0x50, "22"},
    {0x53, "25"},  {0x55, "29"},  {0x58, "32"},  {0x5B, "36"},  {0x5D, "40"},  {0x60, "45"},
};

// Codes rise as the time gets shorter, eight a stop: 0x38 is 1 second, 0x40 is 0.5, 0x48 is 1/4.
// The two worded rows at the top are not times on that scale.
constexpr CodeText kShutterSpeed[] = {
    {0x00, words::kAuto}, {0x0C, words::kBulb}, {0x10, "30"},     {0x13, "25"},     {0x15, "20"},     {0x18, "15"},
    {0x1B, "13"},         {0x1D, "10"},         {0x20, "8"},      {0x23, "6"},      {0x25, "5"},      {0x28, "4"},
    {0x2B, "3.2"},        {0x2D, "2.5"},        {0x30, "2"},      {0x33, "1.6"},    {0x35, "1.3"},    {0x38, "1"},
    {0x3B, "0.8"},        {0x3D, "0.6"},        {0x40, "0.5"},    {0x43, "0.4"},    {0x45, "0.3"},    {0x48, "1/4"},
    {0x4B, "1/5"},        {0x4D, "1/6"},        {0x50, "1/8"},    {0x53, "1/10"},   {0x55, "1/13"},   {0x58, "1/15"},
    {0x5B, "1/20"},       {0x5D, "1/25"},       {0x60, "1/30"},   {0x63, "1/40"},   {0x65, "1/50"},   {0x68, "1/60"},
    {0x6B, "1/80"},       {0x6D, "1/100"},      {0x70, "1/125"},  {0x73, "1/160"},  {0x75, "1/200"},  {0x78, "1/250"},
    {0x7B, "1/320"},      {0x7D, "1/400"},      {0x80, "1/500"},  {0x83, "1/640"},  {0x85, "1/800"},  {0x88, "1/1000"},
    {0x8B, "1/1250"},     {0x8D, "1/1600"},     {0x90, "1/2000"}, {0x93, "1/2500"}, {0x95, "1/3200"}, {0x98, "1/4000"},
    {0x9B, "1/5000"},     {0x9D, "1/6400"},     {0xA0, "1/8000"},
};

// 23 is auto white balance with white priority.
constexpr CodeText kWhiteBalance[] = {
    {0, words::kAuto},  {1, words::kDaylight}, {2, words::kCloudy}, {3, words::kTungsten}, {4, words::kFluorescent},
    {5, words::kFlash}, {6, words::kCustom},   {8, words::kShade},  {9, words::kKelvin},   {23, words::kAutoWhite},
};

// Exposure compensation is a signed byte, eight steps a stop: whole stops and their thirds
// (+3, +5) and halves (+4), up to five stops either way. What the rest of its 4-byte slot
// holds is no part of it.
std::optional<std::string> exposureCompensationText(std::int64_t code) {
    // The cast brings back the sign that the mask drops: 0xF3 is 243 as a number, but -13 steps
    // here.
    const auto steps = static_cast<std::int8_t>(code & 0xFF);
    // Worked in int, so that even -128 can be negated; its 128 steps are 16 stops, which the limit
    // below refuses.
    const int size = steps < 0 ? -steps : steps;
    const int stops = size / 8;
    const int part = size % 8;
    int tenths = 0;
    // Eighths become the rounded tenths photographers read: 3/8 as .3, 4/8 as .5, 5/8 as .7. The
    // remainders 1, 2, 6 and 7 are neither thirds nor halves and have no text.
    switch (part) {
        case 0: tenths = 0; break;
        case 3: tenths = 3; break;
        case 4: tenths = 5; break;
        case 5: tenths = 7; break;
        default: return std::nullopt;
    }
    // Exactly 40 steps still pass as 5.0, while 43 (5 stops and a third) are refused. This also
    // keeps the stops to one digit, which the text below relies on.
    if (stops > 5 || (stops == 5 && part != 0)) return std::nullopt;
    // Zero carries no sign, so it leaves before one is put in front.
    if (size == 0) return std::string("0.0");
    std::string text(1, steps < 0 ? '-' : '+');
    // For 0xF3, 13 steps down are 1 stop and 5 eighths, giving "-1.7"; 0x0B, 11 steps up, gives
    // "+1.3".
    text += static_cast<char>('0' + stops);
    text += '.';
    text += static_cast<char>('0' + tenths);
    return text;
}

}  // namespace

std::uint32_t canonProperty(Name name) { return settings::keyOf(kProperties, name); }

std::optional<Name> canonSetting(std::uint32_t property) { return settings::nameOf(kProperties, property); }

// The result stays unsigned: a slot ending in 0xFD gives 253, not -3, whatever its upper bytes
// hold. Equal compensations so have equal codes, and exposureCompensationText restores the sign
// itself.
std::int64_t canonCode(Name name, std::int64_t slot) {
    return name == Name::ExposureCompensation ? (slot & 0xFF) : slot;
}

std::optional<std::string> canonText(Name name, std::int64_t code) {
    switch (name) {
        case Name::Iso: return settings::textIn(kIso, code);
        case Name::Aperture: return settings::textIn(kAperture, code);
        case Name::ShutterSpeed: return settings::textIn(kShutterSpeed, code);
        case Name::ExposureCompensation: return exposureCompensationText(code);
        case Name::WhiteBalance: return settings::textIn(kWhiteBalance, code);
    }
    // Reached by a name that has no case above.
    return std::nullopt;
}

}  // namespace drivers
