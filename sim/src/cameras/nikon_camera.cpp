// A Nikon body: standard capture, plus its own capture-into-media operation; new objects are
// announced through WPD events. Live view: StartLiveView, then DeviceReady answers busy for
// a moment, then GetLiveViewImg (a DSLR) or GetLiveViewImageEx (a Z body) gives a header and
// the JPEG; a still ends live view. Its own event queue (GetEvent) holds the property
// changes and new objects since the last read, as the world settings say.
#include <cstdio>
#include <cstring>
#include <deque>

#include "cameras/byte_writer.h"
#include "cameras/camera_kinds.h"

namespace sim::detail {
namespace {

using PropertyEvents = DeviceSettings::PropertyEvents;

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
            case ptp::kOpNikonGetLiveViewImg:
                if (zBody()) return std::nullopt;
                return liveViewImage();
            case ptp::kOpNikonGetLiveViewImageEx:
                if (!zBody()) return std::nullopt;
                return liveViewImage();
            case ptp::kOpNikonGetEvent:
                if (!hasEventQueue()) return std::nullopt;
                return takeEvents();
            default: return std::nullopt;
        }
    }

    // A still ends live view, as the body leaves it for the exposure.
    PtpOutcome initiateCapture(const PtpOperation& op, SideEffects& effects) override {
        liveView_.stop();
        return Camera::initiateCapture(op, effects);
    }

    // WPD's object-added event always (the body sends ObjectAdded, which WPD hands on), and
    // an ObjectAdded entry in the event queue.
    void announceObject(std::uint32_t handle, SideEffects& effects) override {
        Camera::announceObject(handle, effects);
        if (hasEventQueue()) queue(ptp::kEventObjectAdded, handle);
    }

    void tellPropertyChanged(std::uint16_t property, SideEffects& effects) override {
        if (settings().propertyEvents != PropertyEvents::GetEvent) Camera::tellPropertyChanged(property, effects);
        if (hasEventQueue()) queue(ptp::kEventDevicePropChanged, property);
    }

    std::vector<std::uint16_t> vendorOperations() const override {
        std::vector<std::uint16_t> operations = {
            ptp::kOpNikonAfDrive,
            ptp::kOpNikonDeviceReady,
            ptp::kOpNikonInitiateCaptureRecInMedia,
            ptp::kOpNikonStartLiveView,
            ptp::kOpNikonEndLiveView,
            zBody() ? ptp::kOpNikonGetLiveViewImageEx : ptp::kOpNikonGetLiveViewImg};
        if (hasEventQueue()) operations.push_back(ptp::kOpNikonGetEvent);
        return operations;
    }

    std::wstring nextFileName() override {
        char name[32];
        std::snprintf(name, sizeof name, "DSC_%04d.JPG", pictureNumber_++);
        return std::wstring(name, name + std::strlen(name));
    }

private:
    static constexpr int kBusyAfterStart = 3;  // DeviceReady answers busy this often after StartLiveView
    // How many DeviceReady polls autofocus keeps the camera busy for.
    static constexpr int kBusyWhileFocusing = 2;
    // The largest header of a DSLR's frame; a longer one is a Z body's.
    static constexpr int kLongestDslrHeader = 384;
    // The entries the event queue keeps when nobody reads it (the oldest go first).
    static constexpr std::size_t kQueueKept = 1000;

    struct QueuedEvent {
        std::uint16_t code;
        std::uint32_t parameter;
    };

    bool zBody() const { return settings().liveViewHeader > kLongestDslrHeader; }
    bool hasEventQueue() const { return settings().propertyEvents != PropertyEvents::Wpd; }

    void queue(std::uint16_t code, std::uint32_t parameter) {
        if (events_.size() == kQueueKept) events_.pop_front();
        events_.push_back({code, parameter});
    }

    // u16 count, then each entry: u16 code, u32 parameter. Read once.
    PtpOutcome takeEvents() {
        ptp::ByteWriter w;
        w.u16(static_cast<std::uint16_t>(events_.size()));
        for (const QueuedEvent& event : events_) w.u16(event.code).u32(event.parameter);
        events_.clear();
        return data(w.take());
    }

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
        const auto header = static_cast<std::size_t>(settings().liveViewHeader);
        ptp::ByteWriter w;
        w.u16(static_cast<std::uint16_t>(format.width)).u16(static_cast<std::uint16_t>(format.height));
        w.u32(static_cast<std::uint32_t>(liveView_.framesTaken())).u32(static_cast<std::uint32_t>(frame->size()));
        w.zeros(header - 12);
        w.append(*frame);
        return data(w.take());
    }

    int readyAfter_ = 0;
    int focusing_ = 0;
    bool focusEnding_ = false;
    std::deque<QueuedEvent> events_;
};

}  // namespace

std::unique_ptr<Camera> makeNikonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes) {
    return std::make_unique<NikonCamera>(seed, captureBytes);
}

}  // namespace sim::detail
