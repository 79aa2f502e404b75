// IPortableDevice: a session on one device (classes PortableDeviceFTM and PortableDevice).
#include <atomic>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/class_table.h"
#include "core/com_object.h"
#include "core/faults.h"
#include "wpd/content.h"
#include "wpd/device_classes.h"
#include "wpd/event_hub.h"
#include "wpd/keys.h"
#include "wpd/mtp_endpoint.h"
#include "wpd/session.h"
#include "wpd/values_access.h"

namespace sim::detail {
namespace {

// Implements one device connection: Open finds the device and creates the session, and Close or
// the destructor ends it. In between, SendCommand passes MTP commands to the endpoint, Content
// hands the session on to a content object, and Advise and Unadvise keep the event subscriptions.
// Most methods take a snapshot of the session and wrap it in a DeviceCall, whose begin may refuse
// the call and whose finish passes the result out. One mutex guards the session pointer and the
// subscription list, and it is not held while the event hub or the endpoint is at work.
WCHAR* taskCopy(const std::wstring& text) {
    auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (copy == nullptr) return nullptr;
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = L'\0';
    return copy;
}

// Makes a cookie shaped like a GUID whose first group is a counter: the first is
// {00000001-C00C-4E1E-9000-000000000000}. The counter is shared by all devices of the process, so
// cookies differ between them too until its 32 bits wrap. The text has 38 characters and fits the
// buffer.
std::wstring newCookie() {
    static std::atomic<std::uint32_t> next{1};
    wchar_t text[64];
    std::swprintf(text, 64, L"{%08X-C00C-4E1E-9000-000000000000}", next.fetch_add(1));
    return text;
}

class PortableDevice final : public ComObject<IPortableDevice> {
public:
    PortableDevice() : ComObject(wpd::IID_IPortableDevice) {}
    // Releasing the device closes its session.
    ~PortableDevice() override {
        // Content objects and streams may still hold the session, so it is marked closed rather
        // than just released.
        if (session_) session_->open = false;
        for (const auto& s : subscriptions_) EventHub::get().unsubscribe(s);
        // Also when a callback ended the last subscription on the event thread itself.
        EventHub::get().endThreadIfIdle();
    }

    HRESULT STDMETHODCALLTYPE Open(LPCWSTR deviceId, IPortableDeviceValues*) override {
        const std::wstring id = deviceId ? deviceId : L"";
        // Taken first, so that the trace entry also covers the simulated delay.
        const auto began = std::chrono::steady_clock::now();
        // Open has no session to build a DeviceCall on, so it writes its trace entry itself. The
        // entry is filed under the device id, hence none is written for a null id.
        auto finish = [&](HRESULT hr) {
            if (deviceId != nullptr) {
                TraceEntry entry;
                entry.call = "Open";
                entry.began = began;
                entry.result = hr;
                recordTrace(id, std::move(entry));
            }
            return hr;
        };
        if (const HRESULT fault = checkFault("IPortableDevice::Open")) return finish(fault);
        if (deviceId == nullptr) return E_POINTER;
        std::shared_ptr<DeviceState> device;
        {
            WorldState& w = WorldState::get();
            // Held only for the lookup, so the delay below does not stop other threads that need
            // the world.
            std::lock_guard lock(w.mutex);
            device = w.findDevice(id);
        }
        if (!device) return finish(kObjectNotFound);
        const auto delay = settingsOf(*device).callDelay;
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
        std::lock_guard lock(mutex_);
        // Checked after the delay and under the mutex: of two Opens running at once, the later one
        // to get here finds the session of the other and is refused.
        if (session_) return finish(kDeviceAlreadyOpened);
        // Also looked at after the delay, which catches a device unplugged while Open was
        // sleeping.
        if (!device->plugged.load()) return finish(kDeviceNotConnected);
        session_ = std::make_shared<Session>(device);
        return finish(S_OK);
    }

    HRESULT STDMETHODCALLTYPE SendCommand(const DWORD flags, IPortableDeviceValues* parameters,
                                          IPortableDeviceValues** results) override {
        // Read before begin because the command id is part of the fault name, and thus before the
        // null check on parameters further down.
        const auto readId = parameters ? readU32(parameters, wpd::WPD_PROPERTY_COMMON_COMMAND_ID) : std::nullopt;
        // Keeps a missing id apart from a real 0, since commandId is 0 in both cases.
        const bool hasId = readId.has_value();
        const DWORD commandId = readId.value_or(0);
        DeviceCall call(session(), "SendCommand");
        call.entry().commandId = commandId;
        // Lets a fault hit a single command: id 12 gives IPortableDevice::SendCommand:12. Without
        // an id only the general name applies.
        const std::string qualified =
            hasId ? "IPortableDevice::SendCommand:" + std::to_string(commandId) : std::string();
        if (const HRESULT hr = call.begin("IPortableDevice::SendCommand", qualified)) return call.finish(hr);
        if (flags != 0) return call.finish(E_INVALIDARG);
        if (parameters == nullptr || results == nullptr) return call.finish(E_POINTER);
        *results = nullptr;
        const auto category = readGuid(parameters, wpd::WPD_PROPERTY_COMMON_COMMAND_CATEGORY);
        if (!category || !hasId) return call.finish(E_INVALIDARG);
        if (*category != wpd::WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS) return call.finish(kNotSupported);
        wpd::ComPtr<IPortableDeviceValues> out;
        // The endpoint gets the call as well, so it can add to the same trace entry.
        const HRESULT hr = mtp_.execute(call, commandId, parameters, out);
        // On failure the caller's pointer stays null, as set above.
        if (SUCCEEDED(hr)) *results = out.detach();
        return call.finish(hr);
    }

    HRESULT STDMETHODCALLTYPE Content(IPortableDeviceContent** content) override {
        DeviceCall call(session(), "Content");
        if (const HRESULT hr = call.begin("IPortableDevice::Content")) return call.finish(hr);
        if (content == nullptr) return call.finish(E_POINTER);
        return call.finish(createContent(session(), content));
    }

    HRESULT STDMETHODCALLTYPE Capabilities(IPortableDeviceCapabilities** capabilities) override {
        SIM_FAULT("IPortableDevice::Capabilities");
        if (capabilities != nullptr) *capabilities = nullptr;
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Cancel() override {
        SIM_FAULT("IPortableDevice::Cancel");
        return E_NOTIMPL;
    }

    // Idempotent; ends the subscriptions and transactions of the session.
    HRESULT STDMETHODCALLTYPE Close() override {
        // Session and subscriptions are moved out in one step under the mutex, so of two Closes
        // only one gets them. The teardown then runs without the mutex, and a callback that calls
        // into this device meanwhile can still take it.
        std::shared_ptr<Session> session;
        std::vector<std::shared_ptr<Subscription>> subscriptions;
        {
            std::lock_guard lock(mutex_);
            session = std::move(session_);
            subscriptions = std::move(subscriptions_);
            // A moved-from vector has no guaranteed content; clearing it makes sure that it is
            // empty.
            subscriptions_.clear();
        }
        DeviceCall call(session, "Close");
        // Asks only for a fault instead of using begin, since Close has to tear down an unplugged
        // device as well. A fault undoes the move, so the session stays open and Close can be
        // tried again.
        if (const HRESULT fault = checkFault("IPortableDevice::Close")) {
            restore(session, std::move(subscriptions));
            return call.finish(fault);
        }
        // Never opened, or already closed: nothing to end, and that counts as success.
        if (!session) return S_OK;
        // Marked closed before the teardown, so that other holders of the session see it closed
        // while transactions and subscriptions are still being ended.
        session->open = false;
        mtp_.clear();
        for (const auto& s : subscriptions) EventHub::get().unsubscribe(s);
        EventHub::get().endThreadIfIdle();  // see the destructor
        // The session is gone in either case; the error only tells that the device was no longer
        // there. A further Close returns S_OK.
        return call.finish(session->device->plugged.load() ? S_OK : kDeviceNotConnected);
    }

    HRESULT STDMETHODCALLTYPE Advise(const DWORD flags, IPortableDeviceEventCallback* callback, IPortableDeviceValues*,
                                     LPWSTR* cookie) override {
        DeviceCall call(session(), "Advise");
        if (const HRESULT hr = call.begin("IPortableDevice::Advise")) return call.finish(hr);
        if (flags != 0) return call.finish(E_INVALIDARG);
        if (callback == nullptr || cookie == nullptr) return call.finish(E_POINTER);
        const std::wstring text = newCookie();
        // Copied before subscribing, so that running out of memory leaves no subscription behind
        // to undo. The caller owns the copy and frees it with CoTaskMemFree.
        WCHAR* copy = taskCopy(text);
        if (copy == nullptr) return call.finish(E_OUTOFMEMORY);
        const DeviceState& device = call.device();
        auto subscription = EventHub::get().subscribe(device.serial, device.id, callback, text);
        {
            std::lock_guard lock(mutex_);
            subscriptions_.push_back(std::move(subscription));
        }
        *cookie = copy;
        return call.finish(S_OK);
    }

    // Ends the subscription also when the device is gone, and reports that.
    HRESULT STDMETHODCALLTYPE Unadvise(LPCWSTR cookie) override {
        auto current = session();
        DeviceCall call(current, "Unadvise");
        if (const HRESULT fault = checkFault("IPortableDevice::Unadvise")) return call.finish(fault);
        if (cookie == nullptr) return call.finish(E_POINTER);
        // Holds the subscription after it has left the list, so that unsubscribe can run once the
        // mutex is released.
        std::shared_ptr<Subscription> subscription;
        {
            std::lock_guard lock(mutex_);
            for (auto it = subscriptions_.begin(); it != subscriptions_.end(); ++it) {
                if ((*it)->cookie == cookie) {
                    subscription = *it;
                    subscriptions_.erase(it);
                    break;
                }
            }
        }
        // Also the answer to a second Unadvise with the same cookie, and after Close, which
        // empties the list.
        if (!subscription) return call.finish(HRESULT_FROM_WIN32(ERROR_NOT_FOUND));
        EventHub::get().unsubscribe(subscription);
        if (current && !current->device->plugged.load()) return call.finish(kDeviceNotConnected);
        return call.finish(S_OK);
    }

    HRESULT STDMETHODCALLTYPE GetPnPDeviceID(LPWSTR* deviceId) override {
        DeviceCall call(session(), "GetPnPDeviceID");
        if (const HRESULT hr = call.begin("IPortableDevice::GetPnPDeviceID")) return call.finish(hr);
        if (deviceId == nullptr) return call.finish(E_POINTER);
        *deviceId = taskCopy(call.device().id);
        return call.finish(*deviceId ? S_OK : E_OUTOFMEMORY);
    }

private:
    // Returns a counted copy, so a call under way keeps its session alive even if Close takes it
    // from the member meanwhile. Null before Open and after Close.
    std::shared_ptr<Session> session() {
        std::lock_guard lock(mutex_);
        return session_;
    }

    // Puts back what a Close that failed took.
    void restore(std::shared_ptr<Session> session, std::vector<std::shared_ptr<Subscription>> subscriptions) {
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
        // Appended rather than assigned, because an Advise already under way may have added a
        // subscription since Close emptied the list.
        subscriptions_.insert(subscriptions_.end(), subscriptions.begin(), subscriptions.end());
    }

    // Guards session_ and subscriptions_. The endpoint has a mutex of its own.
    std::mutex mutex_;
    std::shared_ptr<Session> session_;
    std::vector<std::shared_ptr<Subscription>> subscriptions_;
    // Lives as long as the device object, not the session, so Close must clear it or a later
    // session would find old transactions.
    MtpEndpoint mtp_;
};

}  // namespace

// The new object has no session yet; Open has to come first.
HRESULT createPortableDevice(REFIID riid, void** ppv) { return createInstance<PortableDevice>(riid, ppv); }

}  // namespace sim::detail
