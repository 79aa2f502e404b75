// The entry points ole32 calls on an in-process server. The DLL does nothing in DllMain:
// it starts at the first request for a class object, on the program's thread.
#include <mutex>

#include "com_server/class_factory.h"
#include "com_server/server_world.h"
#include "com_server/task_memory_spy.h"
#include "core/counters.h"

namespace {

void startServer() {
    // The world and the counts are the process's: the DLL stays loaded until the process
    // ends, whatever CoFreeUnusedLibraries or the last CoUninitialize decide. (It also keeps
    // the malloc spy, which ole32 holds on to, and the event thread's code in place.)
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&startServer), &self);
    sim::com_server::startCountingTaskBlocks();
    sim::com_server::installServerWorld();
}

}  // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    static std::once_flag once;
    std::call_once(once, startServer);
    sim::detail::ClassEntry entry{};
    if (!sim::detail::findClass(rclsid, entry)) return CLASS_E_CLASSNOTAVAILABLE;
    return sim::com_server::getClassObject(entry, riid, ppv);
}

STDAPI DllCanUnloadNow() {
    return sim::detail::liveObjectCount() == 0 && sim::com_server::serverLocks() == 0 ? S_OK : S_FALSE;
}
