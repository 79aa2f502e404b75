#include "drivers/standard/standard_driver.h"

#include "camera/camera.h"
#include "drivers/shutter_released.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "objects/delete.h"
#include "objects/describe.h"
#include "objects/download.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;

class StandardDriver final : public camera::Driver {
public:
    std::string_view name() const override { return "standard"; }

    bool supports(Operation operation) const override {
        return operation != Operation::Poll && operation != Operation::DescribeShot;
    }

    // InitiateCapture into the default storage, in the default format.
    void trigger(Camera& camera) override {
        const wpd::PtpResult result = wpd::ptpCommandNoData(camera.device.get(), ptp::kOpInitiateCapture, {0, 0});
        if (result.succeeded()) {
            reportShutterReleased(camera, events::lines::standardShutterReleased(camera.id));
        } else {
            events::emitEvent(events::lines::standardShutterFailed(camera.id, result.hr, result.responseCode()));
        }
    }

    void describe(Camera& camera, std::string_view item) override { objects::describeWpdObject(camera, item); }

    void download(Camera& camera, std::string_view item, std::string_view path) override {
        objects::downloadWpdObject(camera, item, path);
    }

    void remove(Camera& camera, std::string_view item) override { objects::deleteWpdObject(camera, item); }
};

}  // namespace

std::unique_ptr<camera::Driver> makeStandardDriver() { return std::make_unique<StandardDriver>(); }

}  // namespace drivers
