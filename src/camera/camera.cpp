#include "camera/camera.h"

namespace camera {
namespace {

std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

Camera::Camera() : serial(nextSerial()) {}

Camera::~Camera() { worker.reset(); }

bool runOnCamera(Camera& camera, const Worker::Job& job) {
    if (!camera.worker) {
        job();
        return true;
    }
    return camera.worker->runAndWait(job);
}

}  // namespace camera
