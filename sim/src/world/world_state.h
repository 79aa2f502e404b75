// The state behind sim::World: plugged devices, device nodes, what each device saw, and the
// one lock that guards them all.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cameras/camera.h"
#include "sim/world.h"

namespace sim::detail {

// One plugged device. It lives on (unplugged) while sessions and streams still refer to it;
// plugging the same id again makes a new one.
struct DeviceState {
    std::uint64_t serial = 0;  // unique for every plug
    std::wstring id;
    CameraSpec info;  // what was plugged in
    std::atomic<bool> plugged{true};

    // An answer the camera gives in place of serving an operation (World::answerOperation).
    struct AnswerRule {
        std::uint16_t opcode = 0;
        std::uint16_t responseCode = 0;
        int occurrence = 1;
        bool continuing = false;
        int seen = 0;  // operations of the code since the rule was made
    };

    // Guarded by WorldState::mutex.
    std::wstring friendlyName;
    DeviceSettings settings;
    std::unique_ptr<Camera> camera;
    std::deque<ReplyScript> scripts;
    std::vector<AnswerRule> answerRules;
    // The data-phase transaction the camera is in the middle of (its end not yet come), as
    // the session's endpoint names it; null when none.
    const void* openTransaction = nullptr;
};

struct DeviceNode {
    std::wstring instanceId;
    DEVINST devInst = 0;
    std::optional<std::uint32_t> problem;
};

using TraceHook = std::function<void(const std::wstring& deviceId, const TraceEntry&)>;

class WorldState {
public:
    static WorldState& get();

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<DeviceState>> devices;  // plugged, in order
    std::vector<DeviceNode> nodes;                      // present, in order
    std::map<std::wstring, std::vector<TraceEntry>> traces;
    std::map<std::wstring, std::vector<PtpRecord>> ptpLogs;
    std::shared_ptr<const TraceHook> hook;
    std::size_t traceLimit = 100'000;  // entries of each kind kept per device
    std::uint64_t nextSerial = 1;
    DEVINST nextDevInst = 1;

    // With the lock held.
    std::shared_ptr<DeviceState> findDevice(const std::wstring& id) const;
    DeviceNode* findNode(const std::wstring& instanceId);
    void addNode(const std::wstring& instanceId, std::optional<std::uint32_t> problem);
    // The machine's own devices, present whatever is plugged.
    void addMachineNodes();

private:
    WorldState();
};

// Records what a device saw and then calls the trace hook, without the lock.
void recordTrace(const std::wstring& deviceId, TraceEntry entry);
void recordPtp(const std::wstring& deviceId, PtpRecord record);

}  // namespace sim::detail
