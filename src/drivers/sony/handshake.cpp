#include "drivers/sony/handshake.h"

#include <vector>

#include "drivers/sony/ptp_codes.h"
#include "drivers/sony/ptp_options.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "wpd/busy.h"
#include "wpd/ptp_data.h"

namespace drivers::sony {
namespace {

struct HandshakeStep {
    std::uint16_t opcode;
    ptp::Params params;
};

const HandshakeStep kHandshakeSteps[] = {
    {ptp::kOpSonyConnect, {1, 0, 0}},
    {ptp::kOpSonyConnect, {2, 0, 0}},
    {ptp::kOpSonyGetExtDeviceInfo, {kPcRemoteVersion}},
    {ptp::kOpSonyConnect, {3, 0, 0}},
};

// GetExtDeviceInfo's answer begins with the camera's version (u16).
std::optional<std::uint16_t> versionOf(const std::vector<std::uint8_t>& info) {
    ptp::DataReader in(info);
    const std::uint16_t version = in.u16();
    if (!in.ok()) return std::nullopt;
    return version;
}

}  // namespace

Handshake handshake(camera::Camera& camera) {
    IPortableDevice* device = camera.device.get();
    Handshake done;
    wpd::PtpRun run;
    for (const HandshakeStep& step : kHandshakeSteps) {
        run.then([&] {
            std::vector<std::uint8_t> data;
            const wpd::PtpResult result =
                wpd::ptpCommandReadData(device, step.opcode, step.params, data, kCodeMayBeMissing);
            if (step.opcode == ptp::kOpSonyGetExtDeviceInfo && result.succeeded()) done.version = versionOf(data);
            return result;
        });
    }
    const wpd::PtpResult& result = run.result();
    events::emitEvent(events::lines::sonyHandshake(camera.id, result.hr, result.responseCode()));
    done.succeeded = result.succeeded();
    // Without priority some bodies answer a whole-value write OK and ignore it. One that
    // refuses priority (a body without the property) still serves everything else, so the
    // session opens either way; its writes then end unconfirmed if it ignores them.
    if (done.succeeded) setPriority(device, true);
    return done;
}

wpd::PtpResult setPriority(IPortableDevice* device, bool application) {
    const std::uint8_t value[1] = {static_cast<std::uint8_t>(application ? 1 : 0)};
    return wpd::askWhileBusy([&] {
        return wpd::ptpCommandWriteData(device, ptp::kOpSonySetExtDevicePropValue, {ptp::kSonyPropPriorityMode}, value);
    });
}

}  // namespace drivers::sony
