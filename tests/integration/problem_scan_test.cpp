// The device problem scan on the simulated SetupAPI: one report per problem episode, the
// vendor test, and instance ids that hold anything a device may put there.
#include <string>
#include <vector>

#include "discovery/problem_scan.h"
#include "integration/bridge_fixture.h"

namespace {

using nlohmann::json;
using testing_support::BridgeTest;

// The node id the simulated Canon gets when plugged in, so a test can set a problem on that camera
// after plug() as well as on a bare node it adds itself.
const std::wstring kCanonNode = L"USB\\VID_04A9&PID_32D2\\CA0000000001";

// Compared as a whole object, so a missing, extra or changed field fails the test. The camera_id
// is the instance id in UTF-8.
json problem(const std::string& instanceId, std::uint32_t code) {
    return {{"event", "device_problem"}, {"camera_id", instanceId}, {"problem_code", code}};
}

class ProblemScan : public BridgeTest {
protected:
    // The scan as a refresh pass runs it; returns the lines it wrote.
    std::vector<json> scan() {
        // Only the captured lines are dropped here. What the scan remembers of earlier problems
        // stays, and the episode tests depend on that: an empty result means this scan wrote
        // nothing.
        capture_.clear();
        discovery::scanDeviceProblems();
        return capture_.lines();
    }
};

TEST_F(ProblemScan, ReportsOncePerEpisode) {
    sim::world().addDeviceNode(kCanonNode, 28);
    const std::string id = testing_support::utf8(kCanonNode);

    EXPECT_EQ(scan(), std::vector<json>({problem(id, 28)}));
    EXPECT_EQ(scan(), std::vector<json>());
    sim::world().setNodeProblem(kCanonNode, 10);  // another code, same episode
    EXPECT_EQ(scan(), std::vector<json>());

    // The scan that follows has to see the node without a problem, as that ends the episode. Code
    // 10, silent a moment ago as a change within the episode, is then reported as a new one.
    sim::world().setNodeProblem(kCanonNode, std::nullopt);
    EXPECT_EQ(scan(), std::vector<json>());
    sim::world().setNodeProblem(kCanonNode, 10);
    EXPECT_EQ(scan(), std::vector<json>({problem(id, 10)}));

    // Unplugged and back with the problem still there: a new episode.
    sim::world().removeDeviceNode(kCanonNode);
    // This scan runs while the node is gone; without it the removal would pass unseen and the
    // return would look like the same episode.
    EXPECT_EQ(scan(), std::vector<json>());
    sim::world().addDeviceNode(kCanonNode, 10);
    EXPECT_EQ(scan(), std::vector<json>({problem(id, 10)}));
}

TEST_F(ProblemScan, RunsFirstInEveryRefreshPass) {
    sim::world().plug(sim::CameraSpec::canon());
    sim::world().setNodeProblem(kCanonNode, 43);
    refresh();
    const auto lines = capture_.lines();
    // A node with a problem still attaches as a camera, so the pass writes two lines, the
    // problem's first.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], problem(testing_support::utf8(kCanonNode), 43));
    EXPECT_EQ(lines[1]["event"], "camera_attached");
}

// The name also becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
struct VendorNodeCase {
    const char* name;
    std::wstring instanceId;
    bool reported;
};

// Test names show the case, not its bytes.
void PrintTo(const VendorNodeCase& c, std::ostream* out) { *out << c.name; }

class ProblemVendors : public ProblemScan, public ::testing::WithParamInterface<VendorNodeCase> {};

TEST_P(ProblemVendors, OnlyCameraMakersAreReportedWhateverTheLetterCase) {
    const VendorNodeCase& c = GetParam();
    sim::world().addDeviceNode(c.instanceId, 22);
    const std::vector<json> expected =
        c.reported ? std::vector<json>{problem(testing_support::utf8(c.instanceId), 22)} : std::vector<json>{};
    EXPECT_EQ(scan(), expected);
}

// The last three must stay silent: another vendor's id, Canon's digits broken by a backslash, and
// 04A9 as a PCI vendor (VEN_, not VID_).
INSTANTIATE_TEST_SUITE_P(Nodes, ProblemVendors,
                         ::testing::Values(VendorNodeCase{"canon_upper", L"USB\\VID_04A9&PID_32D2\\1", true},
                                           VendorNodeCase{"canon_lower", L"usb\\vid_04a9&pid_32d2\\1", true},
                                           VendorNodeCase{"nikon_mixed", L"USB\\Vid_04B0&Pid_0443\\1", true},
                                           VendorNodeCase{"sony_upper", L"USB\\VID_054C&PID_0C34\\1", true},
                                           VendorNodeCase{"sony_interface_node", L"USB\\VID_054C&PID_0C34&MI_00\\7&1",
                                                          true},
                                           VendorNodeCase{"other_vendor", L"USB\\VID_046D&PID_C52B\\1", false},
                                           VendorNodeCase{"vendor_text_split", L"USB\\VID_04\\A9", false},
                                           VendorNodeCase{"pci_device", L"PCI\\VEN_04A9&DEV_0001\\3&1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProblemScan, SeveralProblemsInOneScanInEnumerationOrder) {
    const std::wstring sony = L"USB\\VID_054C&PID_0C34\\SY1";
    const std::wstring nikon = L"USB\\VID_04B0&PID_0443\\NK1";
    sim::world().addDeviceNode(sony, 1);
    // Another vendor's node between the two cameras: it is left out without disturbing their
    // order.
    sim::world().addDeviceNode(L"USB\\VID_046D&PID_0001\\X", 1);
    sim::world().addDeviceNode(nikon, 31);
    EXPECT_EQ(scan(),
              std::vector<json>({problem(testing_support::utf8(sony), 1), problem(testing_support::utf8(nikon), 31)}));
}

TEST_F(ProblemScan, AScanThatCannotListDevicesNeitherReportsNorForgets) {
    sim::world().addDeviceNode(kCanonNode, 28);
    ASSERT_EQ(scan().size(), 1u);
    // The fault hits one call. The second scan lists the node again, and its silence shows that
    // the failed listing was not taken for every device being gone.
    sim::world().injectFault("SetupDiGetClassDevsW", 1, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(scan(), std::vector<json>());
    EXPECT_EQ(scan(), std::vector<json>());  // still the same episode
}

TEST_F(ProblemScan, ADeviceWhoseStatusCannotBeReadCountsAsWithoutProblem) {
    sim::world().addDeviceNode(kCanonNode, 28);
    ASSERT_EQ(scan().size(), 1u);
    // Unlike a failed listing, this ends the episode: the node is listed but its status is
    // unreadable, so the next good scan reports code 28 again.
    sim::world().injectFault("CM_Get_DevNode_Status", 1, static_cast<HRESULT>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(scan(), std::vector<json>());
    EXPECT_EQ(scan().size(), 1u);  // a new episode
}

TEST_F(ProblemScan, AnInstanceIdTooLongForTheBufferIsSkipped) {
    const std::wstring longId = L"USB\\VID_04A9&PID_32D2\\" + std::wstring(200, L'7');
    // The prefix has 22 characters, so 177 more make 199, which with the terminating null fills
    // 200. The other id has 222 and is added first, so the scan must carry on past it.
    const std::wstring fits = L"USB\\VID_04A9&PID_32D2\\" + std::wstring(199 - 22, L'8');
    ASSERT_EQ(fits.size(), 199u);
    sim::world().addDeviceNode(longId, 28);
    sim::world().addDeviceNode(fits, 28);
    EXPECT_EQ(scan(), std::vector<json>({problem(testing_support::utf8(fits), 28)}));
}

// Instance ids come from the device's descriptors: quotes, backslashes, control bytes, line
// feeds and any other text reach the host intact, one JSON object per line.
TEST_F(ProblemScan, DeviceControlledInstanceIdsNeverBreakALine) {
    const auto& texts = testing_support::hostileTexts();
    // The fixed prefix passes the vendor test, so each text gets a report of its own.
    for (const auto& t : texts) sim::world().addDeviceNode(L"USB\\VID_04A9&PID_0001\\" + t.wide, 7);
    const auto lines = scan();
    ASSERT_EQ(lines.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].name);
        EXPECT_EQ(lines[i], problem("USB\\VID_04A9&PID_0001\\" + texts[i].utf8, 7));
    }
}

}  // namespace
