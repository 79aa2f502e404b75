// The settings of a camera that keeps them in the standard device properties: read with
// GetDevicePropDesc, written with SetDevicePropValue, and told of as changed by the
// camera's DevicePropChanged event. A camera that answers busy is asked again.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

#include "camera/camera.h"
#include "drivers/known_settings.h"
#include "drivers/standard/device_info.h"
#include "drivers/standard/settings_table.h"

namespace drivers {

class StandardSettings {
public:
    StandardSettings();
    StandardSettings(const StandardSettings&) = delete;
    StandardSettings& operator=(const StandardSettings&) = delete;

    // Every setting among the camera's device properties, read afresh; `vendor` says whose
    // codes they may hold besides the standard's.
    camera::SettingsRead read(camera::Camera& camera, const DeviceInfo& info, VendorCodes vendor);
    // One of the choices read last; the value the camera holds afterwards.
    camera::SettingWrite write(camera::Camera& camera, settings::Name name, std::string_view value);
    // The camera said the property changed: read again, and told of when it did.
    void propertyChanged(camera::Camera& camera, std::uint16_t property, VendorCodes vendor);
    // The session ended.
    void clear();

private:
    VendorCodes vendor_ = VendorCodes::None;
    std::map<settings::Name, std::uint16_t> types_;  // each setting's data type
    KnownSettings known_;
};

}  // namespace drivers
