// IPortableDeviceContent: the objects of a device, reached through one session.
#include "wpd/content.h"

#include "core/class_table.h"
#include "core/com_object.h"
#include "core/faults.h"
#include "wpd/keys.h"
#include "wpd/values_access.h"

namespace sim::detail {

// Returns a copy, because the store's pointer is good just while the lock is held. It asks the
// session's own device and not the world's list, so it also works after an unplug.
std::optional<SimObject> findSessionObject(const Session& session, const std::wstring& objectId) {
    std::lock_guard lock(WorldState::get().mutex);
    if (const SimObject* object = session.device->camera->store().find(objectId)) return *object;
    return std::nullopt;
}

namespace {

// Deletes one object; its HRESULT.
HRESULT deleteObject(DeviceState& device, const std::wstring& objectId, DWORD options) {
    std::lock_guard lock(WorldState::get().mutex);
    ObjectStore& store = device.camera->store();
    const SimObject* object = store.find(objectId);
    if (object == nullptr) return kObjectNotFound;
    // The check and the removal share one hold of the lock, so no child can be added between them.
    if (options == PORTABLE_DEVICE_DELETE_NO_RECURSION && store.hasChildren(object->handle)) return kDirectoryNotEmpty;
    store.remove(object->handle);
    return S_OK;
}

// The supported methods follow one path: open a DeviceCall on the session, note the ids in its
// entry, return at once if begin fails, then check the arguments and pass the result through
// finish. A failure from begin therefore comes before any complaint about arguments. The
// unsupported methods return E_NOTIMPL and open no DeviceCall.
class Content final : public ComObject<IPortableDeviceContent> {
public:
    explicit Content(std::shared_ptr<Session> session)
        : ComObject(wpd::IID_IPortableDeviceContent), session_(std::move(session)) {}

    // The objects right below the parent, as they are now. Filters are not supported.
    HRESULT STDMETHODCALLTYPE EnumObjects(const DWORD, LPCWSTR parentId, IPortableDeviceValues* filter,
                                          IEnumPortableDeviceObjectIDs** ppEnum) override {
        DeviceCall call(session_, "EnumObjects");
        // Noted before begin, so that a call which begin turns away still carries its id.
        if (parentId != nullptr) call.entry().objectId = parentId;
        if (const HRESULT hr = call.begin("IPortableDeviceContent::EnumObjects")) return call.finish(hr);
        if (ppEnum == nullptr || parentId == nullptr) return call.finish(E_POINTER);
        *ppEnum = nullptr;
        // By now *ppEnum is null, so a caller that passed a filter does not read a stale pointer.
        if (filter != nullptr) return call.finish(E_NOTIMPL);
        return call.finish(createObjectIds(*session_, parentId, ppEnum));
    }

    HRESULT STDMETHODCALLTYPE Properties(IPortableDeviceProperties** properties) override {
        DeviceCall call(session_, "Properties");
        if (const HRESULT hr = call.begin("IPortableDeviceContent::Properties")) return call.finish(hr);
        if (properties == nullptr) return call.finish(E_POINTER);
        return call.finish(createProperties(session_, properties));
    }

    HRESULT STDMETHODCALLTYPE Transfer(IPortableDeviceResources** resources) override {
        DeviceCall call(session_, "Transfer");
        if (const HRESULT hr = call.begin("IPortableDeviceContent::Transfer")) return call.finish(hr);
        if (resources == nullptr) return call.finish(E_POINTER);
        return call.finish(createResources(session_, resources));
    }

    HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesOnly(IPortableDeviceValues*, LPWSTR*) override {
        SIM_FAULT("IPortableDeviceContent::CreateObjectWithPropertiesOnly");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesAndData(IPortableDeviceValues*, IStream**, DWORD*,
                                                                LPWSTR*) override {
        SIM_FAULT("IPortableDeviceContent::CreateObjectWithPropertiesAndData");
        return E_NOTIMPL;
    }

    // Deletes each object named; its outcome goes into the results when they are asked for.
    // S_OK when all went, the first failure when none did, S_FALSE in between.
    HRESULT STDMETHODCALLTYPE Delete(const DWORD options, IPortableDevicePropVariantCollection* objectIds,
                                     IPortableDevicePropVariantCollection** results) override {
        DeviceCall call(session_, "Delete");
        // Cleared first, so that the early returns below leave the caller with null.
        if (results != nullptr) *results = nullptr;
        auto ids = objectIds ? stringsOf(objectIds) : std::nullopt;
        if (ids) {
            // Joins the ids with semicolons: o1 and o2 are noted as "o1;o2".
            for (std::size_t i = 0; i < ids->size(); ++i) call.entry().objectId += (i ? L";" : L"") + (*ids)[i];
        }
        if (const HRESULT hr = call.begin("IPortableDeviceContent::Delete")) return call.finish(hr);
        // DWORD is unsigned and the two valid options are 0 and 1, so the upper bound is enough.
        if (options > PORTABLE_DEVICE_DELETE_WITH_RECURSION) return call.finish(E_INVALIDARG);
        if (objectIds == nullptr) return call.finish(E_POINTER);
        // Here the collection was given, but its items could not be read as strings.
        if (!ids) return call.finish(E_INVALIDARG);

        wpd::ComPtr<IPortableDevicePropVariantCollection> outcomes = newPropVariantCollection();
        HRESULT firstFailure = S_OK;
        std::size_t deleted = 0;
        for (const auto& id : *ids) {
            // Takes the lock anew for each id, so the list is not deleted as one step and its
            // order matters. Without recursion, a folder f with one child c goes entirely as
            // "c;f", but "f;c" fails on f, deletes c and returns S_FALSE.
            const HRESULT hr = deleteObject(call.device(), id, options);
            // Successes are added too, so that outcome i belongs to id i.
            appendError(outcomes.get(), hr);
            if (SUCCEEDED(hr)) {
                ++deleted;
            } else if (SUCCEEDED(firstFailure)) {
                firstFailure = hr;
            }
        }
        // Handed over before the result is chosen, so the caller can see which ids failed. After
        // detach the reference is the caller's to release.
        if (results != nullptr) *results = outcomes.detach();
        // Has to come before the test for 0: an empty list deletes 0 of 0 and is a success. Of
        // three ids, two deleted gives S_FALSE and none deleted gives the first failure.
        if (deleted == ids->size()) return call.finish(S_OK);
        return call.finish(deleted == 0 ? firstFailure : S_FALSE);
    }

    // The object id of each persistent unique id, in order; an empty string for one that
    // names no object on the device now.
    HRESULT STDMETHODCALLTYPE
    GetObjectIDsFromPersistentUniqueIDs(IPortableDevicePropVariantCollection* persistentIds,
                                        IPortableDevicePropVariantCollection** objectIds) override {
        DeviceCall call(session_, "GetObjectIDsFromPersistentUniqueIDs");
        if (objectIds != nullptr) *objectIds = nullptr;
        const auto ids = persistentIds ? stringsOf(persistentIds) : std::nullopt;
        if (ids) {
            for (std::size_t i = 0; i < ids->size(); ++i) call.entry().objectId += (i ? L";" : L"") + (*ids)[i];
        }
        if (const HRESULT hr = call.begin("IPortableDeviceContent::GetObjectIDsFromPersistentUniqueIDs"))
            return call.finish(hr);
        if (persistentIds == nullptr || objectIds == nullptr) return call.finish(E_POINTER);
        if (!ids) return call.finish(E_INVALIDARG);
        wpd::ComPtr<IPortableDevicePropVariantCollection> found = newPropVariantCollection();
        {
            // One hold of the lock covers the whole list, so the answers describe a single moment
            // and each object pointer is valid until its id has been copied.
            std::lock_guard lock(WorldState::get().mutex);
            const ObjectStore& store = call.device().camera->store();
            for (const auto& id : *ids) {
                const SimObject* object = store.findPersistent(id);
                // The empty string keeps the two lists in step: result i answers id i.
                appendString(found.get(), object ? object->objectId : std::wstring());
            }
        }
        *objectIds = found.detach();
        // Success even if no id was found, so callers must look for empty strings.
        return call.finish(S_OK);
    }

    HRESULT STDMETHODCALLTYPE Cancel() override {
        SIM_FAULT("IPortableDeviceContent::Cancel");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Move(IPortableDevicePropVariantCollection*, LPCWSTR,
                                   IPortableDevicePropVariantCollection**) override {
        SIM_FAULT("IPortableDeviceContent::Move");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Copy(IPortableDevicePropVariantCollection*, LPCWSTR,
                                   IPortableDevicePropVariantCollection**) override {
        SIM_FAULT("IPortableDeviceContent::Copy");
        return E_NOTIMPL;
    }

private:
    // Shared with the objects made from it, so the session does not depend on this object alone to
    // stay alive.
    std::shared_ptr<Session> session_;
};

}  // namespace

// Takes the session by value and moves it on, so the new object holds its own share.
HRESULT createContent(std::shared_ptr<Session> session, IPortableDeviceContent** out) {
    return createInstance<Content>(wpd::IID_IPortableDeviceContent, reinterpret_cast<void**>(out), std::move(session));
}

}  // namespace sim::detail
