// IPortableDeviceProperties: the WPD properties of the objects in a camera's store.
#include <functional>

#include "core/class_table.h"
#include "core/com_object.h"
#include "core/faults.h"
#include "cameras/ptp_codes.h"
#include "wpd/content.h"
#include "wpd/device_object.h"
#include "wpd/keys.h"
#include "wpd/values_access.h"

namespace sim::detail {
namespace {

// The properties an object has, in the order WPD lists them.
std::vector<PROPERTYKEY> propertiesOf(const SimObject& object) {
    // These four are listed for every object. The conditions on the other three must match those
    // in putProperty: a key listed here that putProperty refuses would turn a request for all
    // values into S_FALSE.
    std::vector<PROPERTYKEY> keys{wpd::WPD_OBJECT_ID, wpd::WPD_OBJECT_PARENT_ID, wpd::WPD_OBJECT_PERSISTENT_UNIQUE_ID,
                                  wpd::WPD_OBJECT_CONTENT_TYPE};
    if (!object.name.empty()) keys.push_back(wpd::WPD_OBJECT_NAME);
    if (!object.originalFileName.empty()) keys.push_back(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME);
    if (object.hasSize) keys.push_back(wpd::WPD_OBJECT_SIZE);
    return keys;
}

// Puts the object's value of `key` into `values`; false when the object has no such value.
bool putProperty(IPortableDeviceValues* values, const SimObject& object, const std::wstring& parentId,
                 REFPROPERTYKEY key) {
    // Keys are compared one by one, and a condition such as a non-empty name is part of the
    // branch, so a known key without a value falls through to the final else just like an unknown
    // key.
    if (key == wpd::WPD_OBJECT_ID) {
        putString(values, key, object.objectId);
    } else if (key == wpd::WPD_OBJECT_PERSISTENT_UNIQUE_ID) {
        putString(values, key, object.persistentId);
    } else if (key == wpd::WPD_OBJECT_PARENT_ID) {
        putString(values, key, parentId);
    } else if (key == wpd::WPD_OBJECT_NAME && !object.name.empty()) {
        putString(values, key, object.name);
    } else if (key == wpd::WPD_OBJECT_ORIGINAL_FILE_NAME && !object.originalFileName.empty()) {
        putString(values, key, object.originalFileName);
    } else if (key == wpd::WPD_OBJECT_SIZE && object.hasSize) {
        // An object can have a size without having data; it is then reported as 0 bytes.
        putU64(values, key, object.data ? object.data->size() : 0);
    } else if (key == wpd::WPD_OBJECT_CONTENT_TYPE) {
        // The format alone decides: an association is a folder, and an object of any other format
        // is reported as an image.
        putGuid(values, key,
                object.format == ptp::kFormatAssociation ? wpd::WPD_CONTENT_TYPE_FOLDER : wpd::WPD_CONTENT_TYPE_IMAGE);
    } else {
        // Nothing has been put into `values` at this point, so the caller is free to store an
        // error under the key.
        return false;
    }
    return true;
}

// Answers property queries for one session. GetValues sends the ids of the device and the storage
// to functionalValues and looks all others up in the store; both paths build the same kind of
// result, with one entry per requested key.
class Properties final : public ComObject<IPortableDeviceProperties> {
public:
    explicit Properties(std::shared_ptr<Session> session)
        : ComObject(wpd::IID_IPortableDeviceProperties), session_(std::move(session)) {}

    HRESULT STDMETHODCALLTYPE GetSupportedProperties(LPCWSTR, IPortableDeviceKeyCollection**) override {
        SIM_FAULT("IPortableDeviceProperties::GetSupportedProperties");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetPropertyAttributes(LPCWSTR, REFPROPERTYKEY, IPortableDeviceValues**) override {
        SIM_FAULT("IPortableDeviceProperties::GetPropertyAttributes");
        return E_NOTIMPL;
    }

    // The requested values (all of them for a null key collection). A requested property the
    // object lacks is reported as a VT_ERROR value, and the call then returns S_FALSE.
    HRESULT STDMETHODCALLTYPE GetValues(LPCWSTR objectId, IPortableDeviceKeyCollection* keys,
                                        IPortableDeviceValues** values) override {
        DeviceCall call(session_, "GetValues");
        // Recorded before begin, so that the trace entry names the object even when the call is
        // refused there.
        if (objectId != nullptr) call.entry().objectId = objectId;
        if (const HRESULT hr = call.begin("IPortableDeviceProperties::GetValues")) return call.finish(hr);
        if (objectId == nullptr || values == nullptr) return call.finish(E_POINTER);
        *values = nullptr;
        // The device object and the storage are not looked up in the store, so they must be sorted
        // out before findSessionObject, which would otherwise decide on their ids.
        if (isDeviceObject(objectId) || isStorageObject(objectId)) {
            return call.finish(functionalValues(objectId, keys, values));
        }
        const auto object = findSessionObject(*session_, objectId);
        if (!object) return call.finish(kObjectNotFound);
        // A parent of 0 means that the object lies at the top of the store, so the storage is its
        // parent. The same id stays as the fallback when the parent handle is no longer found.
        std::wstring parentId = kStorageObjectId;
        if (object->parent != 0) {
            // The parent is read from the live store, so the lock is held until its id has been
            // copied into parentId.
            std::lock_guard lock(WorldState::get().mutex);
            if (const SimObject* parent = session_->device->camera->store().find(object->parent))
                parentId = parent->objectId;
        }

        // A null collection asks for what the object has, so nothing can be missing and the result
        // is S_OK. An explicit list may name anything.
        const std::vector<PROPERTYKEY> requested = keys ? keysOf(keys) : propertiesOf(*object);
        wpd::ComPtr<IPortableDeviceValues> out = newValues();
        bool missing = false;
        for (const auto& key : requested) {
            // A missing property does not end the loop. Asked for name and size, an object of 500
            // bytes without a name yields an error value for the name, 500 for the size, and
            // S_FALSE.
            if (!putProperty(out.get(), *object, parentId, key)) {
                putError(out.get(), key, kNotSupported);
                missing = true;
            }
        }
        *values = out.detach();
        // S_FALSE counts as success for SUCCEEDED, so a caller that wants to notice a missing
        // property must compare with S_OK or look at the single values.
        return call.finish(missing ? S_FALSE : S_OK);
    }

    HRESULT STDMETHODCALLTYPE SetValues(LPCWSTR, IPortableDeviceValues*, IPortableDeviceValues**) override {
        SIM_FAULT("IPortableDeviceProperties::SetValues");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR, IPortableDeviceKeyCollection*) override {
        SIM_FAULT("IPortableDeviceProperties::Delete");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Cancel() override {
        SIM_FAULT("IPortableDeviceProperties::Cancel");
        return E_NOTIMPL;
    }

private:
    // The device object's or the storage's values, as GetValues gives an object's.
    HRESULT functionalValues(const std::wstring& objectId, IPortableDeviceKeyCollection* keys,
                             IPortableDeviceValues** values) {
        // The default list depends on the id, since the device and the storage need not have the
        // same properties.
        const std::vector<PROPERTYKEY> requested = keys ? keysOf(keys) : functionalPropertiesOf(objectId);
        wpd::ComPtr<IPortableDeviceValues> out = newValues();
        bool missing = false;
        {
            // Unlike the loop in GetValues, this one reads the device's own state for each key, so
            // the lock spans the whole loop and the values belong together. GetValues calls this
            // method before it takes the lock itself.
            std::lock_guard lock(WorldState::get().mutex);
            for (const auto& key : requested) {
                if (!putFunctionalProperty(out.get(), *session_->device, objectId, key)) {
                    putError(out.get(), key, kNotSupported);
                    missing = true;
                }
            }
        }
        *values = out.detach();
        return missing ? S_FALSE : S_OK;
    }

    // Shared with the other objects made from the same session, so it stays valid here after the
    // device object has let go of it.
    std::shared_ptr<Session> session_;
};

}  // namespace

HRESULT createProperties(std::shared_ptr<Session> session, IPortableDeviceProperties** out) {
    return createInstance<Properties>(wpd::IID_IPortableDeviceProperties, reinterpret_cast<void**>(out),
                                      std::move(session));
}

}  // namespace sim::detail
