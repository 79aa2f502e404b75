// A Nikon body: standard capture, plus its own capture-into-media operation; new objects are
// announced through WPD events. Live view: StartLiveView, then DeviceReady answers busy for
// a moment, then GetLiveViewImg gives a header and the JPEG; a still ends live view.
#include <cstdio>
#include <cstring>

#include "cameras/byte_writer.h"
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
            case ptp::kOpNikonStartLiveView:
                liveView_.start(LiveView::Clock::now());
                readyAfter_ = kBusyAfterStart;
                return answer(ptp::kRcOk);
            case ptp::kOpNikonEndLiveView: liveView_.stop(); return answer(ptp::kRcOk);
            case ptp::kOpNikonGetLiveViewImg: return liveViewImage();
            default: return std::nullopt;
        }
    }

    // A still ends live view, as the body leaves it for the exposure.
    PtpOutcome initiateCapture(const PtpOperation& op, SideEffects& effects) override {
        liveView_.stop();
        return Camera::initiateCapture(op, effects);
    }

    std::vector<std::uint16_t> vendorOperations() const override {
        return {ptp::kOpNikonAfDrive,       ptp::kOpNikonDeviceReady, ptp::kOpNikonInitiateCaptureRecInMedia,
                ptp::kOpNikonStartLiveView, ptp::kOpNikonEndLiveView, ptp::kOpNikonGetLiveViewImg};
    }

    std::wstring nextFileName() override {
        char name[32];
        std::snprintf(name, sizeof name, "DSC_%04d.JPG", pictureNumber_++);
        return std::wstring(name, name + std::strlen(name));
    }

private:
    static constexpr int kBusyAfterStart = 3;        // DeviceReady answers busy this often after StartLiveView
    static constexpr std::size_t kHeaderSize = 384;  // this generation's header
    // How many DeviceReady polls autofocus keeps the camera busy for.
    static constexpr int kBusyWhileFocusing = 2;

    // Busy while live view starts and while the lens moves; then, once after focusing,
    // whether it found focus.
    PtpOutcome deviceReady() {
        if (readyAfter_ > 0) {
            --readyAfter_;
            return answer(ptp::kRcDeviceBusy);
        }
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

    // The header (the frame's size and number among others), then the JPEG. Not ready:
    // DeviceBusy; not in live view: NotLiveView.
    PtpOutcome liveViewImage() {
        if (!liveView_.on()) return answer(ptp::kRcNikonNotLiveView);
        if (readyAfter_ > 0) return answer(ptp::kRcDeviceBusy);
        std::optional<std::vector<std::uint8_t>> frame = takeFrame();
        if (!frame) return answer(ptp::kRcDeviceBusy);
        const LiveViewFormat format = liveViewFormat();
        ptp::ByteWriter w;
        w.u16(static_cast<std::uint16_t>(format.width)).u16(static_cast<std::uint16_t>(format.height));
        w.u32(static_cast<std::uint32_t>(liveView_.framesTaken())).u32(static_cast<std::uint32_t>(frame->size()));
        w.zeros(kHeaderSize - 12);
        w.append(*frame);
        return data(w.take());
    }

    int readyAfter_ = 0;
    int focusing_ = 0;
    bool focusEnding_ = false;
};

}  // namespace

std::unique_ptr<Camera> makeNikonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes) {
    return std::make_unique<NikonCamera>(seed, captureBytes);
}

}  // namespace sim::detail
