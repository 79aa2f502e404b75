// IPortableDeviceManager: the list of WPD devices, a snapshot taken when the manager is
// created and at every RefreshDeviceList, as on Windows.
#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/class_table.h"
#include "core/com_object.h"
#include "core/faults.h"
#include "world/world_state.h"
#include "wpd/device_classes.h"
#include "wpd/keys.h"

namespace sim::detail {
namespace {

// Copies the ids out under the world's lock, so the caller holds no reference into w.devices once
// it returns.
std::vector<std::wstring> pluggedIds() {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    std::vector<std::wstring> ids;
    for (const auto& d : w.devices) ids.push_back(d->id);
    return ids;
}

// Copies text into a caller's buffer with the WPD sizing rules: a null buffer asks for the
// length (terminating zero included); a buffer too small fails with ERROR_INSUFFICIENT_BUFFER
// and reports the length needed.
HRESULT copyOut(const std::optional<std::wstring>& text, WCHAR* buffer, DWORD* length) {
    if (length == nullptr) return E_POINTER;
    // An unknown device or a null id arrives here as an empty optional; *length is left as it was,
    // since there is no length to report.
    if (!text) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    // Counted in wide characters, not bytes: a name of 5 characters needs 6.
    const DWORD needed = static_cast<DWORD>(text->size() + 1);
    if (buffer == nullptr) {
        *length = needed;
        return S_OK;
    }
    if (*length < needed) {
        *length = needed;
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    std::copy(text->begin(), text->end(), buffer);
    buffer[text->size()] = L'\0';
    *length = needed;
    return S_OK;
}

enum class DeviceText { FriendlyName, Description, Manufacturer };

// Looks the device up in the world as it is now, not in the manager's snapshot. An id from
// GetDevices therefore stops giving a text once findDevice no longer finds it, even before the
// next RefreshDeviceList. The text is returned by value because the device may change as soon as
// the lock is released.
std::optional<std::wstring> deviceText(LPCWSTR deviceId, DeviceText which) {
    if (deviceId == nullptr) return std::nullopt;
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    auto device = w.findDevice(deviceId);
    if (!device) return std::nullopt;
    switch (which) {
        case DeviceText::FriendlyName: return device->friendlyName;
        case DeviceText::Description: return device->info.friendlyName;
        case DeviceText::Manufacturer: break;
    }
    // Reached for Manufacturer only; the name follows from the camera's kind, and Generic leaves
    // the switch for the fallback below.
    switch (device->info.kind) {
        case CameraKind::Canon: return L"Canon Inc.";
        case CameraKind::Sony: return L"Sony Corporation";
        case CameraKind::Nikon: return L"Nikon Corporation";
        case CameraKind::Generic: break;
    }
    return L"Generic";
}

// mutex_ guards snapshot_ alone. No method holds it together with the world's lock, so there is no
// order of the two locks to keep.
class DeviceManager final : public ComObject<IPortableDeviceManager> {
public:
    DeviceManager() : ComObject(wpd::IID_IPortableDeviceManager), snapshot_(pluggedIds()) {}

    HRESULT STDMETHODCALLTYPE GetDevices(LPWSTR* ids, DWORD* count) override {
        SIM_FAULT("IPortableDeviceManager::GetDevices");
        if (count == nullptr) return E_POINTER;
        std::lock_guard lock(mutex_);
        const DWORD available = static_cast<DWORD>(snapshot_.size());
        if (ids == nullptr) {
            *count = available;
            return S_OK;
        }
        // Room for 2 ids with 3 devices in the snapshot: two are filled, *count becomes 2 and the
        // result is S_FALSE. Room for 5: three are filled and the result is S_OK.
        const DWORD filled = std::min(*count, available);
        for (DWORD i = 0; i < filled; ++i) {
            const std::wstring& id = snapshot_[i];
            // Each id gets its own block, which passes to the caller on success and is to be freed
            // with CoTaskMemFree.
            auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((id.size() + 1) * sizeof(WCHAR)));
            if (copy == nullptr) {
                // The ids already handed over are taken back, so a failed call leaves nothing for
                // the caller to free; *count keeps its value.
                for (DWORD j = 0; j < i; ++j) {
                    CoTaskMemFree(ids[j]);
                    ids[j] = nullptr;
                }
                return E_OUTOFMEMORY;
            }
            std::copy(id.begin(), id.end(), copy);
            copy[id.size()] = L'\0';
            ids[i] = copy;
        }
        const bool tooSmall = *count < available;
        *count = filled;
        return tooSmall ? S_FALSE : S_OK;
    }

    HRESULT STDMETHODCALLTYPE RefreshDeviceList() override {
        SIM_FAULT("IPortableDeviceManager::RefreshDeviceList");
        // The world is read before mutex_ is taken, so GetDevices waits only for the change of
        // lists, not for the world's lock.
        auto ids = pluggedIds();
        std::lock_guard lock(mutex_);
        snapshot_ = std::move(ids);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetDeviceFriendlyName(LPCWSTR deviceId, WCHAR* name, DWORD* length) override {
        SIM_FAULT("IPortableDeviceManager::GetDeviceFriendlyName");
        return copyOut(deviceText(deviceId, DeviceText::FriendlyName), name, length);
    }

    HRESULT STDMETHODCALLTYPE GetDeviceDescription(LPCWSTR deviceId, WCHAR* text, DWORD* length) override {
        SIM_FAULT("IPortableDeviceManager::GetDeviceDescription");
        return copyOut(deviceText(deviceId, DeviceText::Description), text, length);
    }

    HRESULT STDMETHODCALLTYPE GetDeviceManufacturer(LPCWSTR deviceId, WCHAR* text, DWORD* length) override {
        SIM_FAULT("IPortableDeviceManager::GetDeviceManufacturer");
        return copyOut(deviceText(deviceId, DeviceText::Manufacturer), text, length);
    }

    HRESULT STDMETHODCALLTYPE GetDeviceProperty(LPCWSTR, LPCWSTR, BYTE*, DWORD*, DWORD*) override {
        SIM_FAULT("IPortableDeviceManager::GetDeviceProperty");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetPrivateDevices(LPWSTR*, DWORD* count) override {
        SIM_FAULT("IPortableDeviceManager::GetPrivateDevices");
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }

private:
    std::mutex mutex_;
    std::vector<std::wstring> snapshot_;
};

}  // namespace

HRESULT createDeviceManager(REFIID riid, void** ppv) { return createInstance<DeviceManager>(riid, ppv); }

}  // namespace sim::detail
