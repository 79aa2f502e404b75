// What an EOS body's event records (GetEvent) tell of its autofocus: the focus info of its
// OLC records (OLCInfoChanged, 0xC1A5, once asked for with SetRequestOLCInfoGroup) and the
// focus points of FocusInfoEx (a PropValueChanged record of 0xD1D3), and what a half press
// came to by them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace drivers {

enum class CanonFocusSign {
    Working,        // OLC focus info: the autofocus is at work
    InFocus,        // OLC focus info: it found focus
    NotInFocus,     // OLC focus info: it found none
    Resting,        // OLC focus info: neither at work nor a result
    PointsInFocus,  // FocusInfoEx: focus points marked
    NoPoints,       // FocusInfoEx: none marked
};

struct CanonFocusRecords {
    std::vector<CanonFocusSign> signs;        // in the order of their records
    std::optional<std::uint32_t> olcVersion;  // as the data leaves it
};

// The focus signs of the event data, read as canonAddedObjects reads records
// (drivers/canon/added_objects.h). An OLC record's fields are laid out by the body's OLC
// version (its property 0xD199, which the data may tell too): `olcVersion` is the one known
// before. Without a version, only a record whose focus info is its first field can be read.
// A record too short for what it announces tells nothing.
CanonFocusRecords canonFocusRecords(std::span<const std::uint8_t> eventData, std::optional<std::uint32_t> olcVersion);

// What a half press came to, from the signs read after it in their order: the first that
// decides (focus found or not, or the autofocus at rest again after it was at work) is
// the answer; without one, signs that lean (at work without a result, FocusInfoEx without
// points) say not in focus; without any, nothing is told.
class CanonFocusVerdict {
public:
    void see(CanonFocusSign sign);
    bool decided() const { return decided_.has_value(); }
    std::optional<bool> inFocus() const { return decided_ ? decided_ : leaning_; }

private:
    std::optional<bool> decided_;
    std::optional<bool> leaning_;
    bool working_ = false;
};

}  // namespace drivers
