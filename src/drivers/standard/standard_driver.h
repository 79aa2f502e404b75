// The standard driver, for every camera without operations of its own: standard PTP
// InitiateCapture as shutter, WPD's own describe, download and delete of objects named by
// their WPD object id, and the standard device properties as settings. New pictures arrive
// as WPD object_added events. A maker whose cameras are standard but for a few operations of
// their own builds on it (the Nikon).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "camera/added_objects.h"
#include "camera/driver.h"
#include "drivers/standard/device_info.h"
#include "drivers/standard/standard_settings.h"

namespace drivers {

class StandardDriver : public camera::Driver {
public:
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
    // The release's lines: released, or failed with the operation's codes.
    static std::optional<events::lines::Failure> reportRelease(camera::Camera& camera, const wpd::PtpResult& result);

private:
    // The camera's DeviceInfo, read once a session; null when it cannot be read (`status`
    // then says why).
    const DeviceInfo* deviceInfo(camera::Camera& camera, wpd::PtpResult& status);
    // The camera's DevicePropChanged events: each property read again.
    void propertiesChanged(camera::Camera& camera, const std::vector<camera::DeviceEvent>& events);
    static void resolvePersistentIds(camera::Camera& camera, std::vector<camera::AddedObject>& added);

    std::optional<DeviceInfo> info_;
    StandardSettings settings_;
};

std::unique_ptr<camera::Driver> makeStandardDriver();

}  // namespace drivers
