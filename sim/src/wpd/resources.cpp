// IPortableDeviceResources: the data of objects, as streams.
#include "core/class_table.h"
#include "core/com_object.h"
#include "core/faults.h"
#include "wpd/content.h"
#include "wpd/keys.h"

namespace sim::detail {
namespace {

// Opens the data of a session's objects for reading. GetStream is the one operation with an
// effect: it checks resource key and mode, finds the object, and hands its data to
// createObjectStream along with the session. The stream then works without this object. The other
// methods report that they are not implemented.
class Resources final : public ComObject<IPortableDeviceResources> {
public:
    explicit Resources(std::shared_ptr<Session> session)
        : ComObject(wpd::IID_IPortableDeviceResources), session_(std::move(session)) {}

    HRESULT STDMETHODCALLTYPE GetSupportedResources(LPCWSTR, IPortableDeviceKeyCollection**) override {
        SIM_FAULT("IPortableDeviceResources::GetSupportedResources");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE GetResourceAttributes(LPCWSTR, REFPROPERTYKEY, IPortableDeviceValues**) override {
        SIM_FAULT("IPortableDeviceResources::GetResourceAttributes");
        return E_NOTIMPL;
    }

    // A read-only stream of the object's default resource, with the device's optimal buffer
    // size for reading it.
    HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR objectId, REFPROPERTYKEY key, const DWORD mode,
                                        DWORD* optimalBufferSize, IStream** stream) override {
        DeviceCall call(session_, "GetStream");
        if (objectId != nullptr) call.entry().objectId = objectId;
        if (const HRESULT hr = call.begin("IPortableDeviceResources::GetStream")) return call.finish(hr);
        if (objectId == nullptr || stream == nullptr) return call.finish(E_POINTER);
        *stream = nullptr;
        // Objects offer their default resource only; a request for another one, such as a
        // thumbnail, ends here.
        if (key != wpd::WPD_RESOURCE_DEFAULT) return call.finish(kNotSupported);
        // The mode must be exactly STGM_READ, so read access combined with a sharing flag is
        // denied too.
        if (mode != STGM_READ) return call.finish(STG_E_ACCESSDENIED);
        const auto object = findSessionObject(*session_, objectId);
        if (!object) return call.finish(kObjectNotFound);
        // The object exists but holds no data to stream, which is reported differently from an
        // unknown id.
        if (!object->data) return call.finish(kNotSupported);
        // Optional for the caller. It is a hint from the device's settings; the stream accepts
        // reads of other sizes too.
        if (optimalBufferSize != nullptr) *optimalBufferSize = settingsOf(*session_->device).streamOptimalSize;
        // The stream gets its own reference to the data, so it does not depend on the object
        // staying in the store.
        return call.finish(createObjectStream(session_, object->objectId, object->data, stream));
    }

    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR, IPortableDeviceKeyCollection*) override {
        SIM_FAULT("IPortableDeviceResources::Delete");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE Cancel() override {
        SIM_FAULT("IPortableDeviceResources::Cancel");
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE CreateResource(IPortableDeviceValues*, IStream**, DWORD*, LPWSTR*) override {
        SIM_FAULT("IPortableDeviceResources::CreateResource");
        return E_NOTIMPL;
    }

private:
    // Passed on to each stream, which makes its own calls on the same session.
    std::shared_ptr<Session> session_;
};

}  // namespace

HRESULT createResources(std::shared_ptr<Session> session, IPortableDeviceResources** out) {
    return createInstance<Resources>(wpd::IID_IPortableDeviceResources, reinterpret_cast<void**>(out),
                                     std::move(session));
}

}  // namespace sim::detail
