// CoCreateInstance over the class table.
#include "core/class_table.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/apartment.h"
#include "core/faults.h"

namespace sim::detail {
namespace {

struct ClassEntry {
    CLSID clsid;
    const char* name;
    ClassFactory create;
};

class ClassTable {
public:
    void add(const CLSID& clsid, const char* name, ClassFactory create) {
        std::lock_guard lock(mutex_);
        for (ClassEntry& entry : entries_) {
            if (entry.clsid == clsid) {
                entry = {clsid, name, create};
                return;
            }
        }
        entries_.push_back({clsid, name, create});
    }

    bool find(const CLSID& clsid, ClassEntry& found) const {
        std::lock_guard lock(mutex_);
        for (const ClassEntry& entry : entries_) {
            if (entry.clsid == clsid) {
                found = entry;
                return true;
            }
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ClassEntry> entries_;
};

// Never destroyed: platform threads may still make calls while statics are torn down at exit.
ClassTable& classTable() {
    static ClassTable& table = *std::make_unique<ClassTable>().release();
    return table;
}

void registerAllClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerCoreClasses();
        registerDeviceClasses();
    });
}

}  // namespace

void registerClass(const CLSID& clsid, const char* name, ClassFactory create) {
    classTable().add(clsid, name, create);
}

// Replaced by the device side's definition (see class_table.h).
__attribute__((weak)) void registerDeviceClasses() {}

}  // namespace sim::detail

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    using namespace sim::detail;
    registerAllClasses();
    ClassEntry entry{};
    const bool known = classTable().find(rclsid, entry);
    const HRESULT injected =
        known ? checkFault("CoCreateInstance", std::string("CoCreateInstance:") + entry.name)
              : checkFault("CoCreateInstance");
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (injected != S_OK) return injected;
    if (!comInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    if (!known || (dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    return entry.create(riid, ppv);
}
