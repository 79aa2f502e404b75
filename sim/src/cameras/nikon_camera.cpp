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
            case ptp::kOpNikonAfDrive:
                focusing_ = kBusyWhileFocusing;
                focusEnding_ = true;
                return answer(ptp::kRcOk);
            case ptp::kOpNikonDeviceReady: return deviceReady();
            default: return std::nullopt;
        }
    }

    std::vector<std::uint16_t> vendorOperations() const override {
        return {ptp::kOpNikonAfDrive, ptp::kOpNikonDeviceReady, ptp::kOpNikonInitiateCaptureRecInMedia};
    }

    std::wstring nextFileName() override {
        char name[32];
        std::snprintf(name, sizeof name, "DSC_%04d.JPG", pictureNumber_++);
        return std::wstring(name, name + std::strlen(name));
    }

private:
    // How many DeviceReady polls autofocus keeps the camera busy for.
    static constexpr int kBusyWhileFocusing = 2;

    // Busy while the lens moves; then, once, whether it found focus.
    PtpOutcome deviceReady() {
        if (focusing_ > 0) {
            --focusing_;
            return answer(ptp::kRcDeviceBusy);
        }
        if (focusEnding_) {
            focusEnding_ = false;
            if (focusFails()) return answer(ptp::kRcNikonOutOfFocus);
        }
        return answer(ptp::kRcOk);
    }

    int focusing_ = 0;
    bool focusEnding_ = false;
};

}  // namespace

std::unique_ptr<Camera> makeNikonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes) {
    return std::make_unique<NikonCamera>(seed, captureBytes);
}

}  // namespace sim::detail
