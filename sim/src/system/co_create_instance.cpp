// CoCreateInstance over the platform's class table.
#include <string>

#include "core/class_table.h"
#include "core/faults.h"
#include "system/apartment.h"

// Creates an object through the class table's create function once the arguments and the calling
// thread's apartment pass. The class is looked up first because its name is part of the fault key.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    using namespace sim::detail;
    ClassEntry entry{};
    const bool known = findClass(rclsid, entry);
    const HRESULT injected = known ? checkFault("CoCreateInstance", std::string("CoCreateInstance:") + entry.name)
                                   : checkFault("CoCreateInstance");
    // Comes before the injected fault is returned, so that even then *ppv is null.
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (injected != S_OK) return injected;
    if (!comInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    if (!known || (dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    return entry.create(riid, ppv);
}
