// Call counting and fault injection: one mutex-guarded table keyed by call name. Every
// platform call passes through checkFault, so the work per call is a lookup and a scan of
// the (usually empty) list of faults pending for that name.
#include "core/faults.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fault_registry.h"

namespace sim::detail {
namespace {

struct PendingFault {
    std::uint64_t firstCall;  // the call count at which the fault fires
    HRESULT hr;
    bool continuing;  // fires on every call from firstCall on
};

struct CallState {
    std::uint64_t calls = 0;
    std::vector<PendingFault> pending;
};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

class FaultTable {
public:
    HRESULT check(std::string_view call, std::string_view qualified) {
        std::lock_guard lock(mutex_);
        HRESULT hr = countAndCheck(call);
        if (!qualified.empty()) {
            const HRESULT qualifiedHr = countAndCheck(qualified);
            if (hr == S_OK) hr = qualifiedHr;
        }
        return hr;
    }

    void inject(std::string_view call, int occurrence, HRESULT hr, bool continuing) {
        std::lock_guard lock(mutex_);
        CallState& state = stateOf(call);
        const auto offset = static_cast<std::uint64_t>(std::max(occurrence, 1));
        state.pending.push_back({state.calls + offset, hr, continuing});
    }

    void clearPending() {
        std::lock_guard lock(mutex_);
        for (auto& [name, state] : table_) state.pending.clear();
    }

    void reset() {
        std::lock_guard lock(mutex_);
        table_.clear();
    }

    std::uint64_t count(std::string_view call) const {
        std::lock_guard lock(mutex_);
        const auto it = table_.find(call);
        return it == table_.end() ? 0 : it->second.calls;
    }

private:
    CallState& stateOf(std::string_view call) {
        auto it = table_.find(call);
        if (it == table_.end()) it = table_.emplace(std::string(call), CallState{}).first;
        return it->second;
    }

    HRESULT countAndCheck(std::string_view call) {
        CallState& state = stateOf(call);
        const std::uint64_t n = ++state.calls;
        HRESULT hr = S_OK;
        for (const PendingFault& fault : state.pending) {
            const bool due = fault.continuing ? n >= fault.firstCall : n == fault.firstCall;
            if (due && hr == S_OK) hr = fault.hr;
        }
        // One-shot faults are spent once their occurrence has passed.
        std::erase_if(state.pending, [n](const PendingFault& f) { return !f.continuing && f.firstCall <= n; });
        return hr;
    }

    mutable std::mutex mutex_;
    std::unordered_map<std::string, CallState, NameHash, std::equal_to<>> table_;
};

// Never destroyed: platform threads may still make calls while statics are torn down at exit.
FaultTable& faultTable() {
    static FaultTable& table = *std::make_unique<FaultTable>().release();
    return table;
}

thread_local int internalDepth = 0;

}  // namespace

HRESULT checkFault(const char* call) {
    if (internalDepth > 0) return S_OK;
    return faultTable().check(call, {});
}

HRESULT checkFault(const char* call, const std::string& qualified) {
    if (internalDepth > 0) return S_OK;
    return faultTable().check(call, qualified);
}

void resetFaults() { faultTable().reset(); }

void injectFault(std::string_view call, int occurrence, HRESULT hr, bool continuing) {
    faultTable().inject(call, occurrence, hr, continuing);
}

void clearFaults() { faultTable().clearPending(); }

std::uint64_t callCount(std::string_view call) { return faultTable().count(call); }

InternalCallScope::InternalCallScope() { ++internalDepth; }
InternalCallScope::~InternalCallScope() { --internalDepth; }

}  // namespace sim::detail
