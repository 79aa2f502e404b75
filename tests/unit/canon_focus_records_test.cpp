// What the bridge reads of an EOS body's autofocus in its event records, from bytes laid out
// as real bodies send them: the focus info of OLC records (whose fields lie where the body's
// OLC version puts them), FocusInfoEx's marked points, and what a half press came to by the
// signs read after it.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "drivers/canon/focus_records.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace canon_focus_records {

using Sign = drivers::CanonFocusSign;
using Data = std::vector<std::uint8_t>;

void put(Data& data, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Data joined(std::initializer_list<Data> records) {
    Data data;
    for (const Data& record : records) data.insert(data.end(), record.begin(), record.end());
    put(data, 8, 4);  // the terminator
    put(data, 0, 4);
    return data;
}

// OLCInfoChanged: u32 size, code, u32 length (the size less `lengthLess`), u16 mask, u16,
// then the fields.
Data olc(std::uint16_t mask, const Data& fields, std::uint32_t lengthLess = 8) {
    Data record;
    const auto size = static_cast<std::uint32_t>(0x10 + fields.size());
    put(record, size, 4);
    put(record, 0xC1A5, 4);
    put(record, size - lengthLess, 4);
    put(record, mask, 2);
    put(record, 0, 2);
    record.insert(record.end(), fields.begin(), fields.end());
    return record;
}

Data propertyValue(std::uint32_t property, const Data& value) {
    Data record;
    put(record, 12 + value.size(), 4);
    put(record, 0xC189, 4);
    put(record, property, 4);
    record.insert(record.end(), value.begin(), value.end());
    return record;
}

Data olcVersion(std::uint32_t version) {
    Data value;
    put(value, version, 4);
    return propertyValue(0xD199, value);
}

// FocusInfoEx of `points` points, `inUse` of them in use, with these marked; the whole
// structure zero for a placeholder.
Data focusInfo(std::uint16_t points, std::uint16_t inUse, std::initializer_list<int> marked) {
    Data value;
    const std::size_t marksAt = 20 + 8u * points;
    const auto size = static_cast<std::uint32_t>(marksAt + (points + 7) / 8 + 2);
    put(value, size, 4);
    put(value, size - 4, 2);
    put(value, 1, 2);
    put(value, points, 2);
    put(value, inUse, 2);
    put(value, 0, 8);
    value.resize(size, 0);
    for (int point : marked) value[marksAt + point / 8] |= static_cast<std::uint8_t>(1 << (point % 8));
    return propertyValue(0xD1D3, value);
}

// A 5Ds (OLC version 0x0B) record with its button (2 bytes), its exposure indicator (8) and
// its focus info (6), the focus result and "at work" last.
Data fiveDs(std::uint8_t result, std::uint8_t working) {
    Data fields(2 + 8, 0);
    for (std::uint8_t b : {0, 0, 0, 0}) fields.push_back(b);
    fields.push_back(result);
    fields.push_back(working);
    return olc(0x0141, fields);
}

// An R8's focus info told alone (7 bytes).
Data focusAlone(std::uint8_t result, std::uint8_t working) { return olc(0x0100, {0, 0, 0, 0, result, working, 0}); }

TEST(CanonFocusRecords, SignsOfOlcAndFocusInfoRecords) {
    struct Case {
        const char* name;
        Data data;
        std::optional<std::uint32_t> version;
        std::vector<Sign> signs;
    };
    const Case cases[] = {
        {"5Ds focusing, then found", joined({fiveDs(0, 1), fiveDs(1, 1)}), 0x0B, {Sign::Working, Sign::InFocus}},
        {"5Ds gives up", joined({fiveDs(2, 2), fiveDs(0, 0)}), 0x0B, {Sign::NotInFocus, Sign::Resting}},
        {"version told before the record", joined({olcVersion(0x0B), fiveDs(1, 1)}), std::nullopt, {Sign::InFocus}},
        // Without its version the fields before the focus info cannot be passed.
        {"no version, groups before it", joined({fiveDs(1, 1)}), std::nullopt, {}},
        {"a version before the known ones", joined({fiveDs(1, 1)}), 0x06, {}},
        {"focus info alone needs no version",
         joined({focusAlone(0, 1), focusAlone(0, 0)}),
         std::nullopt,
         {Sign::Working, Sign::Resting}},
        {"a later version reads as the latest known", joined({focusAlone(2, 1)}), 0x30, {Sign::NotInFocus}},
        {"length the size less 4", joined({olc(0x0100, {0, 0, 0, 0, 1, 1}, 4)}), std::nullopt, {Sign::InFocus}},
        {"length that fits neither", joined({olc(0x0100, {0, 0, 0, 0, 1, 1}, 2)}), std::nullopt, {}},
        {"field cut short", joined({olc(0x0100, {0, 0, 0, 0, 1})}), std::nullopt, {}},
        {"other groups only", joined({olc(0x0001, {4, 0})}), 0x13, {}},
        {"points marked", joined({focusInfo(9, 9, {4})}), std::nullopt, {Sign::PointsInFocus}},
        {"no point marked", joined({focusInfo(9, 9, {})}), std::nullopt, {Sign::NoPoints}},
        {"marked past the points in use", joined({focusInfo(9, 3, {4})}), std::nullopt, {Sign::NoPoints}},
        {"placeholder", joined({focusInfo(0, 0, {})}), std::nullopt, {Sign::NoPoints}},
        {"more points in use than in it", joined({focusInfo(4, 9, {1})}), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drivers::canonFocusRecords(c.data, c.version).signs, c.signs);
    }
}

TEST(CanonFocusRecords, TheVersionToldIsKept) {
    EXPECT_EQ(drivers::canonFocusRecords(joined({olcVersion(0x13)}), std::nullopt).olcVersion, 0x13u);
    EXPECT_EQ(drivers::canonFocusRecords(joined({}), 0x11u).olcVersion, 0x11u);
}

// What a half press came to, from the signs after it, as bodies tell them.
TEST(CanonFocusRecords, Verdicts) {
    struct Case {
        const char* name;
        std::vector<Sign> signs;
        std::optional<bool> inFocus;
        bool decided;
    };
    const Case cases[] = {
        {"5Ds found", {Sign::Working, Sign::NoPoints, Sign::InFocus, Sign::PointsInFocus}, true, true},
        {"5Ds gave up", {Sign::Working, Sign::NotInFocus, Sign::Resting}, false, true},
        {"R8 gave up: back at rest without a result", {Sign::Working, Sign::Resting}, false, true},
        {"at work, then nothing more", {Sign::Working}, false, false},
        {"FocusInfoEx alone, found", {Sign::NoPoints, Sign::PointsInFocus}, true, true},
        {"FocusInfoEx alone, nothing", {Sign::NoPoints, Sign::NoPoints}, false, false},
        {"at rest from before, then found", {Sign::Resting, Sign::Working, Sign::InFocus}, true, true},
        {"the first to decide stands", {Sign::InFocus, Sign::NotInFocus}, true, true},
        {"nothing told", {}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drivers::CanonFocusVerdict verdict;
        for (Sign sign : c.signs) verdict.see(sign);
        EXPECT_EQ(verdict.inFocus(), c.inFocus);
        EXPECT_EQ(verdict.decided(), c.decided);
    }
}

}  // namespace canon_focus_records
}  // namespace
