// SetupAPI and the configuration manager over the world's device nodes. A device
// information set is a snapshot of the nodes present when it was made; the status of a
// node is read live.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/faults.h"
#include "world/world_state.h"

namespace {

using sim::detail::WorldState;

// {36FC9E60-C465-11CF-8056-444553540000}, the USB device setup class.
constexpr GUID kUsbClass{0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

struct Member {
    std::wstring instanceId;
    DEVINST devInst;
};

struct InfoSet {
    std::vector<Member> members;
};

// Owns the sets of the whole process, under one mutex. A handle is the address of its set but
// serves only as a key of the map and is not followed, so an unknown one is simply not found.
class InfoSets {
public:
    static InfoSets& get() {
        static InfoSets sets;
        return sets;
    }
    HDEVINFO add(std::unique_ptr<InfoSet> set) {
        std::lock_guard lock(mutex_);
        // Read before the move below, which leaves the pointer null.
        HDEVINFO handle = set.get();
        sets_.emplace(handle, std::move(set));
        return handle;
    }
    bool remove(HDEVINFO handle) {
        std::lock_guard lock(mutex_);
        // Erasing frees the set; a handle that is not in the map, such as one destroyed already,
        // gives false.
        return sets_.erase(handle) != 0;
    }
    // Runs `use` on the member, with the sets locked; false for an unknown set or index
    // (knownSet tells which). The scan of every cycle asks for every member twice, so the
    // member is not copied.
    template <class Use>
    bool withMember(HDEVINFO handle, std::size_t index, bool& knownSet, Use&& use) {
        std::lock_guard lock(mutex_);
        auto it = sets_.find(handle);
        knownSet = it != sets_.end();
        // knownSet is set before the index is tested, so callers can tell a bad handle from an
        // index past the end.
        if (!knownSet || index >= it->second->members.size()) return false;
        // Runs with mutex_ held: the callback must not call InfoSets again, and must copy what it
        // wants to keep.
        use(it->second->members[index]);
        return true;
    }

private:
    std::mutex mutex_;
    std::map<HDEVINFO, std::unique_ptr<InfoSet>> sets_;
};

// The Win32 error an injected HRESULT stands for.
DWORD errorOf(HRESULT hr) {
    // Codes of the form 0x8007xxxx carry a Win32 error in their low 16 bits: 0x80070005 gives 5,
    // access denied. Others, such as 0x80004005, become ERROR_GEN_FAILURE.
    const auto code = static_cast<std::uint32_t>(hr);
    return (code & 0xFFFF0000u) == 0x80070000u ? (code & 0xFFFFu) : ERROR_GEN_FAILURE;
}

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

// The set takes in all of the world's nodes whichever class is asked for; the flags count only
// when no class is given. The caller ends the set's life with SetupDiDestroyDeviceInfoList.
HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR, HWND, DWORD Flags) {
    if (const HRESULT fault = sim::detail::checkFault("SetupDiGetClassDevsW")) {
        SetLastError(errorOf(fault));
        return INVALID_HANDLE_VALUE;
    }
    if (ClassGuid == nullptr && (Flags & (DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_unique<InfoSet>();
    {
        WorldState& w = WorldState::get();
        // Held only while the nodes are copied and released before the set is added, so the
        // world's mutex and the sets' mutex are not held together.
        std::lock_guard lock(w.mutex);
        for (const auto& node : w.nodes) set->members.push_back(Member{node.instanceId, node.devInst});
    }
    SetLastError(ERROR_SUCCESS);
    return InfoSets::get().add(std::move(set));
}

// Callers count MemberIndex up from 0 until the call fails with ERROR_NO_MORE_ITEMS. They must
// fill in cbSize beforehand, or the structure is refused.
BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
    if (const HRESULT fault = sim::detail::checkFault("SetupDiEnumDeviceInfo")) return fail(errorOf(fault));
    if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return fail(ERROR_INVALID_PARAMETER);
    bool knownSet = false;
    DEVINST devInst = 0;
    const bool found =
        InfoSets::get().withMember(DeviceInfoSet, MemberIndex, knownSet, [&](const Member& m) { devInst = m.devInst; });
    if (!knownSet) return fail(ERROR_INVALID_HANDLE);
    if (!found) return fail(ERROR_NO_MORE_ITEMS);
    DeviceInfoData->ClassGuid = kUsbClass;
    DeviceInfoData->DevInst = devInst;
    // Carries the member's index to SetupDiGetDeviceInstanceIdW, plus one so that 0 can mean a
    // structure not filled in here: index 0 is stored as 1, index 4 as 5.
    DeviceInfoData->Reserved = static_cast<ULONG_PTR>(MemberIndex) + 1;
    return TRUE;
}

// Can be called twice: first with a null buffer, which fails with ERROR_INSUFFICIENT_BUFFER but
// fills in RequiredSize, then with a buffer of that size.
BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, PWSTR DeviceInstanceId,
                                 DWORD DeviceInstanceIdSize, PDWORD RequiredSize) {
    if (const HRESULT fault = sim::detail::checkFault("SetupDiGetDeviceInstanceIdW")) return fail(errorOf(fault));
    if (DeviceInfoData == nullptr || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA) ||
        DeviceInfoData->Reserved == 0) {
        return fail(ERROR_INVALID_PARAMETER);
    }
    bool knownSet = false;
    bool fits = false;
    const bool found =
        InfoSets::get().withMember(DeviceInfoSet, DeviceInfoData->Reserved - 1, knownSet, [&](const Member& m) {
            // Characters, not bytes, with the terminator: an id of 20 characters needs 21, and a
            // buffer of 20 is refused with nothing written to it.
            const DWORD needed = static_cast<DWORD>(m.instanceId.size() + 1);
            if (RequiredSize != nullptr) *RequiredSize = needed;
            fits = DeviceInstanceId != nullptr && DeviceInstanceIdSize >= needed;
            if (!fits) return;
            std::copy(m.instanceId.begin(), m.instanceId.end(), DeviceInstanceId);
            DeviceInstanceId[m.instanceId.size()] = L'\0';
        });
    if (!knownSet) return fail(ERROR_INVALID_HANDLE);
    // The set is known but has no such index, so the structure does not belong to it: a bad
    // parameter here, not the end of an enumeration.
    if (!found) return fail(ERROR_INVALID_PARAMETER);
    if (!fits) return fail(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    if (const HRESULT fault = sim::detail::checkFault("SetupDiDestroyDeviceInfoList")) return fail(errorOf(fault));
    return InfoSets::get().remove(DeviceInfoSet) ? TRUE : fail(ERROR_INVALID_HANDLE);
}

// Answers with its return value alone and does not set the last error; an injected fault is
// therefore passed on as it is, without errorOf().
CONFIGRET CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags) {
    if (const HRESULT fault = sim::detail::checkFault("CM_Get_DevNode_Status")) return static_cast<CONFIGRET>(fault);
    if (pulStatus == nullptr || pulProblemNumber == nullptr) return CR_INVALID_POINTER;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    for (const auto& node : w.nodes) {
        if (node.devInst != dnDevInst) continue;
        // Whether a problem is present decides the case, not its number.
        if (node.problem) {
            *pulStatus = DN_HAS_PROBLEM;
            *pulProblemNumber = *node.problem;
        } else {
            *pulStatus = DN_DRIVER_LOADED | DN_STARTED;
            *pulProblemNumber = 0;
        }
        return CR_SUCCESS;
    }
    // Also the answer for a node that has left the world while an older set still lists it.
    return CR_NO_SUCH_DEVNODE;
}
