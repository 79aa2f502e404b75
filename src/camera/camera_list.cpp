/*
 * Keeps cameras in two vectors: those that lookups see, and the departed ones, held until their
 * workers end. Removal moves a camera from the first to the second; reapDeparted then drops the
 * finished ones without waiting, while joinDeparted blocks until each worker has ended. Tethering
 * wishes are kept apart by id, so they outlive the camera they came from.
 */
#include "camera/camera_list.h"

#include <algorithm>
#include <utility>

namespace camera {

CameraList::~CameraList() {
    // Each camera's destructor ends its worker; the departed ones first, as they left first.
    joinDeparted();
    while (!cameras_.empty()) cameras_.pop_back();
}

Camera& CameraList::append(std::shared_ptr<Camera> camera) {
    cameras_.push_back(std::move(camera));
    return *cameras_.back();
}

CameraList::iterator CameraList::remove(iterator pos) {
    // The pointer is moved out first, so erase drops only an empty slot and the camera is not
    // destroyed here, which would wait for its worker.
    departed_.push_back(std::move(*pos.base()));
    return iterator(cameras_.erase(pos.base()));
}

void CameraList::reapDeparted() {
    // A camera without a worker has nothing to wait for and goes at once.
    std::erase_if(departed_, [](const std::shared_ptr<Camera>& c) { return !c->worker || c->worker->finished(); });
}

void CameraList::joinDeparted() {
    for (const std::shared_ptr<Camera>& c : departed_) {
        if (c->worker) {
            c->worker->close();
            c->worker->join();
        }
    }
    departed_.clear();
}

// A later wish for the same id replaces the earlier one.
void CameraList::rememberWanted(const std::string& id, Tethering tethering) { wanted_[id] = std::move(tethering); }

std::optional<Tethering> CameraList::takeWanted(const std::string& id) {
    const auto found = wanted_.find(id);
    if (found == wanted_.end()) return std::nullopt;
    Tethering tethering = std::move(found->second);
    wanted_.erase(found);
    return tethering;
}

// as_const selects the const overload; without it this would call itself. Casting const away is
// allowed because the list is not const here.
Camera* CameraList::findCamera(std::string_view id) { return const_cast<Camera*>(std::as_const(*this).findCamera(id)); }

const Camera* CameraList::findCamera(std::string_view id) const {
    const auto found =
        std::find_if(cameras_.begin(), cameras_.end(), [id](const std::shared_ptr<Camera>& c) { return c->id == id; });
    return found == cameras_.end() ? nullptr : found->get();
}

std::shared_ptr<Camera> CameraList::shareCamera(std::string_view id) const {
    const auto found =
        std::find_if(cameras_.begin(), cameras_.end(), [id](const std::shared_ptr<Camera>& c) { return c->id == id; });
    return found == cameras_.end() ? nullptr : *found;
}

Camera* CameraList::selectCamera(std::string_view id) {
    if (Camera* exact = findCamera(id)) return exact;
    return cameras_.size() == 1 ? cameras_.front().get() : nullptr;
}

std::mutex& listMutex() {
    // Constructed on the first call, so it is ready whichever caller comes first.
    static std::mutex mutex;
    return mutex;
}

std::mutex& protocolTurnMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace camera
