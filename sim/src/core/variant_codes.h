// PROPVARIANT-related codes the core uses that the simulated platform's headers do not
// declare (the Windows headers declare them as macros).
#pragma once

#include "sim/platform_api.h"

#ifndef _WIN32
namespace sim::detail {

constexpr HRESULT DISP_E_BADVARTYPE = MAKE_HRESULT_VALUE(0x80020008u);
constexpr HRESULT DISP_E_OVERFLOW = MAKE_HRESULT_VALUE(0x8002000Au);
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

}  // namespace sim::detail
#endif
