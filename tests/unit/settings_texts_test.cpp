// The texts of the settings as photographers write them, from each maker's encodings, and
// the way back from a text to the code a camera allows.
#include <gtest/gtest.h>

#include <string>

#include "drivers/canon/settings_table.h"
#include "drivers/sony/settings_table.h"
#include "drivers/standard/settings_table.h"
#include "settings/setting.h"
#include "settings/texts.h"

namespace {

using settings::Name;

// Checks the number texts apart from any maker's table. Apertures go in as hundredths, times as a
// numerator and a denominator, and compensation as thousandths of a stop, so the expected strings
// fix both the unit and the rounding.
TEST(SettingTexts, NumbersAsPhotographersWriteThem) {
    struct Case {
        std::string got;
        std::string expected;
    };
    // The text depends on the quotient, not on how it is written: 80/10000 and 1/125 both give
    // "1/125", and 5/10 and 1/2 both give "0.5". A quarter second stays a fraction while a third
    // becomes "0.3", and a numerator of zero means bulb. For compensation, 300 and 333 both round
    // to "+0.3", and -49 rounds to "0.0" with no minus sign left over.
    const Case cases[] = {
        {settings::apertureText(95), "0.95"},          {settings::apertureText(140), "1.4"},
        {settings::apertureText(400), "4.0"},          {settings::apertureText(560), "5.6"},
        {settings::apertureText(1000), "10"},          {settings::apertureText(2200), "22"},
        {settings::exposureTimeText(1, 125), "1/125"}, {settings::exposureTimeText(80, 10000), "1/125"},
        {settings::exposureTimeText(1, 4), "1/4"},     {settings::exposureTimeText(1, 3), "0.3"},
        {settings::exposureTimeText(5, 10), "0.5"},    {settings::exposureTimeText(1, 2), "0.5"},
        {settings::exposureTimeText(13, 10), "1.3"},   {settings::exposureTimeText(300, 10), "30"},
        {settings::exposureTimeText(1, 1), "1"},       {settings::exposureTimeText(0, 10), "bulb"},
        {settings::exposureBiasText(0), "0.0"},        {settings::exposureBiasText(333), "+0.3"},
        {settings::exposureBiasText(300), "+0.3"},     {settings::exposureBiasText(667), "+0.7"},
        {settings::exposureBiasText(-1000), "-1.0"},   {settings::exposureBiasText(-2333), "-2.3"},
        {settings::exposureBiasText(-49), "0.0"},      {settings::exposureBiasText(500), "+0.5"},
        {settings::isoText(12800), "12800"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows all the wrong texts.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Codes of each maker, their texts, and codes that have none.
TEST(SettingTexts, EachMakersTable) {
    // The optional keeps "no text at all" apart from any string a table could return; the maker
    // serves only the failure message.
    struct Case {
        const char* maker;
        std::optional<std::string> got;
        std::optional<std::string> expected;
    };
    // Leaves the vendor out for the standard rows; without one, codes that belong to a vendor have
    // no text.
    const auto standard = [](Name n, std::int64_t code, drivers::VendorCodes vendor = drivers::VendorCodes::None) {
        return drivers::standardText(n, code, vendor);
    };
    // Passed to the same standard function, this is what turns 0x8010 from no text into "cloudy"
    // in the rows at the end.
    const drivers::VendorCodes nikon = drivers::VendorCodes::Nikon;
    // Several codes can be worked out by hand. Canon counts eight units to a stop: 0x70 - 0x38 is
    // 56, seven stops faster than one second, hence 1/125. Its compensation is a signed byte, so
    // 0xFD is -3, written as -0.3, and 0xF8 is -8, a full stop down. Sony packs a time as
    // numerator above denominator, 16 bits each: 0x000D000A is 13/10, or "1.3". The standard unit
    // is a ten-thousandth of a second, too coarse for short times: 1 must read "1/8000", not
    // 1/10000.
    const Case cases[] = {
        {"canon", drivers::canonText(Name::Aperture, 0x28), "4.0"},
        {"canon", drivers::canonText(Name::Aperture, 0x2B), "4.5"},
        {"canon", drivers::canonText(Name::Aperture, 0x2C), std::nullopt},  // half stops are not in the table
        {"canon", drivers::canonText(Name::ShutterSpeed, 0x38), "1"},
        {"canon", drivers::canonText(Name::ShutterSpeed, 0x70), "1/125"},
        {"canon", drivers::canonText(Name::ShutterSpeed, 0x0C), "bulb"},
        {"canon", drivers::canonText(Name::Iso, 0x00), "auto"},
        {"canon", drivers::canonText(Name::Iso, 0x68), "1600"},
        {"canon", drivers::canonText(Name::ExposureCompensation, 0xFD), "-0.3"},
        {"canon", drivers::canonText(Name::ExposureCompensation, 0x05), "+0.7"},
        {"canon", drivers::canonText(Name::ExposureCompensation, 0x04), "+0.5"},
        {"canon", drivers::canonText(Name::ExposureCompensation, 0xF8), "-1.0"},
        {"canon", drivers::canonText(Name::ExposureCompensation, 0x01), std::nullopt},
        // The byte alone counts, whatever the rest of its slot holds.
        {"canon", drivers::canonText(Name::ExposureCompensation, 0xFFFFFFFD), "-0.3"},
        {"canon", drivers::canonText(Name::ExposureCompensation, 0x12340008), "+1.0"},
        {"canon", drivers::canonText(Name::WhiteBalance, 8), "shade"},
        {"canon", drivers::canonText(Name::WhiteBalance, 6), "custom"},
        {"canon", drivers::canonText(Name::WhiteBalance, 23), "auto_white"},
        {"sony", drivers::sonyText(Name::Iso, 0xFFFFFF), "auto"},
        {"sony", drivers::sonyText(Name::Iso, 0x10000040), "64"},  // extended ISO
        {"sony", drivers::sonyText(Name::Iso, 0x10000320), "800"},
        {"sony", drivers::sonyText(Name::Iso, 0x01000320), "0x01000320"},  // another mode: no text of its own
        {"sony", drivers::sonyText(Name::Aperture, 0xFFFE), "0xfffe"},
        {"sony", drivers::sonyText(Name::WhiteBalance, 0x8023), "custom"},
        {"sony", drivers::sonyText(Name::WhiteBalance, 0x8030), "underwater"},
        {"sony", drivers::sonyText(Name::ShutterSpeed, 0x0001001E), "1/30"},
        {"sony", drivers::sonyText(Name::ShutterSpeed, 0x000D000A), "1.3"},
        {"sony", drivers::sonyText(Name::ShutterSpeed, 0), "bulb"},
        {"sony", drivers::sonyText(Name::ExposureCompensation, -700), "-0.7"},
        {"sony", drivers::sonyText(Name::WhiteBalance, 0x8011), "shade"},
        {"standard", standard(Name::Iso, 0xFFFF), "auto"},
        {"standard", standard(Name::ShutterSpeed, 3), "1/3200"},  // 1/3200 s is 3.125 ten-thousandths
        {"standard", standard(Name::ShutterSpeed, 1), "1/8000"},
        {"standard", standard(Name::ShutterSpeed, 1667), "1/6"},
        {"standard", standard(Name::ShutterSpeed, 5000), "0.5"},
        {"standard", standard(Name::ShutterSpeed, 0xFFFFFFFF), "bulb"},
        {"standard", standard(Name::ExposureCompensation, -2667), "-2.7"},
        {"standard", standard(Name::WhiteBalance, 0x8010), std::nullopt},  // a vendor's code
        {"nikon", standard(Name::WhiteBalance, 0x8010, nikon), "cloudy"},
        {"nikon", standard(Name::WhiteBalance, 0x8012, nikon), "kelvin"},
    };
    // Two empty optionals compare equal, which is how the rows without a text pass; value_or gives
    // the message something to print for them.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.maker << " " << c.expected.value_or("(none)");
}

// Choices keep the camera's order and drop codes without a text and texts met before; the
// way back picks the first code allowed with that text. A Sony's code without a text of the
// table is shown as itself, and can be chosen back.
TEST(SettingTexts, ChoicesAndTheWayBack) {
    // Fits the three-argument function to the two arguments settings::TextOf passes, with the
    // vendor fixed to None.
    const settings::TextOf standard = [](Name n, std::int64_t code) {
        return drivers::standardText(n, code, drivers::VendorCodes::None);
    };
    // The setting's name, its current code, then the codes the camera allows. Of the six, 0x8010
    // has no text without a vendor and the last 4 repeats "daylight", so four choices remain, in
    // the order of the list.
    const settings::Coded wb{Name::WhiteBalance, 4, {2, 4, 0x8010, 5, 6, 4}};
    const settings::Setting described = settings::describe(wb, standard);
    EXPECT_EQ(described.value, "daylight");
    EXPECT_EQ(described.choices, (std::vector<std::string>{"auto", "daylight", "fluorescent", "tungsten"}));
    EXPECT_EQ(settings::codeFor(wb, standard, "daylight"), 4);
    // The table does know a "shade" for other makers, but no code in this list yields it, so there
    // is nothing to send.
    EXPECT_EQ(settings::codeFor(wb, standard, "shade"), std::nullopt);
    // A current code without a text still needs a value to show, and gets the unknown one. The
    // code is also missing from the allowed list, which does not matter for the value.
    const settings::Coded odd{Name::WhiteBalance, 0x8010, {2}};
    EXPECT_EQ(settings::describe(odd, standard).value, settings::kUnknownValue);

    // sonyText already takes just a name and a code, so it needs no lambda around it.
    const settings::TextOf sony = drivers::sonyText;
    // 0x8001 and 0x8002 share the text "fluorescent" and so give one choice. 0x9999 is not dropped
    // as 0x8010 was above, because sonyText answers with the code in hexadecimal.
    const settings::Coded sonyWb{Name::WhiteBalance, 0x9999, {2, 0x8001, 0x8002, 0x9999, 7}};
    const settings::Setting sonyDescribed = settings::describe(sonyWb, sony);
    EXPECT_EQ(sonyDescribed.value, "0x9999");
    EXPECT_EQ(sonyDescribed.choices, (std::vector<std::string>{"auto", "fluorescent", "0x9999", "flash"}));
    // The way back loses the difference between codes that share a text: "fluorescent" leads to
    // 0x8001, the earlier in the list, even if 0x8002 was meant.
    EXPECT_EQ(settings::codeFor(sonyWb, sony, "fluorescent"), 0x8001);
    EXPECT_EQ(settings::codeFor(sonyWb, sony, "0x9999"), 0x9999);
}

}  // namespace
