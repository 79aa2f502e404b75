#include "drivers/canon/canon_driver.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "camera/camera.h"
#include "drivers/canon/ptp_codes.h"
#include "drivers/shutter_released.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "objects/describe.h"
#include "objects/download.h"
#include "objects/object_handle.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;
using camera::PollResult;

struct SetupStep {
    const char* label;  // part of the reported text
    std::uint16_t opcode;
};

// Each step takes the parameter 1.
constexpr SetupStep kSetupSteps[] = {
    {"SetRemoteMode(1)", ptp::kOpCanonSetRemoteMode},
    {"SetEventMode(1)", ptp::kOpCanonSetEventMode},
};

// The full press of bodies without a half-press step, for the release and its end.
constexpr std::uint32_t kFullPress = 3;

class CanonDriver final : public camera::Driver {
public:
    std::string_view name() const override { return "canon"; }

    bool supports(Operation operation) const override { return operation != Operation::DescribeShot; }

    // Remote mode, then event mode; each step reports itself, and the first failure ends
    // the set-up.
    bool setUp(Camera& camera) override {
        for (const SetupStep& step : kSetupSteps) {
            const wpd::PtpResult result = wpd::ptpCommandNoData(camera.device.get(), step.opcode, {1});
            events::emitEvent(events::lines::setupStep(camera.id, step.label, result.hr, result.responseCode()));
            if (!result.succeeded()) return false;
        }
        return true;
    }

    // The event records pending since the last poll, passed on as they came.
    PollResult poll(Camera& camera) override {
        std::vector<std::uint8_t> data;
        PollResult result;
        result.status = wpd::ptpCommandReadData(camera.device.get(), ptp::kOpCanonGetEvent, {}, data);
        if (result.status.succeeded() && !data.empty()) {
            events::emitEvent(events::lines::vendorData(events::lines::VendorData::CanonEvents, camera.id, data));
        }
        return result;
    }

    // The remote release pair.
    void trigger(Camera& camera) override {
        IPortableDevice* device = camera.device.get();
        wpd::PtpRun run;
        run.then([&] { return wpd::ptpCommandNoData(device, ptp::kOpCanonRemoteReleaseOn, {kFullPress, 0}); })
            .then([&] { return wpd::ptpCommandNoData(device, ptp::kOpCanonRemoteReleaseOff, {kFullPress}); });
        const wpd::PtpResult& result = run.result();
        if (result.succeeded()) {
            reportShutterReleased(camera, events::lines::canonShutterReleased(camera.id));
        } else {
            events::emitEvent(events::lines::canonShutterFailed(camera.id, result.hr, result.responseCode()));
        }
    }

    void describe(Camera& camera, std::string_view item) override { objects::describeWpdObject(camera, item); }

    void download(Camera& camera, std::string_view item, std::string_view path) override {
        objects::downloadPtpObject(camera, item, path);
    }

    // PTP DeleteObject of the handle in item.
    void remove(Camera& camera, std::string_view item) override {
        const std::optional<std::uint32_t> handle = objects::parseObjectHandle(item);
        if (!handle) {
            events::emitEvent(events::lines::deleteInvalidHandle(camera.id, item));
            return;
        }
        const wpd::PtpResult result = wpd::ptpCommandNoData(camera.device.get(), ptp::kOpDeleteObject, {*handle, 0});
        events::emitEvent(result.succeeded()
                              ? events::lines::deleteFinished(camera.id, item)
                              : events::lines::canonDeleteFailed(camera.id, item, result.hr, result.responseCode()));
    }
};

}  // namespace

std::unique_ptr<camera::Driver> makeCanonDriver() { return std::make_unique<CanonDriver>(); }

}  // namespace drivers
