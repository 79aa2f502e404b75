// SetupAPI and the configuration manager over the world's device nodes.
#include "support/sim_fixture.h"

namespace {

// Both values are copied out of the set, so a Node stays usable after enumerate() has destroyed
// it.
struct Node {
    std::wstring instanceId;
    DEVINST devInst;
};

// Every member of a fresh device information set, in enumeration order.
std::vector<Node> enumerate() {
    std::vector<Node> nodes;
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    EXPECT_NE(set, INVALID_HANDLE_VALUE);
    // The loop has no bound of its own. It ends at the first index that fails, and the error code
    // tells a normal end from a real failure.
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA data{};
        // SetupAPI checks cbSize to learn the structure's version, so it must be set before the
        // call.
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInfo(set, i, &data)) {
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
            break;
        }
        WCHAR id[MAX_DEVICE_ID_LEN] = {};
        EXPECT_TRUE(SetupDiGetDeviceInstanceIdW(set, &data, id, MAX_DEVICE_ID_LEN, nullptr));
        nodes.push_back({id, data.DevInst});
    }
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    return nodes;
}

// Takes a fresh enumeration on each call, so the answer reflects the world at that moment. The
// comparison is exact, including case, and an absent node gives nullopt.
std::optional<Node> nodeNamed(const std::wstring& instanceId) {
    for (const auto& n : enumerate())
        if (n.instanceId == instanceId) return n;
    return std::nullopt;
}

std::pair<ULONG, ULONG> status(DEVINST devInst) {
    ULONG status = 0, problem = 0;
    // A node that is gone fails the test here, so tests that expect another result call
    // CM_Get_DevNode_Status directly.
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, devInst, 0), CR_SUCCESS);
    return {status, problem};
}

class SetupApi : public testing_support::SimTest {};

TEST_F(SetupApi, EnumeratesCameraNodesAddedNodesAndTheMachinesOwn) {
    const auto cameraInfo = sim::CameraSpec::canon();
    sim::world().plug(cameraInfo);
    sim::world().addDeviceNode(L"USB\\VID_054C&PID_0C34\\SY0000000009", 28);
    const auto nodes = enumerate();
    // An assertion rather than an expectation, because the lines below index back from the end.
    // Four means the two nodes added here and at least two others.
    ASSERT_GE(nodes.size(), 4u);
    EXPECT_EQ(nodes[nodes.size() - 2].instanceId, L"USB\\VID_04A9&PID_32D2\\CA0000000001");
    EXPECT_EQ(nodes.back().instanceId, L"USB\\VID_054C&PID_0C34\\SY0000000009");
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const Node& n) {
        return n.instanceId.find(L"ROOT_HUB") != std::wstring::npos;
    })) << "the machine's own devices are there too";

    // A healthy node reports loaded and started with problem 0. A node with a problem reports
    // DN_HAS_PROBLEM in place of those flags, plus its code.
    EXPECT_EQ(status(nodes[nodes.size() - 2].devInst), (std::pair<ULONG, ULONG>{DN_DRIVER_LOADED | DN_STARTED, 0}));
    EXPECT_EQ(status(nodes.back().devInst), (std::pair<ULONG, ULONG>{DN_HAS_PROBLEM, 28}));

    // Status is read live; the set is a snapshot.
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    // The handle is kept from before the changes, to show that it follows the new problem code and
    // then stops resolving after the unplug.
    const DEVINST camera = nodes[nodes.size() - 2].devInst;
    sim::world().setNodeProblem(cameraInfo.instanceId, 43);
    EXPECT_EQ(status(camera), (std::pair<ULONG, ULONG>{DN_HAS_PROBLEM, 43}));
    sim::world().unplug(cameraInfo.deviceId);
    EXPECT_FALSE(nodeNamed(cameraInfo.instanceId));
    ULONG s = 0, p = 0;
    EXPECT_EQ(CM_Get_DevNode_Status(&s, &p, camera, 0), CR_NO_SUCH_DEVNODE);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    // The set was opened before the unplug with the same nodes present as in the first
    // enumeration, so the camera keeps its index there.
    EXPECT_TRUE(SetupDiEnumDeviceInfo(set, static_cast<DWORD>(nodes.size() - 2), &data)) << "still in the old set";
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(SetupApi, InstanceIdBufferMustHoldTheTerminatingZero) {
    sim::world().addDeviceNode(L"USB\\VID_04B0&PID_0443\\NK1");
    const auto node = nodeNamed(L"USB\\VID_04B0&PID_0443\\NK1");
    ASSERT_TRUE(node);
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof data;
    DWORD index = 0;
    while (SetupDiEnumDeviceInfo(set, index, &data) && data.DevInst != node->devInst) ++index;
    // The loop above stops either on a match or when the set runs out, and only this check tells
    // the two apart.
    ASSERT_EQ(data.DevInst, node->devInst);

    // The length leaves out the terminator. This id has 25 characters, so a buffer of 25 must fail
    // and report 26, and one of 26 must succeed.
    const DWORD length = static_cast<DWORD>(node->instanceId.size());
    // Filled with a visible character so that the zero ending the string compared below has to
    // come from the call itself.
    std::vector<WCHAR> buffer(length + 1, L'#');
    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdW(set, &data, buffer.data(), length, &required));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(required, length + 1);
    EXPECT_TRUE(SetupDiGetDeviceInstanceIdW(set, &data, buffer.data(), length + 1, &required));
    EXPECT_EQ(std::wstring(buffer.data()), node->instanceId);

    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // Destroying the set ends the handle: a second destroy and a later enumeration must both fail.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
}

TEST_F(SetupApi, InjectedFaultsFailTheNamedCall) {
    sim::world().injectFault("SetupDiGetClassDevsW", 1, E_FAIL);
    EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    // The fault is passed as an HRESULT, so the CR_ code is cast on the way in and is expected
    // back unchanged. It hits the first call only, and the second one succeeds.
    sim::world().injectFault("CM_Get_DevNode_Status", 1, static_cast<HRESULT>(CR_NO_SUCH_DEVNODE));
    const auto nodes = enumerate();
    ULONG s = 0, p = 0;
    EXPECT_EQ(CM_Get_DevNode_Status(&s, &p, nodes.at(0).devInst, 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(CM_Get_DevNode_Status(&s, &p, nodes.at(0).devInst, 0), CR_SUCCESS);
    // Two calls: the one that failed by injection, which still counts, and the one made inside
    // enumerate().
    EXPECT_EQ(sim::world().callCount("SetupDiGetClassDevsW"), 2u);
}

}  // namespace
