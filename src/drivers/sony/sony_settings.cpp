#include "drivers/sony/sony_settings.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <vector>

#include "drivers/sony/property_records.h"
#include "drivers/sony/ptp_codes.h"
#include "drivers/sony/ptp_options.h"
#include "drivers/sony/settings_codes.h"
#include "drivers/sony/settings_table.h"
#include "wpd/busy.h"
#include "wpd/ptp_data.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

namespace failures = events::lines::failures;

// How long a write waits for the camera to report the new value.
constexpr int kConfirmReads = 40;
constexpr auto kConfirmPause = std::chrono::milliseconds(50);
// Older bodies (PC remote 2.00) take many properties only a step at a time: ControlDevice on
// the property with a UINT8 delta.
constexpr std::uint8_t kStepUp = 0x01;
constexpr std::uint8_t kStepDown = 0xFF;

// Bodies of PC remote 2.00 take these only by steps, from the start.
constexpr settings::Name kSteppedOnOlderBodies[] = {settings::Name::Iso, settings::Name::ShutterSpeed,
                                                    settings::Name::Aperture};
constexpr std::uint16_t kNewerPcRemote = 300;

// The answers of a body that has no whole-value write for the property.
bool stepsInstead(std::uint32_t responseCode) {
    return responseCode == ptp::kRcOperationNotSupported || responseCode == ptp::kRcParameterNotSupported;
}

// The property data (every property, or with kSonyChangedPropertiesOnly those changed since
// the last read), asked again while the camera answers busy.
wpd::PtpResult readProperties(IPortableDevice* device, const ptp::Params& params, std::vector<std::uint8_t>& data) {
    return wpd::askWhileBusy([&] {
        data.clear();
        return wpd::ptpCommandReadData(device, ptp::kOpSonyGetAllExtDevicePropInfo, params, data,
                                       sony::kCodeMayBeMissing);
    });
}

}  // namespace

SonySettings::SonySettings() : known_(sonyText) {}

void SonySettings::take(const camera::Camera& camera, std::span<const std::uint8_t> data) {
    for (SonyPropertyRecord& record : sonyPropertyRecords(data)) {
        const std::optional<settings::Name> name = sonySetting(record.code);
        if (!name) continue;
        types_[*name] = record.type;
        std::vector<std::int64_t> allowed = std::move(record.allowed);
        // An f-number given as a range is no list of the lens's (older bodies give any value
        // of its type): the standard stops within it are offered, and stepped to.
        if (*name == settings::Name::Aperture && record.range) {
            allowed = sonyApertureStops(record.range->low, record.range->high);
            ranged_.insert(*name);
            stepped_.insert(*name);
        } else {
            ranged_.erase(*name);
        }
        known_.update(camera, *name, record.current, std::move(allowed));
    }
}

camera::SettingsRead SonySettings::read(camera::Camera& camera) {
    camera::SettingsRead result;
    std::vector<std::uint8_t> data;
    const wpd::PtpResult status = readProperties(camera.device.get(), {}, data);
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
    known_.expect(name);
    result.failure =
        stepped_.contains(name) ? stepTo(camera, name, *code) : setWhole(camera, name, type->second, *code);
    known_.expect(std::nullopt);
    if (!result.failure) result.value = known_.valueText(name).value_or(std::string(value));
    return result;
}

std::optional<events::lines::Failure> SonySettings::setWhole(camera::Camera& camera, settings::Name name,
                                                             std::uint16_t type, std::int64_t code) {
    const std::vector<std::uint8_t> bytes = ptp::valueBytes(type, code);
    const wpd::PtpResult set =
        wpd::ptpCommandWriteData(camera.device.get(), ptp::kOpSonySetExtDevicePropValue, {sonyProperty(name)}, bytes);
    if (SUCCEEDED(set.hr) && stepsInstead(set.responseCode())) {
        stepped_.insert(name);
        return stepTo(camera, name, code);
    }
    if (!set.succeeded()) return failures::settingWrite(set.hr, set.responseCode());
    const Awaited awaited = awaitValue(camera, name, [code](std::int64_t now) { return now == code; });
    if (awaited.failure) return awaited.failure;
    if (!awaited.taken) return failures::settingNotConfirmed();
    return std::nullopt;
}

std::optional<events::lines::Failure> SonySettings::stepTo(camera::Camera& camera, settings::Name name,
                                                           std::int64_t code) {
    const auto place = [&](std::int64_t of) { return rank(name, of); };
    const settings::Coded* start = known_.find(name);
    if (start == nullptr) return failures::settingNotConfirmed();
    // Each step moves at most one place; a camera that gets nowhere in twice the list's
    // length is not going to.
    const std::size_t most = 2 * start->allowed.size() + 2;
    bool turned = false;
    for (std::size_t steps = 0; steps < most; ++steps) {
        const std::int64_t now = known_.find(name)->current;
        if (now == code) return std::nullopt;
        const std::optional<std::int64_t> from = place(now);
        const std::optional<std::int64_t> to = place(code);
        if (!from || !to) return failures::settingNotConfirmed();
        const bool later = *to > *from;
        const std::uint8_t delta[] = {later != upIsEarlier_[name] ? kStepUp : kStepDown};
        const wpd::PtpResult step =
            wpd::ptpCommandWriteData(camera.device.get(), ptp::kOpSonyControlDevice, {sonyProperty(name)}, delta);
        if (!step.succeeded()) return failures::settingWrite(step.hr, step.responseCode());
        const Awaited awaited = awaitValue(camera, name, [now](std::int64_t value) { return value != now; });
        if (awaited.failure) return awaited.failure;
        const std::optional<std::int64_t> landed = place(known_.find(name)->current);
        // A step past the value asked for: the camera has no such value.
        if (landed && (later ? *landed > *to : *landed < *to)) return failures::settingNotConfirmed();
        // A step that went the wrong way, or nowhere (the end of the list that way): this
        // camera's "up" runs the other way through its list.
        if (!awaited.taken || (landed && (*landed > *from) != later)) {
            if (turned) return failures::settingNotConfirmed();
            upIsEarlier_[name] = !upIsEarlier_[name];
            turned = true;
        }
    }
    return failures::settingNotConfirmed();
}

SonySettings::Awaited SonySettings::awaitValue(camera::Camera& camera, settings::Name name,
                                               const std::function<bool(std::int64_t)>& taken) {
    for (int read = 0; read < kConfirmReads; ++read) {
        if (read > 0) std::this_thread::sleep_for(kConfirmPause);
        std::vector<std::uint8_t> changed;
        const wpd::PtpResult status = readProperties(camera.device.get(), {ptp::kSonyChangedPropertiesOnly}, changed);
        if (!status.succeeded())
            return {.taken = false, .failure = failures::settingWrite(status.hr, status.responseCode())};
        take(camera, changed);
        const settings::Coded* now = known_.find(name);
        if (now != nullptr && taken(now->current)) return {.taken = true, .failure = std::nullopt};
    }
    return {};
}

std::optional<std::int64_t> SonySettings::rank(settings::Name name, std::int64_t code) const {
    if (ranged_.contains(name)) return code;
    const settings::Coded* coded = known_.find(name);
    if (coded == nullptr) return std::nullopt;
    const auto at = std::find(coded->allowed.begin(), coded->allowed.end(), code);
    if (at == coded->allowed.end()) return std::nullopt;
    return at - coded->allowed.begin();
}

void SonySettings::setPcRemoteVersion(std::optional<std::uint16_t> version) {
    if (version && *version < kNewerPcRemote)
        stepped_.insert(std::begin(kSteppedOnOlderBodies), std::end(kSteppedOnOlderBodies));
}

void SonySettings::clear() {
    types_.clear();
    stepped_.clear();
    ranged_.clear();
    upIsEarlier_.clear();
    known_.clear();
}

}  // namespace drivers
