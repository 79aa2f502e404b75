// CoInitializeEx and CoUninitialize: a per-thread count of initialisations and the
// apartment model the first one chose, as on Windows.
#include "system/apartment.h"

#include "core/faults.h"
#include "sim/com.h"

namespace sim::detail {
namespace {

struct ThreadApartment {
    int initCount = 0;
    bool singleThreaded = false;
};

thread_local ThreadApartment apartment;

}  // namespace

bool comInitializedOnThisThread() { return apartment.initCount > 0; }

}  // namespace sim::detail

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    SIM_FAULT("CoInitializeEx");
    if (pvReserved != nullptr) return E_INVALIDARG;
    auto& state = sim::detail::apartment;
    const bool singleThreaded = (dwCoInit & COINIT_APARTMENTTHREADED) != 0;
    if (state.initCount > 0) {
        if (state.singleThreaded != singleThreaded) return RPC_E_CHANGED_MODE;
        ++state.initCount;
        return S_FALSE;
    }
    state.initCount = 1;
    state.singleThreaded = singleThreaded;
    return S_OK;
}

void CoUninitialize() {
    auto& state = sim::detail::apartment;
    if (state.initCount > 0) --state.initCount;
}
