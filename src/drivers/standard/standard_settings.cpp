/*
 * Reads, writes and follows the settings a camera keeps in standard device properties. Each path
 * ends in a fresh GetDevicePropDesc whose current value and choices go into known_, while types_
 * remembers the data type that a later write needs. A setting must therefore have been read, or
 * reported as changed, before it can be written. vendor_ is shared state: it decides which texts
 * known_ finds for a code.
 */
#include "drivers/standard/standard_settings.h"

#include <vector>

#include "drivers/standard/property_desc.h"
#include "drivers/standard/settings_table.h"
#include "wpd/busy.h"
#include "wpd/ptp_data.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

namespace failures = events::lines::failures;

// A succeeded status with an empty desc means the answer came but could not be parsed.
struct DescRead {
    wpd::PtpResult status;
    std::optional<PropertyDesc> desc;
};

// GetDevicePropDesc, asked again while the camera answers busy.
DescRead readDesc(camera::Camera& camera, std::uint16_t property) {
    DescRead read;
    std::vector<std::uint8_t> data;
    read.status = wpd::askWhileBusy([&] {
        data.clear();
        return wpd::ptpCommandReadData(camera.device.get(), ptp::kOpGetDevicePropDesc, {property}, data);
    });
    if (read.status.succeeded()) read.desc = readPropertyDesc(data);
    return read;
}

}  // namespace

// The callback reads vendor_ when it is called, not now, and holds this object's address; a copy
// would keep pointing at the first object.
StandardSettings::StandardSettings()
    : known_([this](settings::Name name, std::int64_t code) { return standardText(name, code, vendor_); }) {}

camera::SettingsRead StandardSettings::read(camera::Camera& camera, const DeviceInfo& info, VendorCodes vendor) {
    // Set before the loop, since the texts of the codes read below depend on it.
    vendor_ = vendor;
    camera::SettingsRead result;
    for (settings::Name name : settings::kNames) {
        const std::uint16_t property = standardProperty(name);
        // A camera that lists its properties is asked only for those it lists.
        if (!info.properties.empty() && !info.hasProperty(property)) continue;
        const DescRead read = readDesc(camera, property);
        // The exchange worked but the camera lacks this property: the setting is skipped and the
        // rest are still read.
        if (read.status.hr >= 0 && read.status.responseCode() == ptp::kRcDevicePropNotSupported) continue;
        if (!read.status.succeeded()) {
            // Any other failure ends the reading; the settings gathered so far stay in the result
            // beside it.
            result.failure = failures::settingsRead(read.status.hr, read.status.responseCode());
            return result;
        }
        if (!read.desc) continue;
        types_[name] = read.desc->type;
        known_.update(camera, name, read.desc->current, read.desc->allowed);
        if (const settings::Coded* coded = known_.find(name)) {
            result.settings.push_back(settings::describe(*coded, known_.textOf()));
        }
    }
    return result;
}

camera::SettingWrite StandardSettings::write(camera::Camera& camera, settings::Name name, std::string_view value) {
    camera::SettingWrite result;
    const std::optional<std::int64_t> code = known_.codeFor(name, value);
    const auto type = types_.find(name);
    // A value without a code, or a setting without a known type, is refused before anything is
    // sent.
    if (!code || type == types_.end()) {
        result.failure = failures::settingWrite(E_INVALIDARG, 0);
        return result;
    }
    const std::uint16_t property = standardProperty(name);
    // The bytes must have the data type the camera declared for the property, hence the type kept
    // from the last description.
    const std::vector<std::uint8_t> bytes = ptp::valueBytes(type->second, *code);
    const wpd::PtpResult set =
        wpd::ptpCommandWriteData(camera.device.get(), ptp::kOpSetDevicePropValue, {property}, bytes);
    if (!set.succeeded()) {
        result.failure = failures::settingWrite(set.hr, set.responseCode());
        return result;
    }
    // What the camera holds now: it may have taken a neighbour of the value.
    known_.expect(name);
    const DescRead read = readDesc(camera, property);
    if (read.desc) {
        known_.update(camera, name, read.desc->current, read.desc->allowed, KnownSettings::Tell::Never);
    } else {
        // Without a readable description the code just written is taken as the current one, with
        // no list of choices.
        known_.update(camera, name, *code, std::nullopt, KnownSettings::Tell::Never);
    }
    // Reached on both branches; the early returns above come before the expectation is set, so
    // none is left standing.
    known_.expect(std::nullopt);
    // Falls back to the text asked for when the code now held has no text.
    result.value = known_.valueText(name).value_or(std::string(value));
    return result;
}

void StandardSettings::propertyChanged(camera::Camera& camera, std::uint16_t property, VendorCodes vendor) {
    const std::optional<settings::Name> name = standardSetting(property);
    // A property that holds none of the settings costs no request to the camera.
    if (!name) return;
    vendor_ = vendor;
    const DescRead read = readDesc(camera, property);
    // When the read fails, the type and value known before stay as they are.
    if (!read.desc) return;
    types_[*name] = read.desc->type;
    known_.update(camera, *name, read.desc->current, read.desc->allowed, KnownSettings::Tell::Always);
}

void StandardSettings::clear() {
    // Without types, write refuses every setting until a new read or change event fills them
    // again.
    types_.clear();
    known_.clear();
    vendor_ = VendorCodes::None;
}

}  // namespace drivers
