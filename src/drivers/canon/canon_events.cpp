/*
 * Polls the camera for its event data and sorts what comes back. Each non-empty read can go out as
 * an event line; in protocol 2 it also queues added objects as pictures, feeds property records
 * into the settings shared with the driver, and hands focus signs to the caller. Queued pictures
 * and the OLC version outlast a read, so pictures met during a command's read still reach the next
 * poll.
 */
#include "drivers/canon/canon_events.h"

#include <cstdint>
#include <utility>

#include "drivers/canon/added_objects.h"
#include "drivers/canon/canon_busy.h"
#include "drivers/canon/ptp_codes.h"
#include "drivers/canon/property_records.h"
#include "drivers/canon/settings_table.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/json.h"
#include "events/output_options.h"
#include "events/request_scope.h"
#include "wpd/ptp_executor.h"

namespace drivers {

CanonEvents::Read CanonEvents::read(camera::Camera& camera) {
    Read read;
    std::vector<std::uint8_t> data;
    read.status = wpd::ptpCommandReadData(camera.device.get(), ptp::kOpCanonGetEvent, {}, data);
    if (!read.status.succeeded() || data.empty()) return read;
    // The terminator alone takes 8 bytes, so only longer data holds a record. This is set before
    // the idle return below because the first settings read stops polling on it.
    read.anyRecord = data.size() > 8;
    // An idle body's answer, the terminator alone, is no line in protocol 2.
    if (events::outputOptions().protocol == 2 && canonEventsIdle(data)) return read;
    const events::RequestScope notACommand(std::nullopt);
    events::emitEvent(events::lines::vendorData(events::lines::VendorData::CanonEvents, camera.id, data));
    if (events::outputOptions().protocol != 2) return read;
    for (const CanonAddedObject& added : canonAddedObjects(data)) {
        pictures_.push_back({events::hex32(added.handle), added.name, added.size});
    }
    for (const CanonPropertyRecord& record : canonPropertyRecords(data)) {
        const std::optional<settings::Name> name = canonSetting(record.property);
        if (!name) continue;
        if (record.isList) {
            std::vector<std::int64_t> allowed;
            for (std::int64_t slot : record.allowed) allowed.push_back(canonCode(*name, slot));
            settings_.updateAllowed(*name, std::move(allowed));
        } else {
            settings_.update(camera, *name, canonCode(*name, record.value));
        }
    }
    // A version told in one read lays out the OLC records of later ones, so it goes in here and is
    // stored back.
    CanonFocusRecords focus = canonFocusRecords(data, olcVersion_);
    olcVersion_ = focus.olcVersion;
    read.focus = std::move(focus.signs);
    return read;
}

CanonEvents::Read CanonEvents::readWhileBusy(camera::Camera& camera, std::chrono::milliseconds within) {
    Read last;
    wpd::askWhileBusy(
        [&] {
            // Each retry overwrites this, so the caller gets the final answer's records along with
            // its status.
            last = read(camera);
            return last.status;
        },
        canon::busyCodes(), within);
    return last;
}

std::vector<camera::Picture> CanonEvents::takePictures() { return std::exchange(pictures_, {}); }

}  // namespace drivers
