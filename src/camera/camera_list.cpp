#include "camera/camera_list.h"

#include <algorithm>
#include <utility>

namespace camera {

void CameraList::append(Camera camera) { cameras_.push_back(std::move(camera)); }

CameraList::iterator CameraList::remove(iterator pos) { return cameras_.erase(pos); }

Camera* CameraList::findCamera(std::string_view id) {
    return const_cast<Camera*>(std::as_const(*this).findCamera(id));
}

const Camera* CameraList::findCamera(std::string_view id) const {
    const auto found = std::find_if(cameras_.begin(), cameras_.end(), [id](const Camera& c) { return c.id == id; });
    return found == cameras_.end() ? nullptr : &*found;
}

Camera* CameraList::selectCamera(std::string_view id) {
    if (Camera* exact = findCamera(id)) return exact;
    return cameras_.size() == 1 ? &cameras_.front() : nullptr;
}

std::mutex& listMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace camera
