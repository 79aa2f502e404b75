// New objects a camera tells of in its own event queue (an ObjectAdded entry with the
// object's PTP handle) as well as through WPD's object-added event (with its WPD object id):
// the WPD object a handle names, and the second notice of a picture told of both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "camera/camera.h"

namespace drivers {

// WPD's MTP driver names an object "o" and its handle in upper-case hex ("o1A"). That name is
// trusted only when WPD's object of that id is no folder and has the file name the camera's
// ObjectInfo (GetObjectInfo) gives the handle: nothing otherwise, and nothing for a folder.
std::optional<std::string> wpdObjectOfHandle(camera::Camera& camera, std::uint32_t handle);

// The notices of new objects one way and the other, in either order and not always in the
// same poll: only the first notice of an object is a new picture.
class TwiceTold {
public:
    enum class Way { Wpd, Queue };

    // Whether this is the object's first notice: false when it was told of the other way
    // and that notice has not been paired yet.
    bool first(Way way, const std::string& objectId);
    void clear() { waiting_.clear(); }

private:
    // Notices kept for their pair (the oldest go first: a pair comes within a poll or two).
    static constexpr std::size_t kKept = 1000;

    struct Notice {
        Way way;
        std::string objectId;
    };
    std::deque<Notice> waiting_;  // told of one way, not yet the other
};

}  // namespace drivers
