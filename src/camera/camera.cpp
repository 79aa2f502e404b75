#include "camera/camera.h"

namespace camera {
namespace {

std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

Camera::Camera() : serial(nextSerial()) {}

// The worker's thread ends before the pointer to it goes: a job of its own may still read it.
Camera::~Camera() {
    if (worker) {
        worker->close();
        worker->join();
    }
    worker.reset();
}

Tethering Camera::tethering() const {
    std::lock_guard lock(tetheringMutex_);
    return tethering_;
}

void Camera::setTethering(Tethering tethering) {
    std::lock_guard lock(tetheringMutex_);
    tethering_ = std::move(tethering);
}

bool runOnCamera(Camera& camera, const Worker::Job& job) {
    if (!camera.worker) {
        job();
        return true;
    }
    return camera.worker->runAndWait(job);
}

}  // namespace camera
