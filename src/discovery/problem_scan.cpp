/*
 * Walks the device nodes present now, keeps those whose instance id names a known camera maker,
 * and writes an event line for one that newly shows a problem. A scan gathers its own set of
 * problem ids, checks it against the set left by an earlier scan, and then replaces that set. The
 * shared set has no lock, so scans and resets must not overlap.
 */
#include "discovery/problem_scan.h"

#include <algorithm>
#include <set>
#include <string>

#include "drivers/makers.h"
#include "events/catalogue.h"
#include "events/event_writer.h"
#include "wpd/platform.h"
#include "wpd/text.h"

namespace discovery {
namespace {

constexpr DWORD kInstanceIdChars = 200;

// The problem keys found by the last scan that completed its enumeration. Only the monitor
// thread scans.
std::set<std::string>& reportedProblemIds() {
    static std::set<std::string> ids;
    return ids;
}

// Owns a SetupAPI device information list.
class DeviceInfoList {
public:
    DeviceInfoList() : handle_(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT)) {}
    ~DeviceInfoList() {
        if (valid()) SetupDiDestroyDeviceInfoList(handle_);
    }
    DeviceInfoList(const DeviceInfoList&) = delete;
    DeviceInfoList& operator=(const DeviceInfoList&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HDEVINFO get() const { return handle_; }

private:
    HDEVINFO handle_;
};

// The id is at most kInstanceIdChars - 1 characters; it is lower-cased into a buffer of
// the stack, as every present device passes here on every cycle.
bool isCameraMaker(std::wstring_view instanceId) {
    char lower[kInstanceIdChars];
    const std::size_t n = std::min<std::size_t>(instanceId.size(), kInstanceIdChars);
    for (std::size_t i = 0; i < n; ++i) {
        const wchar_t c = instanceId[i];
        // A character outside ASCII becomes `?`, so narrowing it cannot produce a letter that
        // completes a maker's text.
        lower[i] = c >= L'A' && c <= L'Z' ? static_cast<char>(c - L'A' + 'a') : (c < 0x80 ? static_cast<char>(c) : '?');
    }
    const std::string_view text(lower, n);
    const auto makers = drivers::makers();
    return std::any_of(makers.begin(), makers.end(),
                       [&](const drivers::Maker& m) { return text.find(m.idText) != std::string_view::npos; });
}

}  // namespace

void scanDeviceProblems() {
    DeviceInfoList list;
    // Returning here keeps the earlier set, so a failed listing does not make known problems look
    // new.
    if (!list.valid()) return;

    std::set<std::string> found;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA info{};
        // SetupAPI needs the structure's size filled in before the call.
        info.cbSize = sizeof(info);
        if (!SetupDiEnumDeviceInfo(list.get(), index, &info)) break;

        WCHAR instanceId[kInstanceIdChars] = {};
        if (!SetupDiGetDeviceInstanceIdW(list.get(), &info, instanceId, kInstanceIdChars, nullptr)) continue;
        instanceId[kInstanceIdChars - 1] = L'\0';
        if (!isCameraMaker(instanceId)) continue;

        ULONG status = 0;
        ULONG problem = 0;
        if (CM_Get_DevNode_Status(&status, &problem, info.DevInst, 0) != CR_SUCCESS) continue;
        if ((status & DN_HAS_PROBLEM) == 0) continue;

        std::string key = wpd::toUtf8(instanceId);
        if (!reportedProblemIds().contains(key)) {
            events::emitEvent(events::lines::deviceProblem(key, static_cast<std::uint32_t>(problem)));
        }
        found.insert(std::move(key));
    }
    // Replaced, not merged: a problem seen in scans 1 and 2, gone in 3 and back in 4 is written in
    // scans 1 and 4.
    reportedProblemIds() = std::move(found);
}

void resetReportedProblems() { reportedProblemIds().clear(); }

}  // namespace discovery
