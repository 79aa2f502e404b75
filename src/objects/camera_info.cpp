/*
 * Asks the WPD device object for the camera's identity and battery level in one call, then goes
 * through that object's direct children and makes a card of each one whose category is storage.
 * One WpdContent serves the whole read, and the first call that fails ends it. Since the fields
 * are filled in along the way, a result that carries a failure may also hold part of the
 * information, so the failure has to be looked at first.
 */
#include "objects/camera_info.h"

#include <vector>

#include "objects/wpd_content.h"
#include "wpd/keys.h"
#include "wpd/values.h"

namespace objects {
namespace {

constexpr std::uint32_t kMaxPercent = 100;

// A child that gives no category counts as no storage; the optional is tested before it is
// dereferenced.
bool isStorage(IPortableDeviceValues* values) {
    const std::optional<GUID> category = wpd::readGuidValue(values, wpd::WPD_FUNCTIONAL_OBJECT_CATEGORY);
    return category && IsEqualGUID(*category, wpd::WPD_FUNCTIONAL_CATEGORY_STORAGE);
}

}  // namespace

InfoRead readWpdCameraInfo(camera::Camera& camera) {
    InfoRead read;
    // Copies the result as it stands, so a storage that fails still leaves the device's fields and
    // the earlier cards beside the failure.
    const auto fail = [&](HRESULT hr) {
        read.failure = events::lines::failures::cameraInfoRead(hr);
        return read;
    };
    WpdContent content(camera);
    const std::wstring device = wpd::WPD_DEVICE_OBJECT_ID;
    wpd::ComPtr<IPortableDeviceValues> values;
    HRESULT hr = content.values(device,
                                {&wpd::WPD_DEVICE_MANUFACTURER, &wpd::WPD_DEVICE_MODEL, &wpd::WPD_DEVICE_SERIAL_NUMBER,
                                 &wpd::WPD_DEVICE_FIRMWARE_VERSION, &wpd::WPD_DEVICE_POWER_LEVEL},
                                values);
    if (FAILED(hr)) return fail(hr);
    settings::CameraInfo& info = read.info;
    info.manufacturer = wpd::readStringValue(values.get(), wpd::WPD_DEVICE_MANUFACTURER);
    info.model = wpd::readStringValue(values.get(), wpd::WPD_DEVICE_MODEL);
    info.serial = wpd::readStringValue(values.get(), wpd::WPD_DEVICE_SERIAL_NUMBER);
    info.firmware = wpd::readStringValue(values.get(), wpd::WPD_DEVICE_FIRMWARE_VERSION);
    const std::optional<std::uint32_t> level = wpd::readUnsignedValue(values.get(), wpd::WPD_DEVICE_POWER_LEVEL);
    // A level of 100 is kept; 101 leaves the battery without a level, the same as a device that
    // reports none.
    if (level && *level <= kMaxPercent) info.batteryPercent = level;

    std::vector<std::wstring> children;
    hr = content.children(device, children);
    if (FAILED(hr)) return fail(hr);
    for (const std::wstring& child : children) {
        wpd::ComPtr<IPortableDeviceValues> storage;
        hr = content.values(child,
                            {&wpd::WPD_FUNCTIONAL_OBJECT_CATEGORY, &wpd::WPD_STORAGE_DESCRIPTION,
                             &wpd::WPD_STORAGE_CAPACITY, &wpd::WPD_STORAGE_FREE_SPACE_IN_BYTES},
                            storage);
        if (FAILED(hr)) return fail(hr);
        // The category came with the storage properties in the same call, so a child of another
        // kind costs one call and is dropped here.
        if (!isStorage(storage.get())) continue;
        settings::Card card;
        card.description = wpd::readStringValue(storage.get(), wpd::WPD_STORAGE_DESCRIPTION);
        // A missing capacity or free space becomes 0, so a 0 in a card can mean "not reported" as
        // well as "none".
        card.capacity = wpd::readUnsignedLargeValue(storage.get(), wpd::WPD_STORAGE_CAPACITY).value_or(0);
        card.free = wpd::readUnsignedLargeValue(storage.get(), wpd::WPD_STORAGE_FREE_SPACE_IN_BYTES).value_or(0);
        info.storage.push_back(std::move(card));
    }
    return read;
}

}  // namespace objects
