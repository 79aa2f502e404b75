// A picture a camera has newly taken, in the form a host names it.
#pragma once

#include <cstdint>
#include <string>

namespace pictures {

struct Picture {
    std::string itemId;      // as download and delete take it for this camera
    std::string name;        // the camera's file name
    std::uint64_t size = 0;  // bytes
};

}  // namespace pictures
