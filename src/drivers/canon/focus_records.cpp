#include "drivers/canon/focus_records.h"

#include "drivers/canon/ptp_codes.h"
#include "wpd/ptp_data.h"

namespace drivers {
namespace {

constexpr std::size_t kRecordHead = 8;
// An OLC record: u32 size, u32 code, u32 length (the size less 8, or less 4 on some bodies),
// u16 mask of its groups, u16, then the fields.
constexpr std::size_t kOlcMaskAt = 0x0C;
constexpr std::size_t kOlcFieldsAt = 0x10;
// The focus info group is the ninth bit; its field holds the result at 4 (1 found, 2 not)
// and whether the autofocus works at 5.
constexpr int kFocusGroup = 8;
constexpr std::size_t kFocusResultAt = 4;
constexpr std::size_t kFocusWorkingAt = 5;
constexpr std::uint8_t kFocusFound = 1;
constexpr std::uint8_t kFocusNotFound = 2;

// The sizes of the groups' fields up to the focus info's own, by the OLC version a body
// tells: each row serves its version and those after it up to the next row's, and the last
// row every later version. Versions below the first are not known.
struct OlcLayout {
    std::uint32_t fromVersion;
    std::uint8_t sizes[kFocusGroup + 1];
};

constexpr OlcLayout kOlcLayouts[] = {
    {0x07, {2, 6, 5, 4, 4, 6, 7, 4, 6}}, {0x0B, {2, 6, 5, 4, 4, 6, 8, 4, 6}}, {0x0F, {2, 7, 6, 4, 4, 6, 8, 4, 6}},
    {0x11, {2, 7, 6, 6, 4, 6, 8, 4, 6}}, {0x12, {2, 7, 9, 6, 4, 6, 8, 5, 7}}, {0x13, {2, 7, 9, 7, 4, 6, 8, 5, 7}},
    {0x14, {2, 9, 9, 7, 4, 6, 8, 5, 7}},
};

const OlcLayout* layoutOf(std::optional<std::uint32_t> version) {
    const OlcLayout* found = nullptr;
    for (const OlcLayout& layout : kOlcLayouts) {
        if (version && *version >= layout.fromVersion) found = &layout;
    }
    return found;
}

// Where the focus info's field starts, and how long it is at least; nothing when the mask
// holds groups before it whose sizes are not known.
std::optional<std::size_t> focusFieldAt(std::uint16_t mask, const OlcLayout* layout) {
    std::size_t at = kOlcFieldsAt;
    for (int group = 0; group < kFocusGroup; ++group) {
        if ((mask & (1u << group)) == 0) continue;
        if (layout == nullptr) return std::nullopt;
        at += layout->sizes[group];
    }
    return at;
}

std::optional<CanonFocusSign> olcFocusSign(std::span<const std::uint8_t> record, std::optional<std::uint32_t> version) {
    ptp::DataReader head(record.subspan(kRecordHead));
    const std::uint32_t length = head.u32();
    const std::uint16_t mask = head.u16();
    if (!head.ok() || (length != record.size() - 8 && length != record.size() - 4)) return std::nullopt;
    if ((mask & ptp::kCanonOlcFocusInfo) == 0) return std::nullopt;
    const std::optional<std::size_t> at = focusFieldAt(mask, layoutOf(version));
    if (!at || *at + kFocusWorkingAt >= record.size()) return std::nullopt;
    const std::uint8_t result = record[*at + kFocusResultAt];
    if (result == kFocusFound) return CanonFocusSign::InFocus;
    if (result == kFocusNotFound) return CanonFocusSign::NotInFocus;
    return record[*at + kFocusWorkingAt] != 0 ? CanonFocusSign::Working : CanonFocusSign::Resting;
}

// FocusInfoEx: u32 size, u16, u16 version, u16 points in the structure (n), u16 points in
// use, four u16 sizes, then four arrays of n i16 (the points' frames) and a bit for each
// point, set for those marked. All zero is a placeholder: no point.
std::optional<CanonFocusSign> focusPointsSign(std::span<const std::uint8_t> value) {
    ptp::DataReader in(value);
    const std::uint32_t size = in.u32();
    in.skip(4);
    const std::uint16_t points = in.u16();
    const std::uint16_t inUse = in.u16();
    if (!in.ok() || size > value.size()) return std::nullopt;
    if (points == 0 || inUse == 0) return CanonFocusSign::NoPoints;
    const std::size_t marksAt = 20 + std::size_t{8} * points;
    if (inUse > points || marksAt + (points + 7u) / 8 > size) return std::nullopt;
    for (std::size_t point = 0; point < inUse; ++point) {
        if ((value[marksAt + point / 8] >> (point % 8) & 1) != 0) return CanonFocusSign::PointsInFocus;
    }
    return CanonFocusSign::NoPoints;
}

}  // namespace

CanonFocusRecords canonFocusRecords(std::span<const std::uint8_t> eventData, std::optional<std::uint32_t> olcVersion) {
    CanonFocusRecords told;
    told.olcVersion = olcVersion;
    std::size_t at = 0;
    while (eventData.size() - at >= kRecordHead) {
        ptp::DataReader head(eventData.subspan(at, kRecordHead));
        const std::uint32_t size = head.u32();
        const std::uint32_t code = head.u32();
        if ((size == kRecordHead && code == 0) || size < kRecordHead || size > eventData.size() - at) break;
        const std::span<const std::uint8_t> record = eventData.subspan(at, size);
        at += size;
        std::optional<CanonFocusSign> sign;
        if (code == ptp::kCanonEventOlcInfoChanged) {
            sign = olcFocusSign(record, told.olcVersion);
        } else if (code == ptp::kCanonEventPropValueChanged) {
            ptp::DataReader body(record.subspan(kRecordHead));
            const std::uint32_t property = body.u32();
            if (property == ptp::kCanonPropOlcInfoVersion) {
                const std::uint32_t version = body.u32();
                if (body.ok()) told.olcVersion = version;
            } else if (property == ptp::kCanonPropFocusInfoEx && body.ok()) {
                sign = focusPointsSign(record.subspan(kRecordHead + 4));
            }
        }
        if (sign) told.signs.push_back(*sign);
    }
    return told;
}

void CanonFocusVerdict::see(CanonFocusSign sign) {
    if (decided_) return;
    switch (sign) {
        case CanonFocusSign::InFocus:
        case CanonFocusSign::PointsInFocus: decided_ = true; break;
        case CanonFocusSign::NotInFocus: decided_ = false; break;
        case CanonFocusSign::Working:
            working_ = true;
            leaning_ = false;
            break;
        case CanonFocusSign::Resting:
            if (working_) decided_ = false;
            break;
        case CanonFocusSign::NoPoints: leaning_ = false; break;
    }
}

}  // namespace drivers
