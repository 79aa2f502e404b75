/*
 * Runs the command sequences that ready a Canon or Sony session and tells the caller whether every
 * step succeeded. Both functions walk a table in order and stop at the first failure, so on false
 * the steps after it were not sent. Canon writes a line for each step tried, Sony a single line
 * for the whole handshake.
 */
#include "control/vendor_setup.h"

#include <vector>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "wpd/ptp_executor.h"

namespace control {
namespace {

struct CanonSetupStep {
    const char* label;
    std::uint32_t opcode;
};

// Each step takes the parameter 1; the label is part of the reported text.
constexpr CanonSetupStep canonSetupSteps[] = {
    {"SetRemoteMode(1)", 0x9114},
    {"SetEventMode(1)", 0x9115},
};

struct SonyHandshakeStep {
    std::uint32_t opcode;
    bool readsData;  // the data that arrives is not looked at
    ptp::Params params;
};

const SonyHandshakeStep sonyHandshakeSteps[] = {
    {0x9201, false, {1, 0, 0}},
    {0x9201, false, {2, 0, 0}},
    {0x9202, true, {200}},
    {0x9201, false, {3, 0, 0}},
};

}  // namespace

bool setupCanonSession(IPortableDevice* device, const std::string& cameraId) {
    for (const CanonSetupStep& step : canonSetupSteps) {
        std::uint32_t rc = 0;
        const HRESULT hr = wpd::ptpCommandNoData(device, step.opcode, {1}, rc, false);
        // Written before the check, so the step that fails is reported too, with its codes.
        events::emitEvent(events::lines::setupStep(cameraId, step.label, hr, rc));
        if (!ptp::succeeded(hr, rc)) return false;
    }
    return true;
}

bool setupSonySession(IPortableDevice* device, const std::string& cameraId) {
    // Declared outside the loop so that the codes outlive it: the handshake line carries those of
    // the failing step, or of the last step when all succeeded.
    std::uint32_t rc = 0;
    HRESULT hr = S_OK;
    for (const SonyHandshakeStep& step : sonyHandshakeSteps) {
        if (step.readsData) {
            std::vector<std::uint8_t> info;
            hr = wpd::ptpCommandReadData(device, step.opcode, step.params, info, rc, true);
        } else {
            hr = wpd::ptpCommandNoData(device, step.opcode, step.params, rc, true);
        }
        if (!ptp::succeeded(hr, rc)) break;
    }
    const bool ready = ptp::succeeded(hr, rc);
    events::emitEvent(events::lines::sonyHandshake(cameraId, hr, rc));
    return ready;
}

}  // namespace control
