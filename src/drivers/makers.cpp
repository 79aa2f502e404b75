/*
 * Picks drivers and announcements by looking for each maker's id text in the device id. Both
 * functions walk kMakers in its order, so the first matching row leads in both.
 */
#include "drivers/makers.h"

#include <utility>
#include <vector>

#include "drivers/canon/canon_driver.h"
#include "drivers/combined_driver.h"
#include "drivers/nikon/nikon_driver.h"
#include "drivers/sony/sony_driver.h"
#include "drivers/standard/standard_driver.h"

namespace drivers {
namespace {

constexpr Maker kMakers[] = {
    {"vid_04a9", 1193, false, makeCanonDriver},  // Canon
    {"vid_04b0", 1200, true, makeNikonDriver},   // Nikon
    {"vid_054c", 1356, true, makeSonyDriver},    // Sony
};

bool matches(const Maker& maker, std::string_view deviceId) {
    return deviceId.find(maker.idText) != std::string_view::npos;
}

}  // namespace

std::span<const Maker> makers() { return kMakers; }

Announcement announcementFor(std::string_view deviceId) {
    Announcement announcement;
    for (const Maker& maker : kMakers) {
        if (!matches(maker, deviceId)) continue;
        // canTrigger is still false only at the first match, so it must be tested before the next
        // line sets it.
        if (!announcement.canTrigger) announcement.vendorId = maker.vendorId;
        announcement.canTrigger = true;
        // One false stays: an id matching both Canon and Nikon rows gives false.
        announcement.canShutterOnCamera = announcement.canShutterOnCamera && maker.shutterOnCamera;
    }
    return announcement;
}

std::unique_ptr<camera::Driver> driverFor(std::string_view deviceId) {
    std::vector<std::unique_ptr<camera::Driver>> own;
    for (const Maker& maker : kMakers) {
        if (maker.makeDriver != nullptr && matches(maker, deviceId)) own.push_back(maker.makeDriver());
    }
    if (own.empty()) return makeStandardDriver();
    // A single match is returned as it is, without the combining layer.
    if (own.size() == 1) return std::move(own.front());
    return combineDrivers(std::move(own));
}

}  // namespace drivers
