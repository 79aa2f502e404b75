#include "com_server/class_factory.h"

#include <atomic>
#include <new>
#include <string>

#include "core/faults.h"

namespace sim::com_server {
namespace {

std::atomic<long> locks{0};

// Not one of the platform's objects (the native platform has no class objects), so it is
// not in the count of live COM objects; it holds a server lock while it lives.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(const detail::ClassEntry& entry) : entry_(entry) { locks.fetch_add(1); }
    ~ClassFactory() { locks.fetch_sub(1); }
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = refs_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    // Counted, and failed when a fault is injected, as the native platform's CoCreateInstance
    // counts and fails the creation of its classes.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        const HRESULT injected = detail::checkFault("CoCreateInstance", std::string("CoCreateInstance:") + entry_.name);
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (injected != S_OK) return injected;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return entry_.create(riid, ppv);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            locks.fetch_add(1);
        } else {
            locks.fetch_sub(1);
        }
        return S_OK;
    }

private:
    detail::ClassEntry entry_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace

HRESULT getClassObject(const detail::ClassEntry& entry, REFIID riid, void** ppv) {
    auto* factory = new (std::nothrow) ClassFactory(entry);
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

long serverLocks() { return locks.load(); }

}  // namespace sim::com_server
