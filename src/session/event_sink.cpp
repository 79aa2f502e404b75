/*
 * Turns the WPD events of one session into lines for the host and, for some, into entries on two
 * queues shared with the rest of the bridge. OnEvent reads the event's GUID and object id, then
 * branches on added, removed or anything else. It makes no call to the device itself, leaving such
 * work to whoever drains the queues. The object's life is governed by its reference count alone.
 */
#include "session/event_sink.h"

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "wpd/keys.h"
#include "wpd/text.h"
#include "wpd/values.h"

namespace session {

wpd::ComPtr<IPortableDeviceEventCallback> EventCallback::create(std::string cameraId,
                                                                std::shared_ptr<camera::AddedObjects> added,
                                                                std::shared_ptr<camera::DeviceEvents> ptpEvents) {
    // The count starts at 1, and that first reference is the one handed over here, so no AddRef
    // goes with it.
    return wpd::ComPtr<IPortableDeviceEventCallback>::adopt(
        new EventCallback(std::move(cameraId), std::move(added), std::move(ptpEvents)));
}

HRESULT STDMETHODCALLTYPE EventCallback::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, wpd::IID_IPortableDeviceEventCallback)) {
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IPortableDeviceEventCallback*>(this);
    AddRef();
    return S_OK;
}

ULONG STDMETHODCALLTYPE EventCallback::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG STDMETHODCALLTYPE EventCallback::Release() {
    // Release ordering publishes this thread's last use of the object, and acquire lets the thread
    // that reaches zero see the others' before it deletes.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    // Returns the local copy, since refs_ may already be gone with the object.
    return left;
}

HRESULT STDMETHODCALLTYPE EventCallback::OnEvent(IPortableDeviceValues* parameters) {
    if (parameters == nullptr) return E_POINTER;
    GUID eventId{};
    const HRESULT hr = parameters->GetGuidValue(wpd::WPD_EVENT_PARAMETER_EVENT_ID, &eventId);
    if (FAILED(hr)) return hr;
    const std::string itemId = wpd::readStringValue(parameters, wpd::WPD_OBJECT_ID);

    namespace lines = events::lines;
    if (IsEqualGUID(eventId, wpd::WPD_EVENT_OBJECT_ADDED)) {
        // A driver may name the object by its persistent unique id alone: resolving that
        // calls the device, which is the worker's to do; it writes the line then.
        const std::string persistentId =
            itemId.empty() ? wpd::readStringValue(parameters, wpd::WPD_OBJECT_PERSISTENT_UNIQUE_ID) : std::string();
        if (added_ && !persistentId.empty()) {
            added_->push({{}, persistentId});
            return S_OK;
        }
        events::emitEvent(lines::objectAdded(cameraId_, itemId));
        // Pushed only after the line is written, so object_added comes before anything the worker
        // writes about the object.
        if (added_ && !itemId.empty() && events::outputOptions().protocol == 2) added_->push({itemId, {}});
    } else if (IsEqualGUID(eventId, wpd::WPD_EVENT_DEVICE_REMOVED)) {
        events::emitEvent(lines::cameraDetached(cameraId_));
    } else {
        events::emitEvent(lines::wpdEvent(cameraId_, wpd::guidToString(eventId), itemId));
        if (ptpEvents_) {
            if (const std::optional<std::uint16_t> code = wpd::vendorEventCode(eventId)) {
                ptpEvents_->push({*code, wpd::readU32List(parameters, wpd::WPD_PROPERTY_MTP_EXT_EVENT_PARAMS)});
            }
        }
    }
    return S_OK;
}

}  // namespace session
