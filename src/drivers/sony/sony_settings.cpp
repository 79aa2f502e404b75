#include "drivers/sony/sony_settings.h"

#include <chrono>
#include <thread>
#include <vector>

#include "drivers/sony/property_records.h"
#include "drivers/sony/ptp_codes.h"
#include "drivers/sony/settings_codes.h"
#include "drivers/sony/settings_table.h"
#include "wpd/ptp_data.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

namespace failures = events::lines::failures;

// Drivers may leave the response code out of the property reads.
constexpr wpd::PtpOptions kCodeMayBeMissing{.missingResponseIsOk = true};
// How long a write waits for the camera to report the new value.
constexpr int kConfirmReads = 40;
constexpr auto kConfirmPause = std::chrono::milliseconds(50);

}  // namespace

SonySettings::SonySettings() : known_(sonyText) {}

void SonySettings::take(const camera::Camera& camera, std::span<const std::uint8_t> data) {
    for (SonyPropertyRecord& record : sonyPropertyRecords(data)) {
        const std::optional<settings::Name> name = sonySetting(record.code);
        if (!name) continue;
        types_[*name] = record.type;
        known_.update(camera, *name, record.current, std::move(record.allowed));
    }
}

camera::SettingsRead SonySettings::read(camera::Camera& camera) {
    camera::SettingsRead result;
    std::vector<std::uint8_t> data;
    const wpd::PtpResult status = wpd::ptpCommandReadData(camera.device.get(), ptp::kOpSonyGetAllExtDevicePropInfo,
                                                          {}, data, kCodeMayBeMissing);
    if (!status.succeeded()) {
        result.failure = failures::settingsRead(status.hr, status.responseCode());
        return result;
    }
    take(camera, data);
    result.settings = known_.all();
    return result;
}

camera::SettingWrite SonySettings::write(camera::Camera& camera, settings::Name name, std::string_view value) {
    camera::SettingWrite result;
    const std::optional<std::int64_t> code = known_.codeFor(name, value);
    const auto type = types_.find(name);
    if (!code || type == types_.end()) {
        result.failure = failures::settingWrite(E_INVALIDARG, 0);
        return result;
    }
    const std::vector<std::uint8_t> bytes = ptp::valueBytes(type->second, *code);
    const wpd::PtpResult set =
        wpd::ptpCommandWriteData(camera.device.get(), ptp::kOpSonySetExtDevicePropValue, {sonyProperty(name)}, bytes);
    if (!set.succeeded()) {
        result.failure = failures::settingWrite(set.hr, set.responseCode());
        return result;
    }
    known_.expect(name);
    bool confirmed = false;
    for (int read = 0; read < kConfirmReads && !confirmed; ++read) {
        if (read > 0) std::this_thread::sleep_for(kConfirmPause);
        std::vector<std::uint8_t> changed;
        const wpd::PtpResult status =
            wpd::ptpCommandReadData(camera.device.get(), ptp::kOpSonyGetAllExtDevicePropInfo,
                                    {ptp::kSonyChangedPropertiesOnly}, changed, kCodeMayBeMissing);
        if (!status.succeeded()) {
            known_.expect(std::nullopt);
            result.failure = failures::settingWrite(status.hr, status.responseCode());
            return result;
        }
        take(camera, changed);
        const settings::Coded* now = known_.find(name);
        confirmed = now != nullptr && now->current == *code;
    }
    known_.expect(std::nullopt);
    if (!confirmed) {
        result.failure = failures::settingNotConfirmed();
        return result;
    }
    result.value = known_.valueText(name).value_or(std::string(value));
    return result;
}

void SonySettings::clear() {
    types_.clear();
    known_.clear();
}

}  // namespace drivers
