// The platform calls of the bridge's operations, as tables: every call an operation makes,
// in order, with what the host must see when that call fails. The fault sweep walks them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sim/world.h>

namespace sweep {

// A failure no platform call returns by itself: where it shows up, it came from the
// injection.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x80DE0001u);

// Every call name the simulated platform can fail: the SIM_FAULT and checkFault names of
// sim/src, and the qualified CoCreateInstance:<class> and SendCommand:<command id> names.
std::span<const char* const> allCalls();

// Calls that the simulated platform also counts when it makes them itself: a device reads
// the command and client values the program hands it through IPortableDeviceValues::GetValue
// (copying strings and buffers with CoTaskMemAlloc), besides the program's own allocations
// (returned strings and buffers, the Advise cookie, InitPropVariantFromString); and the
// platform's event thread initialises COM when the process delivers its first event. Their
// occurrences cannot be placed in a table of the program's calls, so they are swept with the
// weaker expectation: one final line of either form, and everything else as for any call.
bool isPlatformSide(const std::string& name);

// ---------------------------------------------------------------------------------------
// What the host sees when one call fails.

enum class Result { Succeeds, Fails, Either };

struct Expect {
    Result result = Result::Fails;
    std::optional<HRESULT> hr;      // the failure line's hresult; nothing: any
    const char* message = nullptr;  // a failure message other than the operation's own
};

inline Expect succeeds() { return {Result::Succeeds, std::nullopt, nullptr}; }
// The failing call's HRESULT is what the failure line reports.
inline Expect fails() { return {Result::Fails, kInjected, nullptr}; }
inline Expect failsWith(HRESULT hr) { return {Result::Fails, hr, nullptr}; }
// The call's result is ignored, but the device then refuses what follows.
inline Expect failsAny() { return {Result::Fails, std::nullopt, nullptr}; }
// The call's result is ignored; what follows rests on the driver's answer.
inline Expect either() { return {Result::Either, std::nullopt, nullptr}; }

// One platform call, under its name and (for CoCreateInstance and SendCommand) the
// qualified name it also counts under.
struct Call {
    std::string name;
    std::string qualified;
    Expect expect;
};
using Script = std::vector<Call>;

Script& operator+=(Script& a, const Script& b);
Script operator+(Script a, const Script& b);

Call call(const char* name, Expect e);
Script failingWithMessage(Script s, const char* message);

// The expectation for the n-th (1-based) call under `name`, and its position in the script.
std::optional<std::pair<Expect, std::size_t>> expectationOf(const Script& script, const std::string& name, int n);
// How often the script makes each call, under its names.
std::map<std::string, std::uint64_t> scriptCounts(const Script& script);

// ---- The vendor operation executor ----

// ptpCommandNoData with n parameters.
Script noData(int params);
// ptpCommandReadData with `chunks` READ_DATA commands. emptyData: what the host sees when
// the total size cannot be read (no chunk is asked for, the data phase is empty).
Script readData(int params, int chunks, Expect emptyData);
// ptpCommandWriteData of one chunk.
Script writeData(int params);

// ---- Sessions ----

// openSession up to the vendor setup, and its event subscription.
Script openDevice();
Script advise();
Script canonSetup();
Script sonySetup();
// Closing a Canon session: event and remote modes back to 0, whatever comes of it.
Script canonTearDown();
// The event sink on the platform's event thread, for the object-added event of a capture.
Script objectAddedEvent();

// ---- Objects ----

Script describeObject();
Script downloadWpd();
// The destination path converted, then GetObject of a small object into a staged file.
Script downloadPtp();
Script deleteWpd();

}  // namespace sweep
