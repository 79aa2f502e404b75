// Base of every COM object of the simulated platform: an atomic reference count, the
// IUnknown contract, and the world's count of live objects.
#pragma once

#include <atomic>

#include "sim/platform_api.h"

namespace sim::detail {

void objectCreated();
void objectDestroyed();

template <class Interface>
class ComObject : public Interface {
public:
    explicit ComObject(const IID& iid) : iid_(iid) { objectCreated(); }
    virtual ~ComObject() { objectDestroyed(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_) || acceptsInterface(riid)) {
            *ppv = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Further interface ids this object answers to (base interfaces such as IStream's
    // ISequentialStream).
    virtual bool acceptsInterface(REFIID) const { return false; }

private:
    const IID& iid_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace sim::detail
