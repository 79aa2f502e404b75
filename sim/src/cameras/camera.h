// A virtual PTP camera: answers PTP operations from its object store and its own state.
// Vendor operations are chosen by the camera's kind, never by the opcode alone.
//
// A camera is not thread-safe on its own: the world calls it with its lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cameras/live_view.h"
#include "cameras/identity.h"
#include "cameras/object_store.h"
#include "cameras/properties.h"
#include "cameras/ptp_codes.h"
#include "sim/world.h"

namespace sim::detail {

enum class DataPhase { None, In, Out };

struct PtpOperation {
    std::uint16_t opcode = 0;
    std::vector<std::uint32_t> params;
    DataPhase phase = DataPhase::None;
    std::vector<std::uint8_t> dataOut;  // the host's data, for DataPhase::Out

    std::uint32_t param(std::size_t i) const { return i < params.size() ? params[i] : 0; }
};

struct PtpOutcome {
    std::uint16_t responseCode = ptp::kRcOk;
    std::vector<std::uint32_t> responseParams;
    std::shared_ptr<const ObjectData> dataIn;  // the data-in phase; null = none
    // A step of a session handshake that some drivers answer without a response code.
    bool handshakeStep = false;
};

// A WPD event a camera fires, with the parameters of the PTP event it hands on (an MTP
// vendor extended event's WPD_PROPERTY_MTP_EXT_EVENT_PARAMS; none for other events).
struct CameraEvent {
    EventSpec spec;
    std::vector<std::uint32_t> params;
};

// What an operation sets off besides its answer: WPD events to fire once the world's lock
// is released.
struct SideEffects {
    std::vector<CameraEvent> events;
};

class Camera {
public:
    // captureBytes: the size of every picture it takes; nullopt = a small picture.
    Camera(CameraKind kind, std::uint32_t seed, std::optional<std::uint64_t> captureBytes = std::nullopt);
    virtual ~Camera() = default;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    CameraKind kind() const { return kind_; }
    ObjectStore& store() { return store_; }
    const ObjectStore& store() const { return store_; }

    PtpOutcome execute(const PtpOperation& op, SideEffects& effects);

    // The device's settings as they are now: the world hands them on whenever they change.
    void configure(const DeviceSettings& settings) { settings_ = settings; }

    // The camera's own shutter button, pressed by the photographer: a picture taken and told
    // of the way this maker tells of new pictures. By default onto the card, announced with a
    // WPD event.
    virtual void pressShutter(SideEffects& effects);

    // A DCIM folder with a folder of this camera's make and `count` pictures.
    void preload(std::uint32_t count = 2);

    // A picture put on the card from outside (not taken): in the picture folder, named as
    // the camera names its pictures unless `name` is given, of `bytes` bytes (else the size
    // of the pictures it takes), with the given WPD object id (empty = from its handle).
    std::uint32_t addPicture(const std::wstring& name, std::optional<std::uint64_t> bytes,
                             const std::wstring& objectId);

    // ---- Settings and state ----

    // The camera's own dial: the setting (the host's name of it, "iso") takes the value as
    // the camera shows it ("1600"), and the camera tells of the change its maker's way.
    // False, and nothing changed, when the camera has no such setting or does not offer
    // that value now.
    virtual bool turnDial(std::string_view setting, std::string_view value, SideEffects& effects);
    // Whether autofocus finds nothing to focus on (a world camera setting).
    void setFocusFails(bool fails) { focusFails_ = fails; }
    // Who the camera is, for its DeviceInfo and WPD's device object.
    const CameraIdentity& identity() const { return identity_; }
    void setSerialNumber(std::wstring serial) { serialNumber_ = std::move(serial); }
    const std::wstring& serialNumber() const { return serialNumber_; }
    std::uint32_t batteryPercent() const { return kBatteryPercent; }
    // The card: its size, and what its pictures leave free.
    std::uint64_t cardCapacity() const { return kCardCapacity; }
    std::uint64_t cardFree() const;

    static constexpr std::uint64_t kCardCapacity = 63'864'569'856ull;
    static constexpr std::uint32_t kCardStorageId = 0x00010001;

protected:
    // The camera's own operations; nullopt hands the operation to the standard set.
    virtual std::optional<PtpOutcome> vendorOperation(const PtpOperation& op, SideEffects& effects);
    // InitiateCapture: by default a picture onto the card, announced with a WPD event.
    virtual PtpOutcome initiateCapture(const PtpOperation& op, SideEffects& effects);
    // The file name of the next picture.
    virtual std::wstring nextFileName();

    // Takes a picture into the picture folder; returns its handle.
    std::uint32_t captureToCard();
    // Takes a picture onto the card and announces it.
    void captureAnnounced(SideEffects& effects);
    // Tells of a new object on the card: by default with WPD's object-added event.
    virtual void announceObject(std::uint32_t handle, SideEffects& effects);
    // Tells of a device property that changed (a dial, a value taken): by default with
    // DevicePropChanged, which WPD hands on as an MTP vendor extended event.
    virtual void tellPropertyChanged(std::uint16_t property, SideEffects& effects);
    // WPD's object-added event for an object on the card, with the object keys the settings
    // ask for.
    EventSpec objectAddedEvent(std::uint32_t handle) const;
    const DeviceSettings& settings() const { return settings_; }
    LiveViewFormat liveViewFormat() const {
        return {settings_.liveViewWidth, settings_.liveViewHeight, settings_.liveViewMaxFps};
    }
    // The next live view frame, when the camera has one now.
    std::optional<std::vector<std::uint8_t>> takeFrame() {
        return liveView_.take(liveViewFormat(), LiveView::Clock::now());
    }

    LiveView liveView_;
    // A fresh picture, different every time.
    std::shared_ptr<const ObjectData> newPicture();
    std::uint32_t pictureFolder();

    static PtpOutcome answer(std::uint16_t code) {
        PtpOutcome outcome;
        outcome.responseCode = code;
        return outcome;
    }
    static PtpOutcome data(std::vector<std::uint8_t> bytes);

    // The standard device properties the camera answers GetDevicePropDesc,
    // GetDevicePropValue and SetDevicePropValue for; a camera without any answers
    // DevicePropNotSupported.
    PropertySet& standardProperties() { return standard_; }
    // Operations the camera's DeviceInfo lists besides the standard ones it answers.
    virtual std::vector<std::uint16_t> vendorOperations() const { return {}; }
    bool focusFails() const { return focusFails_; }
    // A PTP event as WPD hands it on: an MTP vendor extended event with its parameters.
    static CameraEvent ptpEvent(std::uint16_t code, std::vector<std::uint32_t> params);

    int pictureNumber_ = 1;

private:
    PtpOutcome getObjectInfo(std::uint32_t handle) const;
    PtpOutcome getObject(std::uint32_t handle) const;
    PtpOutcome getPartialObject(std::uint32_t handle, std::uint32_t offset, std::uint32_t maxBytes) const;
    PtpOutcome deleteObject(std::uint32_t handle);
    PtpOutcome getDeviceInfo() const;
    PtpOutcome getObjectHandles(const PtpOperation& op) const;
    PtpOutcome setStandardProperty(const PtpOperation& op, SideEffects& effects);

    CameraKind kind_;
    CameraIdentity identity_;
    std::wstring serialNumber_;
    PropertySet standard_;
    bool focusFails_ = false;
    std::uint32_t seed_;
    std::optional<std::uint64_t> captureBytes_;
    ObjectStore store_;
    std::uint32_t folder_ = 0;
    DeviceSettings settings_;
};

// The ObjectInfo dataset of an object.
std::vector<std::uint8_t> objectInfoDataset(std::uint16_t format, std::uint64_t size, std::uint32_t parent,
                                            const std::wstring& fileName, std::uint32_t storageId = 0x00010001);

// The camera of `spec`: its kind, its pictures on the card and the size of those it takes.
std::unique_ptr<Camera> makeCamera(const CameraSpec& spec, std::uint32_t seed);

}  // namespace sim::detail
