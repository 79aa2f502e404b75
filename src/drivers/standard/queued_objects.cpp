/*
 * Gets from a camera's PTP handle to WPD's id for the same object, then pairs the two notices one
 * new object can cause. The id is built as text from the handle and handed out after the camera's
 * ObjectInfo and WPD agree on the file name. TwiceTold compares these ids as plain strings, so
 * both ways must spell them alike.
 */
#include "drivers/standard/queued_objects.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "objects/describe.h"
#include "objects/object_info_dataset.h"
#include "wpd/busy.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"

namespace drivers {

std::optional<std::string> wpdObjectOfHandle(camera::Camera& camera, std::uint32_t handle) {
    std::vector<std::uint8_t> dataset;
    const wpd::PtpResult read = wpd::askWhileBusy([&] {
        // The call may run several times while the camera is busy; each try starts with an empty
        // buffer.
        dataset.clear();
        return wpd::ptpCommandReadData(camera.device.get(), ptp::kOpGetObjectInfo, {handle}, dataset);
    });
    if (!read.succeeded()) return std::nullopt;
    const std::optional<objects::ObjectInfoSummary> info = objects::readObjectInfo(dataset);
    if (!info || info->format == ptp::kFormatAssociation || info->name.empty()) return std::nullopt;

    char text[16];
    std::snprintf(text, sizeof text, "o%X", static_cast<unsigned>(handle));
    std::string objectId = text;
    const objects::ObjectSummary object = objects::readWpdObject(camera, objectId);
    if (!object.ok() || object.name != info->name) return std::nullopt;
    return objectId;
}

bool TwiceTold::first(Way way, const std::string& objectId) {
    // Only a notice of the other way pairs. Wpd "o1A" gives true, Queue "o1A" then gives false and
    // removes the entry, and a later "o1A" counts as new again.
    const auto pair = std::find_if(waiting_.begin(), waiting_.end(),
                                   [&](const Notice& n) { return n.way != way && n.objectId == objectId; });
    if (pair != waiting_.end()) {
        waiting_.erase(pair);
        return false;
    }
    if (waiting_.size() == kKept) waiting_.pop_front();
    waiting_.push_back({way, objectId});
    return true;
}

}  // namespace drivers
