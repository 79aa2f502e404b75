#include "drivers/standard/standard_driver.h"

#include "camera/camera.h"
#include "drivers/shutter_released.h"
#include "drivers/standard/persistent_ids.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "objects/delete.h"
#include "objects/describe.h"
#include "objects/download.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;
using camera::PollResult;

class StandardDriver final : public camera::Driver {
public:
    std::string_view name() const override { return "standard"; }

    // The camera has no poll of its own: the monitor's poll takes the objects WPD told of.
    bool supports(Operation operation) const override { return operation != Operation::DescribeShot; }

    // No operation is sent: the objects added since the last poll. Those the event named only
    // by their persistent unique id are resolved here, and told of (object_added) once they
    // have their object id; one the camera no longer has is dropped. In protocol 2 each is a
    // picture, with the name and size WPD has for it; an object WPD cannot describe (gone
    // again, a folder without a name) is none.
    PollResult poll(Camera& camera) override {
        PollResult result;
        result.status.response = ptp::kRcOk;
        if (!camera.addedObjects) return result;
        std::vector<camera::AddedObject> added = camera.addedObjects->takeAll();
        resolvePersistentIds(camera, added);
        if (events::outputOptions().protocol != 2) return result;
        for (const camera::AddedObject& object : added) {
            if (object.objectId.empty()) continue;
            objects::ObjectSummary summary = objects::readWpdObject(camera, object.objectId);
            if (summary.ok()) result.pictures.push_back({object.objectId, std::move(summary.name), summary.size});
        }
        return result;
    }

    // InitiateCapture into the default storage, in the default format.
    std::optional<events::lines::Failure> trigger(Camera& camera) override {
        const wpd::PtpResult result = wpd::ptpCommandNoData(camera.device.get(), ptp::kOpInitiateCapture, {0, 0});
        if (result.succeeded()) {
            reportShutterReleased(camera, events::lines::standardShutterReleased(camera.id));
            return std::nullopt;
        }
        const auto failure = events::lines::failures::standardShutter(result.hr, result.responseCode());
        events::emitEvent(events::lines::shutterFailed(camera.id, failure));
        return failure;
    }

    void describe(Camera& camera, std::string_view item) override { objects::describeWpdObject(camera, item); }

    void download(Camera& camera, std::string_view item, std::string_view path) override {
        objects::downloadWpdObject(camera, item, path);
    }

    void remove(Camera& camera, std::string_view item) override { objects::deleteWpdObject(camera, item); }

    camera::Transfer fetch(Camera& camera, std::string_view item, const camera::Destination& to) override {
        return objects::fetchWpdObject(camera, item, to);
    }

    std::optional<events::lines::Failure> erase(Camera& camera, std::string_view item) override {
        return objects::eraseWpdObject(camera, item);
    }

private:
    // Gives every object named by its persistent id alone its object id (one call for them
    // all) and writes its object_added line.
    static void resolvePersistentIds(Camera& camera, std::vector<camera::AddedObject>& added) {
        std::vector<std::string> persistentIds;
        for (const camera::AddedObject& object : added) {
            if (object.objectId.empty()) persistentIds.push_back(object.persistentId);
        }
        if (persistentIds.empty()) return;
        const std::vector<std::string> objectIds = objectIdsOf(camera.device.get(), persistentIds);
        std::size_t next = 0;
        for (camera::AddedObject& object : added) {
            if (!object.objectId.empty()) continue;
            object.objectId = objectIds[next++];
            if (!object.objectId.empty()) {
                events::emitEvent(events::lines::objectAdded(camera.id, object.objectId));
            }
        }
    }
};

}  // namespace

std::unique_ptr<camera::Driver> makeStandardDriver() { return std::make_unique<StandardDriver>(); }

}  // namespace drivers
