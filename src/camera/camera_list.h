// The one list of known cameras, in the order their devices were first seen, and the lock
// that guards it. The lock guards the list alone (attach, detach, lookup): it is never held
// across a call to a device, which only the camera's worker makes (camera/worker.h).
#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <mutex>
#include <string_view>
#include <vector>

#include "camera/camera.h"

namespace camera {

// Every operation requires listMutex, except when one thread alone drives the list (the end
// of a run, tests). A camera taken out of the list with remove() stays here, away from
// lookups, until its worker has ended (reapDeparted, or the list's end).
class CameraList {
    using Cameras = std::vector<std::shared_ptr<Camera>>;

    // Walks the cameras as Camera&.
    template <typename Base, typename Value>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = std::remove_const_t<Value>;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;
        Iterator() = default;
        explicit Iterator(Base at) : at_(at) {}
        Value& operator*() const { return **at_; }
        Value* operator->() const { return at_->get(); }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator& operator--() {
            --at_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }
        Base base() const { return at_; }

    private:
        Base at_{};
    };

public:
    using iterator = Iterator<Cameras::iterator, Camera>;
    using const_iterator = Iterator<Cameras::const_iterator, const Camera>;

    CameraList() = default;
    // Every camera's worker ends (with what it still had to do) before the list does.
    ~CameraList();
    CameraList(const CameraList&) = delete;
    CameraList& operator=(const CameraList&) = delete;

    // The camera becomes the last one; returns it.
    Camera& append(std::shared_ptr<Camera> camera);
    // Takes the camera at pos out of the list and returns the position of the one that
    // followed it. It is kept, out of sight, until its worker has ended.
    iterator remove(iterator pos);
    // Lets go of the removed cameras whose workers have ended.
    void reapDeparted();
    // Waits for the workers of the removed cameras and lets go of them.
    void joinDeparted();

    // The first camera whose id equals id byte for byte (letter case matters), or null.
    Camera* findCamera(std::string_view id);
    const Camera* findCamera(std::string_view id) const;
    // The same, shared: it stays valid after the lock is released.
    std::shared_ptr<Camera> shareCamera(std::string_view id) const;

    // The camera a protocol 1 command is for: the exact match, else the only camera when
    // there is exactly one (whatever id was given), else null.
    Camera* selectCamera(std::string_view id);

    // A camera the host wants connected has gone: when a camera of that id comes back, it is
    // wanted again, with this tethering (protocol 2).
    void rememberWanted(const std::string& id, Tethering tethering);
    // What was remembered for the id, forgotten now; nothing when nothing was.
    std::optional<Tethering> takeWanted(const std::string& id);

    // The cameras now in the list, shared, in order.
    std::vector<std::shared_ptr<Camera>> snapshot() const { return cameras_; }

    iterator begin() { return iterator(cameras_.begin()); }
    iterator end() { return iterator(cameras_.end()); }
    const_iterator begin() const { return const_iterator(cameras_.begin()); }
    const_iterator end() const { return const_iterator(cameras_.end()); }
    std::size_t size() const { return cameras_.size(); }
    bool empty() const { return cameras_.empty(); }

private:
    Cameras cameras_;
    Cameras departed_;
    std::map<std::string, Tethering> wanted_;
};

// Process-wide; taken after protocolTurnMutex and before the output queue's lock, never twice by one
// thread, and never held across a call to a device.
std::mutex& listMutex();

// Protocol 1 serves one thing at a time, as it always has: the command reader holds this for
// each line and the monitor for each cycle, while they run the work on the cameras' workers
// and wait for it. Protocol 2 never takes it. Taken before listMutex.
std::mutex& protocolTurnMutex();

}  // namespace camera
