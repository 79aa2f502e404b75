// Shared by the platform core's tests: their fixture (the simulated platform's, under the
// name their tests carry) and keys of no meaning for values sets.
#pragma once

#include "core/counters.h"
#include "core/fault_registry.h"
#include "support/sim_fixture.h"

namespace core_test {

using CoreTest = testing_support::SimTest;

constexpr GUID kTestFmtid{0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
constexpr PROPERTYKEY testKey(DWORD pid) { return {kTestFmtid, pid}; }

}  // namespace core_test
