// The standard driver, for every camera without operations of its own: standard PTP
// InitiateCapture as shutter, WPD's own describe, download and delete of objects named by
// their WPD object id, and the standard device properties as settings. New pictures arrive
// as WPD object_added events. A maker whose cameras are standard but for a few operations of
// their own builds on it (the Nikon). A body of Nikon's (by its USB vendor id, which picks
// the Nikon driver, or by its DeviceInfo's manufacturer) also gets Nikon's white balance
// codes and focus, whatever VendorExtensionID its DeviceInfo reports.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "camera/added_objects.h"
#include "camera/driver.h"
#include "drivers/standard/device_info.h"
#include "drivers/standard/queued_objects.h"
#include "drivers/standard/standard_settings.h"

namespace drivers {

class StandardDriver : public camera::Driver {
public:
    StandardDriver() = default;
    std::string_view name() const override;
    bool supports(camera::Operation operation) const override;
    camera::PollResult poll(camera::Camera& camera) override;
    std::optional<events::lines::Failure> trigger(camera::Camera& camera) override;
    void describe(camera::Camera& camera, std::string_view item) override;
    void download(camera::Camera& camera, std::string_view item, std::string_view path) override;
    void remove(camera::Camera& camera, std::string_view item) override;
    camera::Transfer fetch(camera::Camera& camera, std::string_view item, const camera::Destination& to) override;
    std::optional<events::lines::Failure> erase(camera::Camera& camera, std::string_view item) override;
    void sessionClosed() override;
    camera::SettingsRead readSettings(camera::Camera& camera) override;
    camera::SettingWrite writeSetting(camera::Camera& camera, settings::Name name, std::string_view value) override;
    std::optional<events::lines::Failure> listPictures(
        camera::Camera& camera, const std::function<void(const settings::CardPicture&)>& each) override;
    bool canFocus(camera::Camera& camera) override;
    camera::FocusResult focus(camera::Camera& camera) override;

protected:
    // The driver of a maker whose cameras are Nikon's bodies, whatever their DeviceInfo says.
    struct NikonBodies {};
    explicit StandardDriver(NikonBodies) : nikonById_(true) {}

    // The release's lines: released, or failed with the operation's codes.
    static std::optional<events::lines::Failure> reportRelease(camera::Camera& camera, const wpd::PtpResult& result);

    // The camera's DeviceInfo, read once a session (asked again while the camera answers
    // busy); null when it cannot be read (`status` then says why).
    const DeviceInfo* deviceInfo(camera::Camera& camera, wpd::PtpResult& status);

    // What the camera's own event queue held (the events in its order), for a camera that
    // keeps one: read in every poll of protocol 2. A failed exchange fails the poll; any
    // other answer than OK (busy) is nothing this time.
    struct QueuedEvents {
        wpd::PtpResult status;
        std::vector<camera::DeviceEvent> events;
    };
    virtual std::optional<QueuedEvents> readEventQueue(camera::Camera&) { return std::nullopt; }

private:
    bool nikonBody(const DeviceInfo& info) const;
    VendorCodes vendorCodes(const DeviceInfo& info) const;
    // The camera's DevicePropChanged events: each property read again.
    void propertiesChanged(camera::Camera& camera, const std::vector<camera::DeviceEvent>& events);
    // Protocol 2's pictures: the objects WPD told of, and those the camera's event queue
    // told of (each told of once, when both ways tell of it).
    std::vector<camera::Picture> newPictures(camera::Camera& camera, const std::vector<camera::AddedObject>& added,
                                             const std::vector<camera::DeviceEvent>& queued, bool hasQueue);
    static void resolvePersistentIds(camera::Camera& camera, std::vector<camera::AddedObject>& added);

    bool nikonById_ = false;
    std::optional<DeviceInfo> info_;
    StandardSettings settings_;
    TwiceTold twiceTold_;
};

std::unique_ptr<camera::Driver> makeStandardDriver();

}  // namespace drivers
