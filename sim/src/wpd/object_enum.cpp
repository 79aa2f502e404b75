// IEnumPortableDeviceObjectIDs: the ids of the objects right below one object, as they were
// when IPortableDeviceContent::EnumObjects was called, handed out a few at a time.
#include <algorithm>

#include "core/class_table.h"
#include "core/com_object.h"
#include "core/faults.h"
#include "wpd/content.h"
#include "wpd/device_object.h"
#include "wpd/keys.h"

namespace sim::detail {
namespace {

// Hands out the child ids of one object from a list taken at creation, so later changes in the
// store do not show up in it. createObjectIds asks childrenOf for the list and moves it into the
// enumerator, which from then on reads only its own copy. Next and Skip advance one common
// position through that list, and Reset puts it back to the start.
class ObjectIds final : public ComObject<IEnumPortableDeviceObjectIDs> {
public:
    explicit ObjectIds(std::vector<std::wstring> ids)
        : ComObject(wpd::IID_IEnumPortableDeviceObjectIDs), ids_(std::move(ids)) {}

    // Up to `count` ids, each a task-allocator copy the caller frees; S_FALSE when fewer
    // than asked for were left.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, LPWSTR* ids, ULONG* fetched) override {
        SIM_FAULT("IEnumPortableDeviceObjectIDs::Next");
        if (ids == nullptr || fetched == nullptr) return E_POINTER;
        *fetched = 0;
        // Stops at whichever comes first, the count or the end of the list. With 5 ids and next_
        // at 3, Next(4) gives 2 ids and S_FALSE; the call after it gives 0 and S_FALSE.
        while (*fetched < count && next_ < ids_.size()) {
            const std::wstring& id = ids_[next_];
            auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((id.size() + 1) * sizeof(WCHAR)));
            if (copy == nullptr) {
                for (ULONG i = 0; i < *fetched; ++i) {
                    CoTaskMemFree(ids[i]);
                    ids[i] = nullptr;
                }
                *fetched = 0;
                return E_OUTOFMEMORY;
            }
            std::copy(id.begin(), id.end(), copy);
            copy[id.size()] = L'\0';
            ids[(*fetched)++] = copy;
            ++next_;
        }
        return *fetched == count ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        SIM_FAULT("IEnumPortableDeviceObjectIDs::Skip");
        // next_ never passes ids_.size(), so this cannot wrap below zero. With 2 left, Skip(3)
        // moves to the end and returns S_FALSE.
        const std::size_t left = ids_.size() - next_;
        next_ += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Reset() override {
        SIM_FAULT("IEnumPortableDeviceObjectIDs::Reset");
        next_ = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IEnumPortableDeviceObjectIDs** copy) override {
        SIM_FAULT("IEnumPortableDeviceObjectIDs::Clone");
        if (copy != nullptr) *copy = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Cancel() override {
        SIM_FAULT("IEnumPortableDeviceObjectIDs::Cancel");
        return S_OK;
    }

private:
    std::vector<std::wstring> ids_;
    std::size_t next_ = 0;
};

}  // namespace

HRESULT createObjectIds(const Session& session, const std::wstring& parentId, IEnumPortableDeviceObjectIDs** out) {
    // Empty optional means the parent is unknown, which is an error; an empty list would still
    // give an enumerator, one whose first Next finds nothing.
    std::optional<std::vector<std::wstring>> ids;
    {
        // The lock covers only the lookup, as the enumerator needs nothing from the world
        // afterwards.
        std::lock_guard lock(WorldState::get().mutex);
        ids = childrenOf(*session.device, parentId);
    }
    if (!ids) return kObjectNotFound;
    return createInstance<ObjectIds>(wpd::IID_IEnumPortableDeviceObjectIDs, reinterpret_cast<void**>(out),
                                     std::move(*ids));
}

}  // namespace sim::detail
