// A Sony body's settings: known from its device property data (GetAllExtDevicePropInfo,
// every poll and every read), written with SetExtDevicePropValue and taken once the read of
// the properties changed since the last one says so.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>

#include "camera/camera.h"
#include "drivers/known_settings.h"

namespace drivers {

class SonySettings {
public:
    SonySettings();

    // The settings in one read of the property data; a value that changed since the last
    // one is told of.
    void take(const camera::Camera& camera, std::span<const std::uint8_t> data);
    // A fresh read of every property.
    camera::SettingsRead read(camera::Camera& camera);
    camera::SettingWrite write(camera::Camera& camera, settings::Name name, std::string_view value);
    void clear();

private:
    std::map<settings::Name, std::uint16_t> types_;
    KnownSettings known_;
};

}  // namespace drivers
