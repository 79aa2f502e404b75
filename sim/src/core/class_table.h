// The class table behind CoCreateInstance. Each class has a CLSID, a name (used for the
// call counts and faults "CoCreateInstance:<name>") and a function that creates an
// instance and hands out the requested interface.
#pragma once

#include <new>
#include <utility>
#include <vector>

#include "sim/platform_api.h"

namespace sim::detail {

using ClassFactory = HRESULT (*)(REFIID riid, void** ppv);

struct ClassEntry {
    CLSID clsid;
    const char* name;
    ClassFactory create;
};

// Adds a class, or replaces the one registered under the same CLSID. Thread-safe; `name`
// must outlive the process (a string literal).
void registerClass(const CLSID& clsid, const char* name, ClassFactory create);

// The classes of the platform core: PortableDeviceValues, PortableDeviceKeyCollection and
// PortableDevicePropVariantCollection.
void registerCoreClasses();

// The device classes: PortableDeviceManager, PortableDeviceFTM and PortableDevice, registered
// by the device side of the platform with registerClass. findClass calls both registration
// functions once, before the first lookup.
//
// The core carries a weak, empty default of this function so that it links on its own.
// A member of a static library is only linked in for a strong reference it satisfies, and
// the weak default already satisfies CoCreateInstance's call, so the real definition must
// sit in a translation unit that the program links for other reasons: the one defining
// World::instance() is (the binary and every test reach the world).
void registerDeviceClasses();

// Registers every class once (the core's and the device side's), then looks the CLSID up.
// CoCreateInstance on the native platform and DllGetClassObject of the COM server DLL both
// find their classes here.
bool findClass(const CLSID& clsid, ClassEntry& found);
// Every class, in the order registered (the COM server's manifest must name them all).
std::vector<ClassEntry> allClasses();

// Creates a T (a ComObject) with the given constructor arguments and hands out riid: the
// usual body of a ClassFactory.
template <class T, class... Args>
HRESULT createInstance(REFIID riid, void** ppv, Args&&... args) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

}  // namespace sim::detail
