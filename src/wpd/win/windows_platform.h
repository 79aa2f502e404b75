// COM, WPD, SetupAPI, the configuration manager and text conversion as the Windows build
// sees them: the mingw-w64 system headers, plus our own declarations of the WPD interfaces
// those headers lack. Offers the same names as the simulated platform's headers.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <windows.h>
#include <objbase.h>
#include <propidl.h>
#include <propvarutil.h>
#include <setupapi.h>
#include <cfgmgr32.h>

// portabledevicetypes.h declares a few WPD ids at global scope. Our own definitions of
// every WPD id live in namespace wpd (wpd/keys.h) and serve both builds; the system's
// declarations are renamed here so that an unqualified name means the same in both builds
// and a `using namespace wpd` cannot make it ambiguous. They are never defined or used
// under these names.
#define IID_IPortableDeviceValues brindle_system_IID_IPortableDeviceValues
#define IID_IPortableDeviceKeyCollection brindle_system_IID_IPortableDeviceKeyCollection
#define IID_IPortableDevicePropVariantCollection brindle_system_IID_IPortableDevicePropVariantCollection
#define IID_IPortableDeviceValuesCollection brindle_system_IID_IPortableDeviceValuesCollection
#define CLSID_PortableDeviceValues brindle_system_CLSID_PortableDeviceValues
#define CLSID_PortableDeviceKeyCollection brindle_system_CLSID_PortableDeviceKeyCollection
#define CLSID_PortableDevicePropVariantCollection brindle_system_CLSID_PortableDevicePropVariantCollection
#include <portabledevicetypes.h>
#undef IID_IPortableDeviceValues
#undef IID_IPortableDeviceKeyCollection
#undef IID_IPortableDevicePropVariantCollection
#undef IID_IPortableDeviceValuesCollection
#undef CLSID_PortableDeviceValues
#undef CLSID_PortableDeviceKeyCollection
#undef CLSID_PortableDevicePropVariantCollection

#include "wpd/win/portable_device_api.h"
