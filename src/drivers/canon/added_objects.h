// The pictures an EOS body tells of in its event data (GetEvent): each ObjectAddedEx record,
// or its 64-bit form, carries the new object's handle, format, size and file name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace drivers {

struct CanonAddedObject {
    std::uint32_t handle = 0;
    std::string name;        // the camera's file name, UTF-8 ("IMG_0042.JPG")
    std::uint64_t size = 0;  // bytes; the 32-bit record says 4294967295 for 4 GiB and more
};

// The objects added, in the order of their records, folders left out. The records are
// {u32 size; u32 code; body}, the size counting the 8-byte head; reading stops at the
// terminator {8, 0}, at a size below 8 and at a record that runs past the data. A record too
// short to hold its fixed fields and a file name is skipped.
std::vector<CanonAddedObject> canonAddedObjects(std::span<const std::uint8_t> eventData);

// The event data holds no record: it begins with the terminator {8, 0}, which is how an idle
// EOS body answers (whatever may follow the terminator is no record).
bool canonEventsIdle(std::span<const std::uint8_t> eventData);

}  // namespace drivers
