// A Nikon body: standard capture, plus its own capture-into-media operation; new objects are
// announced through WPD events.
#include <cstdio>
#include <cstring>

#include "cameras/camera_kinds.h"

namespace sim::detail {
namespace {

class NikonCamera final : public Camera {
public:
    NikonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes)
        : Camera(CameraKind::Nikon, seed, captureBytes) {}

protected:
    std::optional<PtpOutcome> vendorOperation(const PtpOperation& op, SideEffects& effects) override {
        switch (op.opcode) {
            case ptp::kOpNikonInitiateCaptureRecInMedia: return initiateCapture(op, effects);
            case ptp::kOpNikonDeviceReady: return answer(ptp::kRcOk);
            default: return std::nullopt;
        }
    }

    std::wstring nextFileName() override {
        char name[32];
        std::snprintf(name, sizeof name, "DSC_%04d.JPG", pictureNumber_++);
        return std::wstring(name, name + std::strlen(name));
    }
};

}  // namespace

std::unique_ptr<Camera> makeNikonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes) {
    return std::make_unique<NikonCamera>(seed, captureBytes);
}

}  // namespace sim::detail
