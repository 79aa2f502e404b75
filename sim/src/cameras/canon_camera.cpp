// A Canon EOS body in remote mode: the remote release pair takes pictures, and the camera
// tells of them through the records of its event poll. Its live view streams to the PC once
// EVFMode is 1 and EVFOutputDevice has the PC bit, both written with SetDevicePropValueEx;
// GetViewFinderData takes three parameters. The half press focuses, and the camera tells
// what it came to the way the world's settings say.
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
                if (op.param(0) == 0) olcGroups_ = 0;
                return answer(ptp::kRcOk);
            case ptp::kOpCanonSetRequestOlcInfoGroup: return requestOlcInfo(op.param(0));
            case ptp::kOpCanonGetEvent: return poll();
            case ptp::kOpCanonRemoteReleaseOn:
                // 1 = half press, 2 = full press, 3 = full press on bodies without the half step.
                // The half press focuses and answers once it has (or could not).
                if (op.param(0) == ptp::kCanonHalfPress) return halfPress();
                if (op.param(0) >= 2) fullPress_ = true;
                return answer(ptp::kRcOk);
            case ptp::kOpCanonSetDevicePropValueEx: return setProperty(op.dataOut);
            case ptp::kOpCanonRemoteReleaseOff:
                if (op.param(0) == ptp::kCanonHalfPress && halfPressed_) {
                    halfPressed_ = false;
                    queueOlcFocus(0, 0);
                }
                if (op.param(0) >= 2 && fullPress_) {
                    fullPress_ = false;
                    queueObjectAdded(captureToCard());
                    // The exposure and the camera's own restart of its live view.
                    liveView_.pauseUntil(LiveView::Clock::now() + kStillPause);
                }
                return answer(ptp::kRcOk);
            case ptp::kOpCanonKeepDeviceOn: return answer(ptp::kRcOk);
            case ptp::kOpCanonGetViewFinderData:
                if (op.params.size() != 3) return answer(ptp::kRcInvalidParameter);
                return viewFinderData();
            case ptp::kOpInitiateCapture: return answer(ptp::kRcOperationNotSupported);
            default: return std::nullopt;
        }
    }

    std::vector<std::uint16_t> vendorOperations() const override {
        std::vector<std::uint16_t> operations = {ptp::kOpCanonSetDevicePropValueEx, ptp::kOpCanonSetRemoteMode,
                                                 ptp::kOpCanonSetEventMode,         ptp::kOpCanonGetEvent,
                                                 ptp::kOpCanonKeepDeviceOn,         ptp::kOpCanonRemoteReleaseOn,
                                                 ptp::kOpCanonRemoteReleaseOff,     ptp::kOpCanonGetViewFinderData};
        if (tellsOlcInfo()) operations.push_back(ptp::kOpCanonSetRequestOlcInfoGroup);
        return operations;
    }

    std::wstring nextFileName() override {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", pictureNumber_++);
        return std::wstring(name, name + std::strlen(name));
    }

private:
    using FocusReport = DeviceSettings::CanonFocusReport;

    static constexpr auto kStillPause = std::chrono::milliseconds(150);
    // Its OLC focus info field: 7 bytes (as on the R bodies), the result at 4 (1 found, 2
    // not), the autofocus at work at 5.
    static constexpr std::size_t kOlcFocusField = 7;
    static constexpr std::uint8_t kFocusFound = 1;
    static constexpr std::uint8_t kFocusNotFound = 2;
    // FocusInfoEx: a grid of 3 by 3 points over a frame of 6000 by 4000, the middle one
    // marked when it found focus.
    static constexpr std::uint16_t kFocusPoints = 9;
    static constexpr std::size_t kMiddlePoint = 4;

    bool tellsOlcInfo() const { return settings().canonFocusReport == FocusReport::Records; }

    // SetRequestOLCInfoGroup: the groups (a bit each) it is to tell from now on. It tells of
    // its focus info group alone, in records of their own, and at once where it stands.
    PtpOutcome requestOlcInfo(std::uint32_t groups) {
        if (!tellsOlcInfo()) return answer(ptp::kRcOperationNotSupported);
        olcGroups_ = groups;
        queueOlcFocus(0, 0);
        return answer(ptp::kRcOk);
    }

    // The half press focuses, then answers. The records tell that the autofocus went to work
    // and what it found; a body that tells nothing that way answers 0xA008 when it found
    // nothing.
    PtpOutcome halfPress() {
        const bool found = !focusFails();
        if (settings().canonFocusReport == FocusReport::HalfPress) {
            return answer(found ? ptp::kRcOk : ptp::kRcCanonNoFocus);
        }
        halfPressed_ = true;
        queueOlcFocus(0, 1);
        queueFocusInfo(false);
        queueOlcFocus(found ? kFocusFound : kFocusNotFound, 1);
        queueFocusInfo(found);
        return answer(ptp::kRcOk);
    }

    // OLCInfoChanged with the focus info group alone: u32 size, u32 code, u32 size less 8,
    // u16 mask, u16 0, the field. Only once the group was asked for.
    void queueOlcFocus(std::uint8_t result, std::uint8_t working) {
        if ((olcGroups_ & ptp::kCanonOlcFocusInfo) == 0) return;
        const auto size = static_cast<std::uint32_t>(0x10 + kOlcFocusField);
        pending_.u32(size)
            .u32(ptp::kCanonEventOlcInfoChanged)
            .u32(size - 8)
            .u16(ptp::kCanonOlcFocusInfo)
            .u16(0)
            .zeros(4)
            .u8(result)
            .u8(working)
            .zeros(kOlcFocusField - 6);
    }

    // PropValueChanged of FocusInfoEx: u32 size, u16 size less 4, u16 version, u16 points,
    // u16 points in use, the frame's size twice, the points' heights, widths, x and y (i16
    // each, from the middle), a bit for each point marked, then 0xFFFF.
    void queueFocusInfo(bool marked) {
        ptp::ByteWriter info;
        const auto size = static_cast<std::uint32_t>(20 + 8 * kFocusPoints + (kFocusPoints + 7) / 8 + 2);
        info.u32(size).u16(static_cast<std::uint16_t>(size - 4)).u16(1).u16(kFocusPoints).u16(kFocusPoints);
        info.u16(6000).u16(4000).u16(6000).u16(4000);
        for (std::uint16_t i = 0; i < kFocusPoints; ++i) info.u16(300);
        for (std::uint16_t i = 0; i < kFocusPoints; ++i) info.u16(300);
        for (std::uint16_t i = 0; i < kFocusPoints; ++i) info.u16(static_cast<std::uint16_t>((i % 3 - 1) * 1500));
        for (std::uint16_t i = 0; i < kFocusPoints; ++i) info.u16(static_cast<std::uint16_t>((i / 3 - 1) * 1000));
        std::vector<std::uint8_t> marks((kFocusPoints + 7) / 8, 0);
        if (marked) marks[kMiddlePoint / 8] |= static_cast<std::uint8_t>(1u << (kMiddlePoint % 8));
        info.append(marks).u16(0xFFFF);
        const std::vector<std::uint8_t> value = info.take();
        pending_.u32(static_cast<std::uint32_t>(12 + value.size()))
            .u32(ptp::kCanonEventPropValueChanged)
            .u32(ptp::kCanonPropFocusInfoEx)
            .append(value);
    }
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

    // PropValueChanged: the property and its value in a 4-byte slot. Exposure compensation is
    // a signed byte, and its slot holds it as a signed number (-1/3 is FD FF FF FF).
    void queueValue(const SimProperty& property) {
        std::uint32_t slot = static_cast<std::uint32_t>(property.current);
        if (property.code == ptp::kCanonPropExposureCompensation) {
            slot = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(slot & 0xFF)));
        }
        pending_.u32(16).u32(ptp::kCanonEventPropValueChanged).u32(property.code).u32(slot);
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
        // Exposure compensation takes the low byte of its slot.
        const std::uint32_t value = word(4) == ptp::kCanonPropExposureCompensation ? word(8) & 0xFF : word(8);
        if (!property->settable || !property->allows(value)) return answer(ptp::kRcInvalidDevicePropValue);
        property->current = value;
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
    bool halfPressed_ = false;
    std::uint32_t olcGroups_ = 0;  // the OLC info groups asked for
    std::uint32_t evfMode_ = 0;
    std::uint32_t evfOutput_ = 1;  // the rear screen
};

}  // namespace

std::unique_ptr<Camera> makeCanonCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes) {
    return std::make_unique<CanonCamera>(seed, captureBytes);
}

}  // namespace sim::detail
