/*
 * Builds the part of the object tree that no stored object stands for: the device object at the
 * top and one storage below it, whose values are worked out on request from the DeviceState and
 * its Camera. functionalPropertiesOf names the keys an object has and putFunctionalProperty
 * supplies the value of one key, so the two must agree. childrenOf joins this part to the camera's
 * ObjectStore, where the objects at the top of the card have parent 0. Nothing is cached here, so
 * battery level and free space are asked of the camera at each call.
 */
#include "wpd/device_object.h"

#include "wpd/keys.h"
#include "wpd/values_access.h"

namespace sim::detail {
namespace {

std::wstring wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

bool isDeviceObject(const std::wstring& objectId) { return objectId == wpd::WPD_DEVICE_OBJECT_ID; }

bool isStorageObject(const std::wstring& objectId) { return objectId == kStorageObjectId; }

// An id other than the device object's gets the storage list, so the caller must have ruled out
// pictures and folders. The device object has 9 keys and no parent id; the storage has 8.
std::vector<PROPERTYKEY> functionalPropertiesOf(const std::wstring& objectId) {
    std::vector<PROPERTYKEY> keys{wpd::WPD_OBJECT_ID, wpd::WPD_OBJECT_NAME, wpd::WPD_OBJECT_CONTENT_TYPE,
                                  wpd::WPD_FUNCTIONAL_OBJECT_CATEGORY};
    if (isDeviceObject(objectId)) {
        for (const PROPERTYKEY& key :
             {wpd::WPD_DEVICE_MANUFACTURER, wpd::WPD_DEVICE_MODEL, wpd::WPD_DEVICE_SERIAL_NUMBER,
              wpd::WPD_DEVICE_FIRMWARE_VERSION, wpd::WPD_DEVICE_POWER_LEVEL}) {
            keys.push_back(key);
        }
    } else {
        keys.push_back(wpd::WPD_OBJECT_PARENT_ID);
        for (const PROPERTYKEY& key :
             {wpd::WPD_STORAGE_DESCRIPTION, wpd::WPD_STORAGE_CAPACITY, wpd::WPD_STORAGE_FREE_SPACE_IN_BYTES}) {
            keys.push_back(key);
        }
    }
    return keys;
}

// Keys of the other object fall through to false: a battery level asked of the storage puts
// nothing into values. A key added to functionalPropertiesOf needs a branch here too.
bool putFunctionalProperty(IPortableDeviceValues* values, const DeviceState& device, const std::wstring& objectId,
                           REFPROPERTYKEY key) {
    const Camera& camera = *device.camera;
    const bool isDevice = isDeviceObject(objectId);
    if (key == wpd::WPD_OBJECT_ID) {
        putString(values, key, objectId);
    } else if (key == wpd::WPD_OBJECT_NAME) {
        putString(values, key, isDevice ? device.friendlyName : L"SD1");
    } else if (key == wpd::WPD_OBJECT_CONTENT_TYPE) {
        putGuid(values, key, wpd::WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT);
    } else if (key == wpd::WPD_FUNCTIONAL_OBJECT_CATEGORY) {
        putGuid(values, key, isDevice ? wpd::WPD_FUNCTIONAL_CATEGORY_DEVICE : wpd::WPD_FUNCTIONAL_CATEGORY_STORAGE);
    } else if (isDevice && key == wpd::WPD_DEVICE_MANUFACTURER) {
        putString(values, key, wide(camera.identity().manufacturer));
    } else if (isDevice && key == wpd::WPD_DEVICE_MODEL) {
        putString(values, key, wide(camera.identity().model));
    } else if (isDevice && key == wpd::WPD_DEVICE_SERIAL_NUMBER) {
        putString(values, key, camera.serialNumber());
    } else if (isDevice && key == wpd::WPD_DEVICE_FIRMWARE_VERSION) {
        putString(values, key, wide(camera.identity().firmware));
    } else if (isDevice && key == wpd::WPD_DEVICE_POWER_LEVEL) {
        putU32(values, key, camera.batteryPercent());
    } else if (!isDevice && key == wpd::WPD_OBJECT_PARENT_ID) {
        putString(values, key, wpd::WPD_DEVICE_OBJECT_ID);
    } else if (!isDevice && key == wpd::WPD_STORAGE_DESCRIPTION) {
        putString(values, key, L"SD1");
    } else if (!isDevice && key == wpd::WPD_STORAGE_CAPACITY) {
        putU64(values, key, camera.cardCapacity());
    } else if (!isDevice && key == wpd::WPD_STORAGE_FREE_SPACE_IN_BYTES) {
        putU64(values, key, camera.cardFree());
    } else {
        return false;
    }
    return true;
}

std::optional<std::vector<std::wstring>> childrenOf(const DeviceState& device, const std::wstring& parentId) {
    if (isDeviceObject(parentId)) return std::vector<std::wstring>{kStorageObjectId};
    const ObjectStore& store = device.camera->store();
    // Objects name their parent by handle, not by id: for a folder with handle 7 the scan keeps
    // the objects whose parent is 7. An existing object with nothing below it gives an empty list,
    // not nullopt.
    std::uint32_t parent = 0;
    if (!isStorageObject(parentId)) {
        const SimObject* folder = store.find(parentId);
        if (folder == nullptr) return std::nullopt;
        parent = folder->handle;
    }
    std::vector<std::wstring> ids;
    for (const SimObject& object : store.all()) {
        if (object.parent == parent) ids.push_back(object.objectId);
    }
    return ids;
}

}  // namespace sim::detail
