// The class objects DllGetClassObject hands out: one IClassFactory per request, creating
// instances of one class of the platform's class table.
#pragma once

#include "core/class_table.h"

namespace sim::com_server {

HRESULT getClassObject(const detail::ClassEntry& entry, REFIID riid, void** ppv);

// Class objects alive and LockServer locks held; DllCanUnloadNow waits for none.
long serverLocks();

}  // namespace sim::com_server
