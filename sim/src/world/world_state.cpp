/*
 * Holds the one store of devices, nodes and logs for the process, and adds to the logs. The
 * lookups and node helpers take no lock, so the caller holds it while using them and the node
 * pointers they return. recordTrace and recordPtp lock for themselves and must not be called with
 * the mutex held, as it is not recursive.
 */
#include "world/world_state.h"

#include <algorithm>

namespace sim::detail {

WorldState& WorldState::get() {
    static WorldState state;
    return state;
}

WorldState::WorldState() { addMachineNodes(); }

std::shared_ptr<DeviceState> WorldState::findDevice(const std::wstring& id) const {
    for (const auto& d : devices)
        if (d->id == id) return d;
    return nullptr;
}

DeviceNode* WorldState::findNode(const std::wstring& instanceId) {
    for (auto& n : nodes)
        if (n.instanceId == instanceId) return &n;
    return nullptr;
}

void WorldState::addNode(const std::wstring& instanceId, std::optional<std::uint32_t> problem) {
    if (DeviceNode* existing = findNode(instanceId)) {
        existing->problem = problem;
        return;
    }
    nodes.push_back(DeviceNode{instanceId, nextDevInst++, problem});
}

void WorldState::addMachineNodes() {
    for (const wchar_t* id :
         {L"PCI\\VEN_8086&DEV_A36D&SUBSYS_86941043&REV_10\\3&11583659&0&A0", L"USB\\ROOT_HUB30\\4&1B2F7F2A&0&0",
          L"USB\\VID_046D&PID_C52B\\5&2F1E6B3C&0&3", L"HID\\VID_046D&PID_C52B&MI_00\\7&3A1D2C4B&0&0000"}) {
        addNode(id, std::nullopt);
    }
}

namespace {

// A device's log keeps its most recent entries, so a program that runs for days on the
// platform does not grow without end.
template <class Entry>
void append(std::map<std::wstring, std::vector<Entry>>& logs, const std::wstring& deviceId, Entry entry,
            std::size_t limit) {
    if (limit == 0) return;
    auto& log = logs[deviceId];
    // Dropping half at once keeps the costly shift of the vector rare. With a limit of 4, a full
    // log loses (4 + 1) / 2 = 2 entries and ends at 3; rounding up lets a limit of 1 drop its
    // single entry.
    if (log.size() >= limit) log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>((log.size() + 1) / 2));
    log.push_back(std::move(entry));
}

}  // namespace

void recordTrace(const std::wstring& deviceId, TraceEntry entry) {
    WorldState& w = WorldState::get();
    entry.at = std::chrono::steady_clock::now();
    // An entry that came without a start time counts as having taken no time.
    if (entry.began == std::chrono::steady_clock::time_point{}) entry.began = entry.at;
    std::shared_ptr<const TraceHook> hook;
    TraceEntry copy;
    {
        std::lock_guard lock(w.mutex);
        hook = w.hook;
        // Must come before the move below, which gives the entry away.
        if (hook) copy = entry;
        append(w.traces, deviceId, std::move(entry), w.traceLimit);
    }
    if (hook && *hook) (*hook)(deviceId, copy);
}

void recordPtp(const std::wstring& deviceId, PtpRecord record) {
    WorldState& w = WorldState::get();
    record.at = std::chrono::steady_clock::now();
    std::lock_guard lock(w.mutex);
    append(w.ptpLogs, deviceId, std::move(record), w.traceLimit);
}

}  // namespace sim::detail
