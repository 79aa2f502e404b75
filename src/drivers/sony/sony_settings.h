// A Sony body's settings: known from its device property data (GetAllExtDevicePropInfo,
// every poll and every read), written with SetExtDevicePropValue and taken once the read of
// the properties changed since the last one says so. An older body that has no whole-value
// write for a property (it answers OperationNotSupported or ParameterNotSupported, or is of
// PC remote 2.00) is stepped there with ControlDevice, one place of its list at a time,
// reading the value back after each step. A camera that answers a read busy is asked again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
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
    // The PC remote version the body answered the handshake with (nothing: it did not say).
    void setPcRemoteVersion(std::optional<std::uint16_t> version);
    void clear();

private:
    std::optional<events::lines::Failure> setWhole(camera::Camera& camera, settings::Name name, std::uint16_t type,
                                                   std::int64_t code);
    std::optional<events::lines::Failure> stepTo(camera::Camera& camera, settings::Name name, std::int64_t code);
    struct Awaited {
        bool taken = false;
        std::optional<events::lines::Failure> failure;  // a read failed
    };
    // Reads the properties changed since the last read until the setting's value is `taken`,
    // for about two seconds at most.
    Awaited awaitValue(camera::Camera& camera, settings::Name name, const std::function<bool(std::int64_t)>& taken);

    // Where a code stands among the setting's values, for stepping: its place in the
    // camera's list, or the code itself for an f-number the camera gave as a range.
    std::optional<std::int64_t> rank(settings::Name name, std::int64_t code) const;

    std::map<settings::Name, std::uint16_t> types_;
    std::set<settings::Name> stepped_;  // the settings this body takes only by steps
    // The settings the camera described by a range of any value rather than a list.
    std::set<settings::Name> ranged_;
    // Whether this body's step up moves to an earlier place in its list (learnt by stepping).
    std::map<settings::Name, bool> upIsEarlier_;
    KnownSettings known_;
};

}  // namespace drivers
