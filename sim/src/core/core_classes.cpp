// The core's COM classes: their registration in the class table and their direct creation.
#include <new>

#include "core/class_table.h"
#include "core/key_collection.h"
#include "core/portable_device_values.h"
#include "core/propvariant_collection.h"
#include "core/wpd_objects.h"
#include "wpd/keys.h"

namespace sim::detail {
namespace {

// A ComObject starts with a reference count of one, and that first reference is what adopt
// receives; an extra AddRef here would leak the object. When memory runs out, new gives null and
// adopt is passed null.
template <class T, class I>
wpd::ComPtr<I> create() {
    return wpd::ComPtr<I>::adopt(new (std::nothrow) T());
}

}  // namespace

// Runs inside registerAllClasses. The lambdas capture nothing, which is what lets them convert to
// the plain function pointer ClassFactory.
void registerCoreClasses() {
    registerClass(wpd::CLSID_PortableDeviceValues, "PortableDeviceValues",
                  [](REFIID riid, void** ppv) { return createInstance<PortableDeviceValues>(riid, ppv); });
    registerClass(wpd::CLSID_PortableDeviceKeyCollection, "PortableDeviceKeyCollection",
                  [](REFIID riid, void** ppv) { return createInstance<KeyCollection>(riid, ppv); });
    registerClass(wpd::CLSID_PortableDevicePropVariantCollection, "PortableDevicePropVariantCollection",
                  [](REFIID riid, void** ppv) { return createInstance<PropVariantCollection>(riid, ppv); });
}

// This and the two functions below build the object directly, without a class table lookup or
// QueryInterface.
wpd::ComPtr<IPortableDeviceValues> newValues() { return create<PortableDeviceValues, IPortableDeviceValues>(); }

wpd::ComPtr<IPortableDeviceKeyCollection> newKeyCollection() {
    return create<KeyCollection, IPortableDeviceKeyCollection>();
}

wpd::ComPtr<IPortableDevicePropVariantCollection> newPropVariantCollection() {
    return create<PropVariantCollection, IPortableDevicePropVariantCollection>();
}

}  // namespace sim::detail
