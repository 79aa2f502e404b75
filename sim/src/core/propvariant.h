// Deep copies of PROPVARIANTs for the platform's own use: the work of PropVariantCopy
// without its call count and fault.
#pragma once

#include "sim/platform_api.h"

namespace sim::detail {

// Copies src into *dest (which is overwritten, not cleared): strings, GUIDs and byte
// vectors into new task-allocated blocks, IUnknown with an AddRef. On failure (an
// allocation, or a type the platform does not support) *dest is left empty.
HRESULT copyPropVariant(PROPVARIANT* dest, const PROPVARIANT& src);

// Whether the platform handles values of this type (the scalar types, strings, GUIDs,
// IUnknown and byte vectors).
bool isSupportedVarType(VARTYPE vt);

}  // namespace sim::detail
