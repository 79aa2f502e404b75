// A Sony body in PC-remote mode: the handshake, its device property data, and shots taken
// with the AutoFocus and Capture controls that wait in camera memory as object 0xFFFFC001.
// Its live view frame is GetObject of 0xFFFFC002.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>

#include "cameras/byte_writer.h"
#include "cameras/camera_kinds.h"
#include "cameras/sony_properties.h"

namespace sim::detail {
namespace {

// PC remote versions: 2.00 (older bodies) and 3.00.
constexpr std::uint16_t kOlderVersion = 200;
constexpr std::uint16_t kNewerVersion = 300;
constexpr std::uint16_t kControls[] = {0xD2C1, 0xD2C2, 0xD2C3, 0xD2C8, 0xD2C5, 0xD2C7};

// PriorityMode: whose controls have priority, an INT8; 1 the application's, 0 the camera's.
constexpr std::int64_t kApplicationPriority = 1;
constexpr std::int64_t kCameraPriority = 0;

// An older body (PC remote 2.00, or the world setting settings_by_step) takes these only a
// step at a time: ControlDevice with a UINT8 delta, 0x01 up and 0xFF down. Up raises the
// value: the next in the camera's list, and for the shutter speed, listed from long to
// short, the one before.
struct SteppedProperty {
    std::uint16_t code;
    bool upIsEarlierInList;
};
constexpr SteppedProperty kSteppedProperties[] = {
    {ptp::kPropFNumber, false},
    {ptp::kPropExposureBias, false},
    {ptp::kSonyPropShutterSpeed, true},
    {ptp::kSonyPropIso, false},
};
constexpr std::uint8_t kStepUp = 0x01;
constexpr std::uint8_t kStepDown = 0xFF;

class SonyCamera final : public Camera {
public:
    SonyCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes)
        : Camera(CameraKind::Sony, seed, captureBytes), properties_(sonyPropertySet()) {}

    // In PC-remote mode a shot taken with the camera's own button waits in camera memory as
    // a remote one does; ObjectInMemory counts it.
    void pressShutter(SideEffects&) override { takeShot(); }

    // The dial: the property changes and the camera says so (DevicePropChanged).
    bool turnDial(std::string_view setting, std::string_view value, SideEffects& effects) override {
        SimProperty* property = properties_.findSetting(setting);
        if (property == nullptr) return false;
        const std::optional<std::int64_t> code = property->codeOf(value);
        if (!code) return false;
        change(*property, *code, effects);
        return true;
    }

protected:
    std::optional<PtpOutcome> vendorOperation(const PtpOperation& op, SideEffects& effects) override {
        switch (op.opcode) {
            case ptp::kOpSonyConnect: {
                // Every phase has an 8-byte data-in phase of zeros. A host that asks without a
                // data phase does not take it: the transaction fails, whatever the driver
                // does with the response code of a step that went well.
                if (op.phase != DataPhase::In) return answer(ptp::kRcIncompleteTransfer);
                PtpOutcome outcome = data(std::vector<std::uint8_t>(8, 0));
                outcome.handshakeStep = true;
                return outcome;
            }
            case ptp::kOpSonyGetExtDeviceInfo: {
                PtpOutcome outcome = data(extDeviceInfo(op.param(0)));
                outcome.handshakeStep = true;
                return outcome;
            }
            case ptp::kOpSonyGetAllExtDevicePropInfo:
                return data(propertyInfo(op.param(0) == ptp::kSonyChangedPropertiesOnly));
            case ptp::kOpSonySetExtDevicePropValue: return setProperty(op, effects);
            case ptp::kOpSonyControlDevice: {
                const auto code = static_cast<std::uint16_t>(op.param(0));
                if (const SteppedProperty* stepped = steppedProperty(code)) return step(*stepped, op.dataOut, effects);
                return control(code, op.dataOut);
            }
            case ptp::kOpGetObjectInfo:
                if (op.param(0) != ptp::kSonyShotHandle) return std::nullopt;
                if (shots_.empty()) return answer(ptp::kRcInvalidObjectHandle);
                return data(objectInfoDataset(ptp::kFormatExifJpeg, shots_.front().data->size(), 0, shots_.front().name,
                                              0x00010000));
            case ptp::kOpGetObject: {
                if (op.param(0) == ptp::kSonyLiveViewHandle) return liveViewFrame();
                if (op.param(0) != ptp::kSonyShotHandle) return std::nullopt;
                if (shots_.empty()) return answer(ptp::kRcInvalidObjectHandle);
                PtpOutcome outcome;
                outcome.dataIn = shots_.front().data;
                shots_.pop_front();
                return outcome;
            }
            case ptp::kOpDeleteObject:
            case ptp::kOpInitiateCapture: return answer(ptp::kRcOperationNotSupported);
            default: return std::nullopt;
        }
    }

    std::wstring nextFileName() override {
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.JPG", pictureNumber_++);
        return std::wstring(name, name + std::strlen(name));
    }

private:
    static constexpr auto kStillPause = std::chrono::milliseconds(200);
    static constexpr std::uint32_t kInfoOffset = 500;
    static constexpr std::uint32_t kInfoSize = 512;
    static constexpr std::uint32_t kJpegOffset = 1012;

    // u32 JPEG offset, u32 JPEG size, u32 offset and u32 size of the focus information; then
    // padding (with a stray FF D8 in it, as real headers can hold), the information, the
    // JPEG. Polled faster than it makes frames, the camera answers AccessDenied.
    PtpOutcome liveViewFrame() {
        if (!liveView_.on()) liveView_.start(LiveView::Clock::now());
        std::optional<std::vector<std::uint8_t>> frame = takeFrame();
        if (!frame) return answer(ptp::kRcAccessDenied);
        ptp::ByteWriter w;
        w.u32(kJpegOffset).u32(static_cast<std::uint32_t>(frame->size())).u32(kInfoOffset).u32(kInfoSize);
        w.zeros(16).append({0xFF, 0xD8, 0xFF, 0xE0});
        w.zeros(kInfoOffset - 36);
        for (std::uint32_t i = 0; i < kInfoSize; ++i) w.u8(static_cast<std::uint8_t>(i * 7));
        w.append(*frame);
        return data(w.take());
    }

    struct Shot {
        std::shared_ptr<const ObjectData> data;
        std::wstring name;
    };

    // Button controls take a u16: 2 = press, 1 = release. Capture down then up takes a shot.
    PtpOutcome control(std::uint16_t code, const std::vector<std::uint8_t>& value) {
        if (code != ptp::kSonyControlAutoFocus && code != ptp::kSonyControlCapture)
            return answer(ptp::kRcDevicePropNotSupported);
        if (value.size() < 2) return answer(ptp::kRcInvalidDevicePropValue);
        const std::uint16_t v = static_cast<std::uint16_t>(value[0] | (value[1] << 8));
        if (v != 1 && v != 2) return answer(ptp::kRcInvalidDevicePropValue);
        if (code == ptp::kSonyControlCapture) {
            if (v == 2) {
                captureDown_ = true;
                // The exposure: no live view frame meanwhile.
                liveView_.pauseUntil(LiveView::Clock::now() + kStillPause);
            } else if (captureDown_) {
                captureDown_ = false;
                takeShot();
            }
        } else {
            // The half press focuses: the focus indication says whether it found focus, until
            // the button is let go.
            const std::int64_t found = focusFails() ? ptp::kSonyFocusNotFound : ptp::kSonyFocusFound;
            indicate(v == 2 ? found : kFocusUnlocked);
        }
        return answer(ptp::kRcOk);
    }

    // SetExtDevicePropValue: the value in the property's width (any other width is
    // InvalidDevicePropFormat). A value the camera takes changes the property, and the camera
    // says so; while the application has no priority, a body that needs it answers OK and
    // changes nothing. An older body has no absolute write for the properties it steps.
    PtpOutcome setProperty(const PtpOperation& op, SideEffects& effects) {
        if (op.param(0) == ptp::kSonyPropPriorityMode) return setPriority(op.dataOut);
        SimProperty* property = properties_.find(op.param(0));
        if (property == nullptr) return answer(ptp::kRcDevicePropNotSupported);
        if (steppedProperty(property->code) != nullptr) return answer(ptp::kRcOperationNotSupported);
        if (op.dataOut.size() != ptp::widthOf(property->type)) return answer(ptp::kRcInvalidDevicePropFormat);
        if (priority_ != kApplicationPriority && settings().ignoresWritesWithoutPriority) return answer(ptp::kRcOk);
        const std::optional<std::int64_t> value = valueOf(property->type, op.dataOut);
        if (!property->settable || !value || !property->allows(*value)) {
            return answer(ptp::kRcInvalidDevicePropValue);
        }
        change(*property, *value, effects);
        return answer(ptp::kRcOk);
    }

    // PriorityMode, an INT8: 1 gives the application (PC remote) priority, 0 gives it back to
    // the camera's own controls.
    PtpOutcome setPriority(const std::vector<std::uint8_t>& value) {
        if (value.size() != ptp::widthOf(ptp::kTypeInt8)) return answer(ptp::kRcInvalidDevicePropFormat);
        const std::uint8_t raw = value[0];
        const std::int64_t priority = raw < 0x80 ? raw : static_cast<std::int64_t>(raw) - 0x100;
        if (priority != kApplicationPriority && priority != kCameraPriority) {
            return answer(ptp::kRcInvalidDevicePropValue);
        }
        priority_ = priority;
        return answer(ptp::kRcOk);
    }

    bool olderBody() const { return settings().pcRemoteVersion < kNewerVersion; }

    // The property's code when this body steps it; nothing on a body that writes it whole.
    const SteppedProperty* steppedProperty(std::uint16_t code) const {
        if (!settings().settingsByStep && !olderBody()) return nullptr;
        for (const SteppedProperty& p : kSteppedProperties) {
            if (p.code == code) return &p;
        }
        return nullptr;
    }

    // One step up or down the camera's list; at either end the value stays.
    PtpOutcome step(const SteppedProperty& stepped, const std::vector<std::uint8_t>& delta, SideEffects& effects) {
        SimProperty* property = properties_.find(stepped.code);
        if (property == nullptr) return answer(ptp::kRcDevicePropNotSupported);
        if (delta.size() != 1 || (delta[0] != kStepUp && delta[0] != kStepDown)) {
            return answer(ptp::kRcInvalidDevicePropValue);
        }
        const std::vector<ShownValue>& list = property->allowed;
        const auto at =
            std::find_if(list.begin(), list.end(), [&](const ShownValue& v) { return v.code == property->current; });
        if (at == list.end()) return answer(ptp::kRcOk);
        const bool later = (delta[0] == kStepUp) != stepped.upIsEarlierInList;
        if (later && at + 1 != list.end()) change(*property, (at + 1)->code, effects);
        if (!later && at != list.begin()) change(*property, (at - 1)->code, effects);
        return answer(ptp::kRcOk);
    }

    // A property takes a new value: it counts as changed for the next changed-only read, and
    // the camera raises DevicePropChanged.
    void change(SimProperty& property, std::int64_t value, SideEffects& effects) {
        property.current = value;
        changed_.insert(property.code);
        effects.events.push_back(ptpEvent(ptp::kSonyEventPropertyChanged, {property.code}));
    }

    // The focus indication changes with the AutoFocus button; the body raises no event for it.
    void indicate(std::int64_t indication) {
        if (SimProperty* property = properties_.find(ptp::kSonyPropFocusIndication)) {
            if (property->current != indication) changed_.insert(property->code);
            property->current = indication;
        }
    }

    void takeShot() {
        if (pictureNumber_ < 152) pictureNumber_ = 152;
        std::wstring name = nextFileName();
        shots_.push_back({newPicture(), std::move(name)});
    }

    // u16 version; u32 n; u16 properties[n]; u32 m; u16 controls[m]. The version is the
    // body's own, or 2.00 for a host that asks for less.
    std::vector<std::uint8_t> extDeviceInfo(std::uint32_t requested) const {
        const auto own = static_cast<std::uint16_t>(settings().pcRemoteVersion);
        ptp::ByteWriter w;
        w.u16(requested >= own ? own : kOlderVersion);
        w.u32(static_cast<std::uint32_t>(properties_.all().size() + 1));
        for (const SimProperty& p : properties_.all()) w.u16(p.code);
        w.u16(ptp::kSonyPropPriorityMode);
        w.u32(static_cast<std::uint32_t>(std::size(kControls)));
        for (std::uint16_t c : kControls) w.u16(c);
        return w.take();
    }

    // u32 count; u32 0; then per property: code, type, get/set, enabled, default, current,
    // form flag and form. Every property, or those changed since the last read; either read
    // starts the count of changes anew.
    std::vector<std::uint8_t> propertyInfo(bool changedOnly) {
        std::vector<const SimProperty*> listed;
        for (const SimProperty& p : properties_.all()) {
            if (!changedOnly || changed_.contains(p.code)) listed.push_back(&p);
        }
        changed_.clear();
        ptp::ByteWriter w;
        w.u32(static_cast<std::uint32_t>(listed.size())).u32(0);
        for (const SimProperty* p : listed) {
            const bool inMemory = p->code == ptp::kSonyPropObjectInMemory;
            const bool anyFNumber = olderBody() && p->code == ptp::kPropFNumber;
            w.u16(p->code).u16(p->type).u8(p->settable && !anyFNumber ? 1 : 0).u8(1);
            putValue(w, p->type, inMemory ? 0 : p->current);  // default
            putValue(w, p->type, inMemory ? objectInMemory() : p->current);
            if (anyFNumber) {
                // An older body does not list its lens's f-numbers: any value of the type.
                w.u8(ptp::kFormRange);
                for (std::int64_t bound : {0, 0xFFFF, 1}) putValue(w, p->type, bound);
            } else if (p->range) {
                w.u8(ptp::kFormRange);
                for (std::int64_t bound : *p->range) putValue(w, p->type, bound);
            } else if (!p->allowed.empty()) {
                w.u8(ptp::kFormEnumeration).u16(static_cast<std::uint16_t>(p->allowed.size()));
                for (const ShownValue& v : p->allowed) putValue(w, p->type, v.code);
            } else {
                w.u8(ptp::kFormNone);
            }
        }
        return w.take();
    }

    // 0x8000 plus the number of shots waiting, or 0.
    std::uint32_t objectInMemory() const {
        return shots_.empty() ? 0 : 0x8000u | static_cast<std::uint32_t>(shots_.size());
    }

    static constexpr std::int64_t kFocusUnlocked = 1;

    PropertySet properties_;
    // PriorityMode; not among the properties GetAllExtDevicePropInfo lists.
    std::int64_t priority_ = kCameraPriority;
    std::set<std::uint32_t> changed_;  // properties changed since the last read
    std::deque<Shot> shots_;
    bool captureDown_ = false;
};

}  // namespace

std::unique_ptr<Camera> makeSonyCamera(std::uint32_t seed, std::optional<std::uint64_t> captureBytes) {
    return std::make_unique<SonyCamera>(seed, captureBytes);
}

}  // namespace sim::detail
