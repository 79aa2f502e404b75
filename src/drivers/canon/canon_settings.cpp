/*
 * Reads and writes the body's settings by way of its event records. Neither path asks the camera
 * for a property directly: each event read updates the known settings, and this code then looks
 * there. Reading polls only while nothing is known yet. Writing turns the text into a code, sends
 * it, and polls until the known value matches or the time runs out.
 */
#include "drivers/canon/canon_settings.h"

#include <chrono>
#include <thread>
#include <vector>

#include "drivers/canon/canon_busy.h"
#include "drivers/canon/ptp_codes.h"
#include "drivers/canon/settings_codes.h"
#include "drivers/canon/settings_table.h"
#include "wpd/ptp_data.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

namespace failures = events::lines::failures;

// Polls a body with nothing told yet until a reply holds no record, at most this often.
constexpr int kFirstPolls = 8;
// How long a write waits for the camera's record of it.
constexpr auto kConfirmWithin = std::chrono::milliseconds(2000);
constexpr auto kConfirmPause = std::chrono::milliseconds(50);

// u32 length of the whole (12), u32 property, the value in a 4-byte slot.
std::vector<std::uint8_t> propertyWrite(std::uint32_t property, std::uint32_t value) {
    std::vector<std::uint8_t> data;
    for (std::uint32_t word : {std::uint32_t{12}, property, value}) {
        const std::vector<std::uint8_t> bytes = ptp::valueBytes(ptp::kTypeUInt32, word);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    return data;
}

}  // namespace

camera::SettingsRead readCanonSettings(camera::Camera& camera, CanonEvents& events, const KnownSettings& known) {
    camera::SettingsRead result;
    // known is const here yet can fill up during the loop, because the driver's events object
    // holds a reference to the same settings. Once anything is known the polling ends, and if
    // something was known beforehand the camera is not asked at all.
    for (int poll = 0; known.empty() && poll < kFirstPolls; ++poll) {
        const CanonEvents::Read read = events.readWhileBusy(camera);
        if (!read.status.succeeded()) {
            result.failure = failures::settingsRead(read.status.hr, read.status.responseCode());
            return result;
        }
        if (!read.anyRecord) break;
    }
    result.settings = known.all();
    return result;
}

camera::SettingWrite writeCanonSetting(camera::Camera& camera, CanonEvents& events, KnownSettings& known,
                                       settings::Name name, std::string_view value) {
    camera::SettingWrite result;
    // Text that has no code for this setting fails here, before anything is sent.
    const std::optional<std::int64_t> code = known.codeFor(name, value);
    if (!code) {
        result.failure = failures::settingWrite(E_INVALIDARG, 0);
        return result;
    }
    const std::vector<std::uint8_t> data = propertyWrite(canonProperty(name), static_cast<std::uint32_t>(*code));
    const wpd::PtpResult set = wpd::askWhileBusy(
        [&] { return wpd::ptpCommandWriteData(camera.device.get(), ptp::kOpCanonSetDevicePropValueEx, {}, data); },
        canon::busyCodes());
    if (!set.succeeded()) {
        result.failure = failures::settingWrite(set.hr, set.responseCode());
        return result;
    }
    // Set ahead of the first confirming read and taken back on both ways out of the polling,
    // failed read or finished loop.
    known.expect(name);
    bool confirmed = false;
    const auto giveUp = std::chrono::steady_clock::now() + kConfirmWithin;
    while (!confirmed) {
        const CanonEvents::Read read = events.readWhileBusy(camera, canon::timeLeft(giveUp));
        if (!read.status.succeeded()) {
            known.expect(std::nullopt);
            result.failure = failures::settingWrite(read.status.hr, read.status.responseCode());
            return result;
        }
        const settings::Coded* held = known.find(name);
        confirmed = held != nullptr && held->current == *code;
        // Ends when another pause would reach the deadline: 1960 ms in, 1960 + 50 is past 2000, so
        // it stops without sleeping.
        if (confirmed || std::chrono::steady_clock::now() + kConfirmPause >= giveUp) break;
        std::this_thread::sleep_for(kConfirmPause);
    }
    known.expect(std::nullopt);
    if (!confirmed) {
        result.failure = failures::settingNotConfirmed();
        return result;
    }
    // The reply carries the text of the value now known, and the caller's own text only when there
    // is none.
    result.value = known.valueText(name).value_or(std::string(value));
    return result;
}

}  // namespace drivers
