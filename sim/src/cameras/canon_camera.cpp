// A Canon EOS body in remote mode: the remote release pair takes pictures, and the camera
// tells of them through the records of its event poll. Its live view streams to the PC once
// EVFMode is 1 and EVFOutputDevice has the PC bit, both written with SetDevicePropValueEx.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "cameras/byte_writer.h"
#include "cameras/camera_kinds.h"
#include "cameras/canon_properties.h"

namespace sim::detail {
namespace {

class CanonCamera final : public Camera {
public:
    CanonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes)
        : Camera(CameraKind::Canon, seed, captureBytes), properties_(canonPropertySet()) {}

    // The dial: the new value is told of in the next poll's records.
    bool turnDial(std::string_view setting, std::string_view value, SideEffects&) override {
        SimProperty* property = properties_.findSetting(setting);
        if (property == nullptr) return false;
        const std::optional<std::int64_t> code = property->codeOf(value);
        if (!code) return false;
        property->current = *code;
        queueValue(*property);
        return true;
    }

    // A picture taken with the camera's own button is told of as a remote release's is: an
    // ObjectAddedEx record waiting for the next poll, beside any others not yet polled.
    void pressShutter(SideEffects&) override { queueObjectAdded(captureToCard()); }

protected:
    std::optional<PtpOutcome> vendorOperation(const PtpOperation& op, SideEffects&) override {
        switch (op.opcode) {
            case ptp::kOpCanonSetRemoteMode: return answer(ptp::kRcOk);
            case ptp::kOpCanonSetEventMode:
                if (op.param(0) != 0) queuePropertyDump();
                return answer(ptp::kRcOk);
            case ptp::kOpCanonGetEvent: return poll();
            case ptp::kOpCanonRemoteReleaseOn:
                // 1 = half press, 2 = full press, 3 = full press on bodies without the half step.
                // The half press focuses and answers once it has (or could not).
                if (op.param(0) == ptp::kCanonHalfPress && focusFails()) return answer(ptp::kRcCanonNoFocus);
                if (op.param(0) >= 2) fullPress_ = true;
                return answer(ptp::kRcOk);
            case ptp::kOpCanonSetDevicePropValueEx: return setProperty(op.dataOut);
            case ptp::kOpCanonRemoteReleaseOff:
                if (op.param(0) >= 2 && fullPress_) {
                    fullPress_ = false;
                    queueObjectAdded(captureToCard());
                    // The exposure and the camera's own restart of its live view.
                    liveView_.pauseUntil(LiveView::Clock::now() + kStillPause);
                }
                return answer(ptp::kRcOk);
            case ptp::kOpCanonKeepDeviceOn: return answer(ptp::kRcOk);
            case ptp::kOpCanonGetViewFinderData: return viewFinderData();
            case ptp::kOpInitiateCapture: return answer(ptp::kRcOperationNotSupported);
            default: return std::nullopt;
        }
    }

    std::wstring nextFileName() override {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", pictureNumber_++);
        return std::wstring(name, name + std::strlen(name));
    }

private:
    static constexpr auto kStillPause = std::chrono::milliseconds(150);
    // The histogram record that comes before the picture in every other frame.
    static constexpr std::uint32_t kRecordHistogram = 0x08;
    static constexpr std::uint32_t kRecordJpeg = 0x01;

    // EVFMode and EVFOutputDevice: the camera streams to the PC once the mode is 1 and the
    // output has the PC bit. Confirmed as every write is, in the next poll.
    PtpOutcome setLiveViewProperty(std::uint32_t code, std::uint32_t v) {
        if (code == ptp::kCanonPropEvfMode) {
            evfMode_ = v;
        } else {
            evfOutput_ = v;
        }
        pending_.u32(16).u32(ptp::kCanonEventPropValueChanged).u32(code).u32(v);
        const bool streaming = evfMode_ == 1 && (evfOutput_ & ptp::kCanonEvfOutputPc) != 0;
        if (streaming && !liveView_.on()) {
            // The first frame takes the camera a moment.
            liveView_.start(LiveView::Clock::now());
            liveView_.pauseUntil(LiveView::Clock::now() + std::chrono::milliseconds(30));
        } else if (!streaming) {
            liveView_.stop();
        }
        return answer(ptp::kRcOk);
    }

    // A frame: records of u32 length (its header included), u32 type, payload; the JPEG's
    // type is 1. Not ready (no frame yet, or the PC bit not set): ObjectNotReady, no data.
    PtpOutcome viewFinderData() {
        std::optional<std::vector<std::uint8_t>> frame = takeFrame();
        if (!frame) return answer(ptp::kRcCanonObjectNotReady);
        ptp::ByteWriter records;
        if (liveView_.framesTaken() % 2 == 0) records.u32(8 + 256).u32(kRecordHistogram).zeros(256);
        records.u32(static_cast<std::uint32_t>(8 + frame->size())).u32(kRecordJpeg).append(*frame);
        return data(records.take());
    }

    // Pending records and then the terminator. With nothing pending: an empty data phase,
    // or the terminator alone where the settings make the camera answer as EOS bodies do.
    PtpOutcome poll() {
        if (pending_.size() == 0) {
            if (!settings().idleEventTerminator) return data({});
            return data(ptp::ByteWriter().u32(8).u32(0).take());
        }
        pending_.u32(8).u32(0);
        return data(pending_.take());
    }

    // What an EOS body reports first after the event mode is set: the current value of
    // every property, then every allowed list.
    void queuePropertyDump() {
        for (const SimProperty& property : properties_.all()) queueValue(property);
        for (const SimProperty& property : properties_.all()) {
            if (property.allowed.empty()) continue;
            pending_.u32(static_cast<std::uint32_t>(20 + 4 * property.allowed.size()))
                .u32(ptp::kCanonEventAvailListChanged)
                .u32(property.code)
                .u32(ptp::kCanonListTypeIntegers)
                .u32(static_cast<std::uint32_t>(property.allowed.size()));
            for (const ShownValue& value : property.allowed) pending_.u32(static_cast<std::uint32_t>(value.code));
        }
    }

    // PropValueChanged: the property and its value in a 4-byte slot.
    void queueValue(const SimProperty& property) {
        pending_.u32(16)
            .u32(ptp::kCanonEventPropValueChanged)
            .u32(property.code)
            .u32(static_cast<std::uint32_t>(property.current));
    }

    // SetDevicePropValueEx: u32 length, u32 property, the value in 4 bytes. The camera
    // confirms a value it takes with a PropValueChanged record in its next poll.
    PtpOutcome setProperty(const std::vector<std::uint8_t>& data) {
        const std::optional<std::int64_t> length = valueOf(ptp::kTypeUInt32, data);
        if (!length || *length < 12 || data.size() < 12) return answer(ptp::kRcInvalidParameter);
        const auto word = [&](std::size_t at) {
            return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                              static_cast<std::uint32_t>(data[at + 3]) << 24);
        };
        if (word(4) == ptp::kCanonPropEvfMode || word(4) == ptp::kCanonPropEvfOutputDevice) {
            return setLiveViewProperty(word(4), word(8));
        }
        SimProperty* property = properties_.find(word(4));
        if (property == nullptr) return answer(ptp::kRcDevicePropNotSupported);
        if (!property->settable || !property->allows(word(8))) return answer(ptp::kRcInvalidDevicePropValue);
        property->current = word(8);
        queueValue(*property);
        return answer(ptp::kRcOk);
    }

    // ObjectAddedEx: handle @0x08, storage @0x0C, format @0x10, size @0x1C, parent @0x20,
    // file name @0x28.
    void queueObjectAdded(std::uint32_t handle) {
        const SimObject& object = *store().find(handle);
        const std::string name(object.originalFileName.begin(), object.originalFileName.end());
        const std::uint64_t size = object.data ? object.data->size() : 0;
        ptp::ByteWriter record;
        record.u32(static_cast<std::uint32_t>(0x28 + name.size() + 1))
            .u32(ptp::kCanonEventObjectAddedEx)
            .u32(handle)
            .u32(0x00010001)
            .u16(object.format)
            .zeros(0x1C - 0x12)
            .u32(size >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size))
            .u32(object.parent)
            .zeros(0x28 - 0x24)
            .cString(name);
        pending_.append(record.take());
    }

    PropertySet properties_;
    ptp::ByteWriter pending_;
    bool fullPress_ = false;
    std::uint32_t evfMode_ = 0;
    std::uint32_t evfOutput_ = 1;  // the rear screen
};

}  // namespace

std::unique_ptr<Camera> makeCanonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes) {
    return std::make_unique<CanonCamera>(seed, captureBytes);
}

}  // namespace sim::detail
