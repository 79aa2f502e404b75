// The one list of known cameras, in the order their devices were first seen, and the lock
// that guards it, every camera in it and every call made through a camera's device.
#pragma once

#include <cstddef>
#include <mutex>
#include <string_view>
#include <vector>

#include "camera/camera.h"

namespace camera {

// Every operation requires listMutex, except the final walk after the monitor thread has
// ended. A pointer or iterator into the list stays valid only while the lock is held and
// nothing is appended or removed.
class CameraList {
public:
    using iterator = std::vector<Camera>::iterator;
    using const_iterator = std::vector<Camera>::const_iterator;

    // The camera becomes the last one.
    void append(Camera camera);
    // Erases the camera at pos and returns the position of the one that followed it.
    iterator remove(iterator pos);

    // The first camera whose id equals id byte for byte (letter case matters), or null.
    Camera* findCamera(std::string_view id);
    const Camera* findCamera(std::string_view id) const;

    // The camera a protocol 1 command is for: the exact match, else the only camera when
    // there is exactly one (whatever id was given), else null.
    Camera* selectCamera(std::string_view id);

    iterator begin() { return cameras_.begin(); }
    iterator end() { return cameras_.end(); }
    const_iterator begin() const { return cameras_.begin(); }
    const_iterator end() const { return cameras_.end(); }
    std::size_t size() const { return cameras_.size(); }
    bool empty() const { return cameras_.empty(); }

private:
    std::vector<Camera> cameras_;
};

// Process-wide; taken before outputMutex, never twice by one thread.
std::mutex& listMutex();

}  // namespace camera
