// World files and action lines, in process: what a file installs, what every action does,
// the messages for what is wrong (and that a bad file or line changes nothing), the
// timeline's timing, and the list of call names a fault may name.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <sim/world_file.h>

#include "driver/call_names.h"
#include "sim_test_support.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::chrono_literals;

// For the tests that install or change a world. The check of the call names at the end reads
// sources and a list alone and therefore is a plain TEST.
class WorldFile : public testing_support::SimTest {};

// Installs a text that is expected to be valid. A failure is recorded here with its message, but
// the null driver is still returned, because ASSERT cannot be used in a function with a result;
// callers that go on to use the driver assert it themselves.
std::unique_ptr<sim::WorldDriver> install(std::string_view text, sim::WorldDriver::Report report = {}) {
    std::string error;
    auto driver = sim::WorldDriver::installText(text, "w.json", error, std::move(report));
    EXPECT_TRUE(driver) << error;
    return driver;
}

// Builds a camera description just to learn its device id and plugs nothing in. It can therefore
// name a camera that has been unplugged or is still to come.
std::wstring canonId(const std::wstring& serial) { return sim::CameraSpec::canon(serial).deviceId; }

// The problem of a device node as the configuration manager tells it; nullopt for no
// problem, -1 for a node that is not there.
std::optional<long long> nodeProblem(const std::wstring& instanceId) {
    // With no class given, DIGCF_ALLCLASSES makes the set cover devices of every class, and
    // DIGCF_PRESENT restricts it to those that are there now. A removed node is thus missing from
    // the set and leaves the result at -1.
    HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    std::optional<long long> result = -1;
    SP_DEVINFO_DATA data{};
    // The setup API requires the structure's size to be filled in before the call and refuses the
    // structure otherwise.
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
        wchar_t id[256]{};
        // The ids are compared exactly, including case, so callers have to write the node's id in
        // the upper case the platform gives it. A node whose id cannot be read is passed over.
        if (!SetupDiGetDeviceInstanceIdW(set, &data, id, 256, nullptr) || instanceId != id) continue;
        ULONG status = 0;
        ULONG problem = 0;
        CM_Get_DevNode_Status(&status, &problem, data.DevInst, 0);
        // The problem number counts only when the status has the flag. Without it the node exists
        // and is well, which is nullopt and must not be mixed up with the -1 of a missing node.
        result = (status & DN_HAS_PROBLEM) ? std::optional<long long>(problem) : std::nullopt;
    }
    SetupDiDestroyDeviceInfoList(set);
    return result;
}

// Asks a new device manager for the name each time, as an application would, so a rename shows at
// the next call. A failed lookup gives "(none)", which matches no name the tests expect and shows
// up clearly in the failure message.
std::wstring friendlyName(const std::wstring& deviceId) {
    wpd::ComPtr<IPortableDeviceManager> manager;
    EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceManager, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDeviceManager, manager.putVoid()),
              S_OK);
    wchar_t name[128]{};
    // Passed in as the buffer's size in characters, not bytes, including the terminating zero; the
    // call writes the name's length back into it.
    DWORD length = 128;
    if (FAILED(manager->GetDeviceFriendlyName(deviceId.c_str(), name, &length))) return L"(none)";
    return name;
}

// Creates an object and lets it go at once, keeping the HRESULT. Each call is one CoCreateInstance
// of this class, which lets the fault steps count occurrences exactly.
HRESULT createValues() {
    wpd::ComPtr<IPortableDeviceValues> values;
    return CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                            wpd::IID_IPortableDeviceValues, values.putVoid());
}

TEST_F(WorldFile, InstallsCamerasInOrderWithTheirSerialsPicturesNamesSettingsAndNodes) {
    // The three cameras differ on purpose: one with a name and a number of pictures, one with
    // settings of its own, and one with an empty card. The nodes cover a device that is no
    // camera's, the node of a listed camera named by its serial, and a node without a problem.
    auto driver = install(R"({
      "cameras": [
        {"maker": "canon", "serial": "CA01", "name": "Canon EOS R5", "pictures": 5},
        {"maker": "sony", "serial": "SY01", "capture_bytes": 90000000, "call_delay_ms": 7,
         "ptp_optimal_transfer_size": null, "stream_optimal_transfer_size": 65536, "omit_handshake_response_code": true},
        {"maker": "generic", "serial": "GN01", "pictures": 0}
      ],
      "nodes": [
        {"instance_id": "USB\\VID_04B0&PID_0443\\BROKEN", "problem": 28},
        {"serial": "CA01", "problem": 10},
        {"instance_id": "ACPI\\PNP0C0A\\1"}
      ]
    })");
    ASSERT_TRUE(driver);
    const std::vector<std::wstring> ids = sim::world().deviceIds();
    ASSERT_EQ(ids.size(), 3u);
    // The id is all lower case although the file says "CA01", while the device node below has the
    // same parts in upper case. The serial is the third part between the # signs.
    EXPECT_EQ(ids[0], L"\\\\?\\usb#vid_04a9&pid_32d2#ca01#{6ac27878-a6fa-4155-ba85-f98f491d4f33}");
    EXPECT_EQ(ids[1], L"\\\\?\\usb#vid_054c&pid_0c34#sy01#{6ac27878-a6fa-4155-ba85-f98f491d4f33}");
    EXPECT_EQ(ids[2], L"\\\\?\\usb#vid_04cb&pid_02e3#gn01#{6ac27878-a6fa-4155-ba85-f98f491d4f33}");
    EXPECT_EQ(friendlyName(ids[0]), L"Canon EOS R5");
    EXPECT_EQ(friendlyName(ids[1]), L"Sony ILCE-7M3");  // the maker's default model

    // Folders are objects without data, so skipping them leaves the pictures, and a card can be
    // checked by the number of sizes.
    auto pictures = [](const std::wstring& id) {
        std::vector<std::uint64_t> sizes;
        for (const sim::SimObject& o : sim::world().objects(id))
            if (o.data) sizes.push_back(o.data->size());
        return sizes;
    };
    EXPECT_EQ(pictures(ids[0]).size(), 5u);
    EXPECT_EQ(pictures(ids[1]).size(), 2u);  // "a couple", as in the default world
    // A card with no pictures has no folders either, so the object list is completely empty.
    EXPECT_TRUE(sim::world().objects(ids[2]).empty());

    const sim::DeviceSettings sony = sim::world().deviceSettings(ids[1]);
    EXPECT_EQ(sony.callDelay, 7ms);
    // A null in the file means that the device reports no optimal size. That differs from leaving
    // the member out, as the Canon does, which keeps the default checked below.
    EXPECT_FALSE(sony.ptpOptimalSize.has_value());
    EXPECT_EQ(sony.streamOptimalSize, 65536u);
    EXPECT_TRUE(sony.omitHandshakeResponseCode);
    EXPECT_EQ(sim::world().deviceSettings(ids[0]).ptpOptimalSize, sim::DeviceSettings{}.ptpOptimalSize);

    EXPECT_EQ(nodeProblem(L"USB\\VID_04B0&PID_0443\\BROKEN"), 28);
    EXPECT_EQ(nodeProblem(L"USB\\VID_04A9&PID_32D2\\CA01"), 10);  // the Canon's own node, upper case
    // The Sony is not in the nodes list, yet its node is found: a camera brings its own, and the
    // list merely adds to it or gives it a problem. nullopt here means present without a problem,
    // as a missing node would give -1.
    EXPECT_EQ(nodeProblem(L"USB\\VID_054C&PID_0C34\\SY01"), std::nullopt);
    EXPECT_EQ(nodeProblem(L"ACPI\\PNP0C0A\\1"), std::nullopt);

    // A picture added without a size has the size of the pictures the camera takes, and is
    // a valid JPEG image computed on demand.
    ASSERT_EQ(driver->apply(R"({"add_object":{"serial":"SY01","object_id":"oBIG"}})"), std::nullopt);
    const auto big = sim::world().findObject(ids[1], L"oBIG");
    ASSERT_TRUE(big);
    // The object takes the 90000000 bytes of the camera's capture_bytes, since the action gave no
    // size.
    EXPECT_EQ(big->data->size(), 90000000u);
    std::uint8_t head[2];
    std::uint8_t tail[2];
    big->data->read(0, head, 2);
    // Reads the last two bytes at offset 89999998. A JPEG starts with FF D8 and ends with FF D9,
    // so the two ends can be checked without producing the 90 MB between them.
    big->data->read(90000000 - 2, tail, 2);
    EXPECT_TRUE(head[0] == 0xFF && head[1] == 0xD8 && tail[0] == 0xFF && tail[1] == 0xD9);
}

// Every world file shipped as an example installs.
TEST_F(WorldFile, ExampleFilesInstall) {
    namespace fs = std::filesystem;
    // Counts the files, because a loop over an empty directory would pass without having tested
    // anything.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(BRINDLE_SOURCE_DIR) / "examples" / "worlds")) {
        std::string error;
        // The driver is dropped at once: whether the file installs is the whole question, and the
        // next file replaces the world again.
        EXPECT_TRUE(sim::WorldDriver::installFile(entry.path().string(), error)) << error;
        ++files;
    }
    EXPECT_GE(files, 2);
}

// Each text has a single mistake and the exact message it must give. After each refusal the list
// of cameras has to be what it was, so a file is taken as a whole or not at all.
TEST_F(WorldFile, ProblemsAreNamedWithTheirPlaceAndInstallNothing) {
    struct Case {
        const char* text;
        const char* message;
    };
    // A message names the file, then the path of the member, then the problem, as in
    // cameras[1].maker for the second camera. Broken JSON has no path and gives line and column
    // instead: in the third line of that text four spaces, the brace, "maker", the colon, a space,
    // "canon" and the comma fill columns 1 to 22, so the stray closing brace stands at 3:23.
    // Messages that list the known members or actions have to be extended here whenever one is
    // added.
    const Case cases[] = {
        {R"({"cameras":[{"maker":"canon","serial":"A"},{"maker":"leica","serial":"B"}]})",
         R"(w.json: cameras[1].maker: unknown maker "leica" (canon, sony, nikon or generic))"},
        {R"({"cameras":[{"maker":"canon","serial":"A","nmae":"x"}]})",
         "w.json: cameras[0].nmae: unknown member (known: maker, serial, name, pictures, capture_bytes, call_delay_ms, "
         "ptp_optimal_transfer_size, stream_optimal_transfer_size, omit_handshake_response_code, event_object_keys, "
         "idle_event_terminator, live_view_size, live_view_max_fps, focus_fails, focus_report, settings_by_step, "
         "vendor_extension_id, property_events, live_view_header, pc_remote_version or "
         "ignores_writes_without_priority)"},
        {R"({"cameras":[{"maker":"canon","serial":"A","focus_report":"loud"}]})",
         R"(w.json: cameras[0].focus_report: unknown focus report "loud" (records, focus_info or half_press))"},
        {R"({"camera":[]})", "w.json: camera: unknown member (known: cameras, nodes or timeline)"},
        {R"({"cameras":[{"serial":"A"}]})", R"(w.json: cameras[0]: missing member "maker")"},
        {R"({"cameras":[{"maker":"canon"}]})", R"(w.json: cameras[0]: missing member "serial")"},
        {R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"ca01"}]})",
         R"(w.json: cameras[1].serial: the serial "ca01" is taken by cameras[0])"},
        {R"({"cameras":[{"maker":"canon","serial":"CA#1"}]})",
         R"(w.json: cameras[0].serial: serial "CA#1" must be 1 to 32 letters, digits, '-', '_' or '.')"},
        {R"({"cameras":[{"maker":"canon","serial":"A","pictures":-1}]})",
         "w.json: cameras[0].pictures: -1 is not a whole number from 0 to 10000"},
        {R"({"cameras":[{"maker":"canon","serial":"A","capture_bytes":100}]})",
         "w.json: cameras[0].capture_bytes: 100 is not a whole number from 1024 to 281474976710656"},
        {R"({"cameras":[{"maker":"canon","serial":"A","name":7}]})",
         "w.json: cameras[0].name: expected a string, found number"},
        {R"({"cameras":[{"maker":"canon","serial":"A","serial":"B"}]})",
         "w.json: cameras[0].serial: member given twice"},
        {R"({"cameras":{}})", "w.json: cameras: expected an array, found object"},
        {"[]", "w.json: expected an object, found array"},
        {"{\n  \"cameras\": [\n    {\"maker\": \"canon\",}\n  ]\n}", "w.json:3:23: expected a string as object key"},
        {R"({"nodes":[{"serial":"CA01","problem":1}]})",
         R"(w.json: nodes[0].serial: no camera of the cameras list has the serial "CA01")"},
        {R"({"nodes":[{"problem":1}]})", R"(w.json: nodes[0]: name the node with either "instance_id" or "serial")"},
        {R"({"timeline":[{"unplug":"A"}]})", R"(w.json: timeline[0]: missing member "at_ms")"},
        {R"({"timeline":[{"at_ms":5}]})",
         "w.json: timeline[0]: no action (plug, unplug, rename, settings, node_problem, add_node, remove_node, event, "
         "fault, clear_faults, add_object, press_shutter, ptp_response or dial)"},
        {R"({"timeline":[{"at_ms":5,"unplugg":"A"}]})",
         "w.json: timeline[0].unplugg: unknown action (plug, unplug, rename, settings, node_problem, add_node, "
         "remove_node, event, fault, clear_faults, add_object, press_shutter, ptp_response or dial)"},
        {R"({"cameras":[{"maker":"canon","serial":"A"}],"timeline":[{"at_ms":5,"unplug":"A","rename":{"serial":"A","name":"x"}}]})",
         R"(w.json: timeline[0]: one action each, found "unplug" and "rename")"},
        {R"({"timeline":[{"at_ms":-5,"clear_faults":{}}]})",
         "w.json: timeline[0].at_ms: -5 is not a whole number from 0 to 4294967295"},
        {R"({"cameras":[{"maker":"canon","serial":"A"}],"timeline":[{"at_ms":5,"unplug":"B"}]})",
         R"(w.json: timeline[0].unplug: no camera of the cameras list or of a plug has the serial "B")"},
        {R"({"timeline":[{"at_ms":5,"fault":{"call":"IStream::Raed","occurrence":1,"hresult":"0x80004005"}}]})",
         R"(w.json: timeline[0].fault.call: unknown call "IStream::Raed" (an "Interface::Method" or function name of the platform, as docs/world.md lists them))"},
        {R"({"timeline":[{"at_ms":5,"fault":{"call":"IStream::Read","hresult":"0x80004005"}}]})",
         R"(w.json: timeline[0].fault: give either "occurrence" or "from_occurrence")"},
        {R"({"timeline":[{"at_ms":5,"fault":{"call":"IStream::Read","occurrence":1,"hresult":"E_FAIL"}}]})",
         R"(w.json: timeline[0].fault.hresult: "E_FAIL" is not an HRESULT such as "0x8007001F")"},
        {R"({"timeline":[{"at_ms":5,"fault":{"call":"IStream::Read","occurrence":0,"hresult":"0x80004005"}}]})",
         "w.json: timeline[0].fault.occurrence: 0 is not a whole number from 1 to 2147483647"},
        {R"({"timeline":[{"at_ms":5,"event":{"serial":"A","event_id":"object_gone"}}]})",
         R"(w.json: timeline[0].event.event_id: unknown event "object_gone" (object_added, object_removed, device_removed, mtp_vendor_extended_events, a GUID such as "{A726DA95-E207-4B02-8D44-BEF2E86CBFFC}" or null))"},
        {R"({"timeline":[{"at_ms":5,"settings":{"serial":"A"}}]})",
         "w.json: timeline[0].settings: names no setting (call_delay_ms, ptp_optimal_transfer_size, "
         "stream_optimal_transfer_size, omit_handshake_response_code, event_object_keys, idle_event_terminator, "
         "live_view_size, live_view_max_fps, focus_fails, focus_report, settings_by_step, vendor_extension_id, "
         "property_events, live_view_header, pc_remote_version or ignores_writes_without_priority)"},
        {R"({"cameras":[{"maker":"sony","serial":"A","pc_remote_version":250}]})",
         "w.json: cameras[0].pc_remote_version: PC remote version 250 must be 200 or 300"},
        {R"({"cameras":[{"maker":"sony","serial":"A","pc_remote_version":100}]})",
         "w.json: cameras[0].pc_remote_version: 100 is not a whole number from 200 to 300"},
        {R"({"cameras":[{"maker":"canon","serial":"A","live_view_max_fps":121}]})",
         "w.json: cameras[0].live_view_max_fps: 121 is not a whole number from 1 to 120"},
        {R"({"cameras":[{"maker":"canon","serial":"A","live_view_size":"8193x16"}]})",
         R"(w.json: cameras[0].live_view_size: live view size "8193x16" must be WIDTHxHEIGHT, each from 16 to 8192)"},
        {R"({"cameras":[{"maker":"canon","serial":"A","live_view_size":"640*480"}]})",
         R"(w.json: cameras[0].live_view_size: live view size "640*480" must be WIDTHxHEIGHT, each from 16 to 8192)"},
        {R"({"cameras":[{"maker":"nikon","serial":"A","event_object_keys":"handle"}]})",
         R"(w.json: cameras[0].event_object_keys: unknown keys "handle" (object_id, persistent_id or both))"},
        {R"({"cameras":[{"maker":"nikon","serial":"A","property_events":"interrupt"}]})",
         R"(w.json: cameras[0].property_events: unknown way "interrupt" (get_event, wpd or both))"},
        {R"({"cameras":[{"maker":"nikon","serial":"A","live_view_header":256}]})",
         "w.json: cameras[0].live_view_header: live view header 256 must be 64, 128, 384, 512 or 1024"},
        {R"({"cameras":[{"maker":"nikon","serial":"A","vendor_extension_id":4294967296}]})",
         "w.json: cameras[0].vendor_extension_id: 4294967296 is not a whole number from 0 to 4294967295"},
        {R"({"cameras":[{"maker":"canon","serial":"A"}],"timeline":[{"at_ms":5,"ptp_response":{"serial":"A","operation":"0x9116","code":"busy","occurrence":1}}]})",
         R"(w.json: timeline[0].ptp_response.code: "busy" is not a PTP code such as "0x2019")"},
        {R"({"cameras":[{"maker":"canon","serial":"A"}],"timeline":[{"at_ms":5,"ptp_response":{"serial":"A","operation":"0x19116","code":"0x2019","occurrence":1}}]})",
         R"(w.json: timeline[0].ptp_response.operation: "0x19116" is not a PTP code such as "0x2019")"},
        {R"({"cameras":[{"maker":"canon","serial":"A"}],"timeline":[{"at_ms":5,"ptp_response":{"serial":"A","operation":"0x9116","code":"0x2019"}}]})",
         R"(w.json: timeline[0].ptp_response: give either "occurrence" or "from_occurrence")"},
        {R"({"timeline":[{"at_ms":5,"dial":{"serial":"A","name":"zoom","value":"2"}}]})",
         R"(w.json: timeline[0].dial.name: unknown setting "zoom" (iso, aperture, shutter_speed, exposure_compensation or white_balance))"},
        {R"({"timeline":[{"at_ms":5,"dial":{"serial":"A","name":"iso"}}]})",
         R"(w.json: timeline[0].dial: missing member "value")"},
    };
    // The largest values are taken.
    std::string taken;
    // The table refuses 121 frames and a width of 8193; this text shows that 120 and 8192 are
    // still accepted, so the limits are pinned from both sides.
    EXPECT_TRUE(sim::WorldDriver::installText(
        R"({"cameras":[{"maker":"canon","serial":"A","live_view_size":"8192x8192","live_view_max_fps":120}]})",
        "w.json", taken))
        << taken;
    // The successful install above has replaced the world. The default one is put back so that the
    // list compared after each refusal is that of a world with known cameras.
    sim::world().installDefault();
    const std::vector<std::wstring> before = sim::world().deviceIds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new string for each case, so a message left over from the case before cannot satisfy
        // the comparison.
        std::string error;
        EXPECT_FALSE(sim::WorldDriver::installText(c.text, "w.json", error));
        EXPECT_EQ(error, c.message);
        // Compares the ids after each case and not once at the end, so a text that did change the
        // world is named by the trace.
        EXPECT_EQ(sim::world().deviceIds(), before);
    }
    std::string error;
    // Two different failures of reading: a path that does not exist cannot be opened, while a
    // directory can be opened but not read. Each message ends with the system's own words for the
    // error.
    EXPECT_FALSE(sim::WorldDriver::installFile("/nonexistent/world.json", error));
    EXPECT_EQ(error, "/nonexistent/world.json: cannot open it: No such file or directory");
    EXPECT_FALSE(sim::WorldDriver::installFile("/", error));
    EXPECT_EQ(error, "/: cannot read it: Is a directory");
}

// Every range of a world file, at its top: the largest value is taken, the next refused with
// the range in the message. `%` in the text stands for the value.
TEST_F(WorldFile, EveryRangeTakesItsMaximumAndRefusesTheNextValue) {
    // A timeline entry of the action, beside a camera of serial "A".
    auto entry = [](const std::string& action) {
        // Puts one action into a complete file that is otherwise valid, with a camera for it to
        // name, so that the value under test is the one thing that can be refused. The action is
        // given without its outer braces, as a member beside at_ms.
        return R"({"cameras":[{"maker":"canon","serial":"A"}],"timeline":[{"at_ms":5,)" + action + "}]}";
    };
    // The text, the largest value, the next one, and the message for the next one (after
    // "w.json: ").
    const std::string cases[][4] = {
        {R"({"cameras":[{"maker":"canon","serial":"A","pictures":%}]})", "10000", "10001",
         "cameras[0].pictures: 10001 is not a whole number from 0 to 10000"},
        {R"({"cameras":[{"maker":"canon","serial":"A","capture_bytes":%}]})", "281474976710656", "281474976710657",
         "cameras[0].capture_bytes: 281474976710657 is not a whole number from 1024 to 281474976710656"},
        {R"({"cameras":[{"maker":"canon","serial":"A","call_delay_ms":%}]})", "600000", "600001",
         "cameras[0].call_delay_ms: 600001 is not a whole number from 0 to 600000"},
        {R"({"cameras":[{"maker":"canon","serial":"A","ptp_optimal_transfer_size":%}]})", "4294967295", "4294967296",
         "cameras[0].ptp_optimal_transfer_size: 4294967296 is not a whole number from 0 to 4294967295"},
        {R"({"cameras":[{"maker":"canon","serial":"A","stream_optimal_transfer_size":%}]})", "4294967295", "4294967296",
         "cameras[0].stream_optimal_transfer_size: 4294967296 is not a whole number from 0 to 4294967295"},
        {R"({"cameras":[{"maker":"canon","serial":"%"}]})", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456",
         R"(cameras[0].serial: serial "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456" must be 1 to 32 letters, digits, '-', '_' or '.')"},
        {R"({"nodes":[{"instance_id":"X","problem":%}]})", "4294967295", "4294967296",
         "nodes[0].problem: 4294967296 is not a whole number from 0 to 4294967295"},
        {R"({"timeline":[{"at_ms":%,"clear_faults":{}}]})", "4294967295", "4294967296",
         "timeline[0].at_ms: 4294967296 is not a whole number from 0 to 4294967295"},
        {entry(R"("fault":{"call":"IStream::Read","occurrence":%,"hresult":1})"), "2147483647", "2147483648",
         "timeline[0].fault.occurrence: 2147483648 is not a whole number from 1 to 2147483647"},
        {entry(R"("fault":{"call":"IStream::Read","from_occurrence":%,"hresult":1})"), "2147483647", "2147483648",
         "timeline[0].fault.from_occurrence: 2147483648 is not a whole number from 1 to 2147483647"},
        {entry(R"("fault":{"call":"IStream::Read","occurrence":1,"hresult":%})"), "4294967295", "4294967296",
         R"(timeline[0].fault.hresult: 4294967296 is not an HRESULT such as "0x8007001F")"},
        {entry(R"("fault":{"call":"IStream::Read","occurrence":1,"hresult":"%"})"), "0xFFFFFFFF", "0x100000000",
         R"(timeline[0].fault.hresult: "0x100000000" is not an HRESULT such as "0x8007001F")"},
        {entry(R"("press_shutter":{"serial":"A","pictures":%})"), "100", "101",
         "timeline[0].press_shutter.pictures: 101 is not a whole number from 1 to 100"},
        {entry(R"("add_object":{"serial":"A","bytes":%})"), "281474976710656", "281474976710657",
         "timeline[0].add_object.bytes: 281474976710657 is not a whole number from 1024 to 281474976710656"},
        {entry(R"("node_problem":{"serial":"A","problem":%})"), "4294967295", "4294967296",
         "timeline[0].node_problem.problem: 4294967296 is not a whole number from 0 to 4294967295"},
        {entry(R"("add_node":{"instance_id":"X","problem":%})"), "4294967295", "4294967296",
         "timeline[0].add_node.problem: 4294967296 is not a whole number from 0 to 4294967295"},
        {entry(R"("settings":{"serial":"A","call_delay_ms":%})"), "600000", "600001",
         "timeline[0].settings.call_delay_ms: 600001 is not a whole number from 0 to 600000"},
        {entry(R"("ptp_response":{"serial":"A","operation":%,"code":1,"occurrence":1})"), "65535", "65536",
         "timeline[0].ptp_response.operation: 65536 is not a whole number from 0 to 65535"},
        {entry(R"("ptp_response":{"serial":"A","operation":1,"code":"%","occurrence":1})"), "0xFFFF", "0x10000",
         R"(timeline[0].ptp_response.code: "0x10000" is not a PTP code such as "0x2019")"},
        {entry(R"("ptp_response":{"serial":"A","operation":1,"code":1,"from_occurrence":%})"), "2147483647",
         "2147483648",
         "timeline[0].ptp_response.from_occurrence: 2147483648 is not a whole number from 1 to 2147483647"},
    };
    // Takes the text by value, so the table's entry stays unchanged and can be filled in twice. It
    // replaces the first % and no other; a text without one would throw, since the position found
    // would lie outside the string.
    auto with = [](std::string text, const std::string& value) { return text.replace(text.find('%'), 1, value); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        std::string error;
        // For pictures, the first text holds 10000 and must install, and the second holds 10001
        // and must be refused. Testing both neighbours catches a limit that is off by one in
        // either direction. For the serial the limit is a length: 26 letters and 6 digits make the
        // 32 that are allowed, and one more digit is too many.
        EXPECT_TRUE(sim::WorldDriver::installText(with(c[0], c[1]), "w.json", error)) << error;
        EXPECT_FALSE(sim::WorldDriver::installText(with(c[0], c[2]), "w.json", error));
        // The prefix is the same for the whole table, so the entries leave it out and it is added
        // here.
        EXPECT_EQ(error, std::string("w.json: ") + c[3]);
    }
    // The largest values take effect.
    auto driver = install(R"({"cameras":[{"maker":"canon","serial":"A","pictures":10000,"call_delay_ms":600000,
        "ptp_optimal_transfer_size":4294967295,"capture_bytes":281474976710656}]})");
    // Accepting a maximum is not enough, as it could be cut short on its way into the settings.
    // 4294967295 is the largest 32-bit value and has to arrive unchanged.
    const sim::DeviceSettings settings = sim::world().deviceSettings(canonId(L"A"));
    EXPECT_EQ(settings.callDelay, 600000ms);
    EXPECT_EQ(settings.ptpOptimalSize, 4294967295u);
    // The count is 10000 pictures and two folders. At 281474976710656 bytes apiece the pictures
    // could not be held in memory, so the install works because a picture's bytes are computed
    // when they are read.
    EXPECT_EQ(sim::world().objects(canonId(L"A")).size(), 10002u) << "two folders and the pictures";
}

// An unknown member is refused in every kind of entry, whatever else it holds.
TEST_F(WorldFile, AnUnknownMemberIsRefusedInEveryEntry) {
    // Ends with a comma so that another member can follow directly. The one case that puts the
    // cameras last cuts the comma off again, because JSON allows none before the closing brace.
    const std::string ca = R"("cameras":[{"maker":"canon","serial":"A"}],)";
    auto entry = [&](const std::string& action) { return "{" + ca + R"("timeline":[{"at_ms":5,)" + action + "}]}"; };
    // Each entry has the members its kind requires and one extra, "x". The error must point at
    // that member, which shows that it was not skipped and that no other complaint came first.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"cameras":[{"maker":"canon","serial":"A","x":1}]})", "cameras[0].x"},
        {R"({"nodes":[{"instance_id":"X","problem":1,"x":1}]})", "nodes[0].x"},
        {R"({"nodes":[{"serial":"A","x":1}],)" + ca.substr(0, ca.size() - 1) + "}", "nodes[0].x"},
        {entry(R"("plug":{"maker":"nikon","serial":"B","x":1})"), "timeline[0].plug.x"},
        {entry(R"("rename":{"serial":"A","name":"n","x":1})"), "timeline[0].rename.x"},
        {entry(R"("settings":{"serial":"A","call_delay_ms":1,"x":1})"), "timeline[0].settings.x"},
        {entry(R"("node_problem":{"serial":"A","problem":1,"x":1})"), "timeline[0].node_problem.x"},
        {entry(R"("add_node":{"instance_id":"X","x":1})"), "timeline[0].add_node.x"},
        {entry(R"("remove_node":{"serial":"A","x":1})"), "timeline[0].remove_node.x"},
        {entry(R"("event":{"serial":"A","event_id":null,"x":1})"), "timeline[0].event.x"},
        {entry(R"("fault":{"call":"IStream::Read","occurrence":1,"hresult":1,"x":1})"), "timeline[0].fault.x"},
        {entry(R"("clear_faults":{"x":1})"), "timeline[0].clear_faults.x"},
        {entry(R"("add_object":{"serial":"A","x":1})"), "timeline[0].add_object.x"},
        {entry(R"("press_shutter":{"serial":"A","x":1})"), "timeline[0].press_shutter.x"},
        {entry(R"("ptp_response":{"serial":"A","operation":1,"code":1,"occurrence":1,"x":1})"),
         "timeline[0].ptp_response.x"},
    };
    for (const auto& [text, where] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(sim::WorldDriver::installText(text, "w.json", error));
        // rfind with position 0 looks for the text at the very start, so this tests the beginning
        // of the message. The rest lists the known members, which differ from one kind of entry to
        // the next.
        EXPECT_EQ(error.rfind("w.json: " + where + ": unknown member", 0), 0u) << error;
    }
}

// Every action applied as a line, and lines that cannot be applied, which change nothing.
TEST_F(WorldFile, ActionLinesApplyOrSayWhyNot) {
    auto driver = install(R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"nikon","serial":"NK01"}]})");
    ASSERT_TRUE(driver);
    const std::wstring ca01 = canonId(L"CA01");
    // The ids are worked out from maker and serial, so they stay valid as names for the cameras
    // after one of them is unplugged.
    const std::wstring nk01 = sim::CameraSpec::nikon(L"NK01").deviceId;
    // Asks the world again on each call, so it shows the cameras as they are at that moment.
    auto ids = [] { return sim::world().deviceIds(); };

    struct Step {
        const char* line;
        // nullopt says that the line must apply; otherwise this is the whole message expected from
        // apply(). Such messages begin with the action's name and have no file name in front.
        std::optional<std::string> error;
        std::function<void()> check;
    };
    // The steps run in order in one world and depend on those before them. The node X1 is added,
    // refused a second time, removed, and then no longer found; CA01 is unplugged before the lines
    // that must fail for that reason, and comes back later. A new step belongs where the state it
    // needs exists. A step with an empty check that must succeed tests that the line is accepted
    // and nothing more.
    const Step steps[] = {
        {R"({"rename":{"serial":"CA01","name":"Studio left"}})", std::nullopt,
         [&] { EXPECT_EQ(friendlyName(ca01), L"Studio left"); }},
        {R"({"settings":{"serial":"ca01","call_delay_ms":3}})", std::nullopt,
         [&] {
             EXPECT_EQ(sim::world().deviceSettings(ca01).callDelay, 3ms);
             // A settings action changes the members it names and leaves the others: after the
             // delay was set, the stream size still has its default. The lower-case serial in the
             // line shows that case does not matter.
             EXPECT_EQ(sim::world().deviceSettings(ca01).streamOptimalSize, sim::DeviceSettings{}.streamOptimalSize);
         }},
        {R"({"node_problem":{"serial":"CA01","problem":43}})", std::nullopt,
         [&] { EXPECT_EQ(nodeProblem(L"USB\\VID_04A9&PID_32D2\\CA01"), 43); }},
        {R"({"node_problem":{"serial":"CA01","problem":null}})", std::nullopt,
         [&] { EXPECT_EQ(nodeProblem(L"USB\\VID_04A9&PID_32D2\\CA01"), std::nullopt); }},
        {R"({"add_node":{"instance_id":"USB\\VID_054C&PID_0C34\\X1","problem":28}})", std::nullopt,
         [&] { EXPECT_EQ(nodeProblem(L"USB\\VID_054C&PID_0C34\\X1"), 28); }},
        {R"({"add_node":{"instance_id":"USB\\VID_054C&PID_0C34\\X1"}})",
         R"(add_node: the device node "USB\\VID_054C&PID_0C34\\X1" exists already)", [] {}},
        {R"({"remove_node":{"instance_id":"USB\\VID_054C&PID_0C34\\X1"}})", std::nullopt,
         [&] { EXPECT_EQ(nodeProblem(L"USB\\VID_054C&PID_0C34\\X1"), -1); }},
        {R"({"node_problem":{"instance_id":"USB\\VID_054C&PID_0C34\\X1","problem":1}})",
         R"(node_problem: there is no device node "USB\\VID_054C&PID_0C34\\X1")", [] {}},
        {R"({"add_object":{"serial":"NK01","name":"DSC_9000.JPG","bytes":5000,"object_id":"oNEW"}})", std::nullopt,
         [&] {
             // The object is found by the id the line gave it, and with the name and size given
             // there. The next step relies on it, because adding the same id again must be
             // refused.
             const auto object = sim::world().findObject(nk01, L"oNEW");
             ASSERT_TRUE(object);
             EXPECT_EQ(object->name, L"DSC_9000.JPG");
             EXPECT_EQ(object->data->size(), 5000u);
         }},
        {R"({"add_object":{"serial":"NK01","object_id":"oNEW"}})",
         R"(add_object: the camera with serial "NK01" has an object "oNEW" already)", [] {}},
        {R"({"fault":{"call":"CoCreateInstance:PortableDeviceValues","occurrence":2,"hresult":"0x8007000E"}})",
         std::nullopt,
         [] {
             // With "occurrence": 2 the fault strikes once: the first call works, the second
             // returns 0x8007000E, and the third works again.
             EXPECT_EQ(createValues(), S_OK);
             EXPECT_EQ(createValues(), static_cast<HRESULT>(0x8007000E));
             EXPECT_EQ(createValues(), S_OK);
         }},
        {R"({"fault":{"call":"CoCreateInstance","from_occurrence":1,"hresult":-2147467259}})", std::nullopt,
         [] {
             // "from_occurrence" keeps failing from that call on, so both calls fail, until
             // clear_faults in the next step lets one through. Here the HRESULT is given as a
             // signed number: -2147467259 is 0x80004005, or E_FAIL. The fault names
             // CoCreateInstance without a class, so it also covers the creation of this one.
             EXPECT_EQ(createValues(), E_FAIL);
             EXPECT_EQ(createValues(), E_FAIL);
         }},
        {R"({"clear_faults":{}})", std::nullopt, [] { EXPECT_EQ(createValues(), S_OK); }},
        {R"({"settings":{"serial":"NK01","focus_fails":true}})", std::nullopt,
         [&] { EXPECT_TRUE(sim::world().deviceSettings(nk01).focusFails); }},
        {R"({"settings":{"serial":"NK01","settings_by_step":true}})", std::nullopt,
         [&] { EXPECT_TRUE(sim::world().deviceSettings(nk01).settingsByStep); }},
        {R"({"settings":{"serial":"NK01","vendor_extension_id":10,"property_events":"both","live_view_header":384}})",
         std::nullopt,
         [&] {
             const sim::DeviceSettings settings = sim::world().deviceSettings(nk01);
             EXPECT_EQ(settings.vendorExtensionId, 10u);
             EXPECT_EQ(settings.propertyEvents, sim::DeviceSettings::PropertyEvents::Both);
             EXPECT_EQ(settings.liveViewHeader, 384);
         }},
        {R"({"settings":{"serial":"NK01","vendor_extension_id":null}})", std::nullopt,
         [&] { EXPECT_EQ(sim::world().deviceSettings(nk01).vendorExtensionId, std::nullopt); }},
        {R"({"settings":{"serial":"NK01","pc_remote_version":200,"ignores_writes_without_priority":false}})",
         std::nullopt,
         [&] {
             // These are settings of a Sony body, and the Nikon takes them all the same: settings
             // are stored for any camera, whatever its maker.
             EXPECT_EQ(sim::world().deviceSettings(nk01).pcRemoteVersion, 200);
             EXPECT_FALSE(sim::world().deviceSettings(nk01).ignoresWritesWithoutPriority);
         }},
        {R"({"settings":{"serial":"CA01","focus_report":"half_press"}})", std::nullopt,
         [&] {
             EXPECT_EQ(sim::world().deviceSettings(ca01).canonFocusReport,
                       sim::DeviceSettings::CanonFocusReport::HalfPress);
         }},
        {R"({"dial":{"serial":"NK01","name":"iso","value":"1600"}})", std::nullopt, [] {}},
        {R"({"dial":{"serial":"CA01","name":"white_balance","value":"kelvin"}})", std::nullopt, [] {}},
        {R"({"dial":{"serial":"NK01","name":"iso","value":"123"}})",
         R"(dial: the camera with serial "NK01" offers no iso "123")", [] {}},
        {R"({"unplug":"ca01"})", std::nullopt, [&] { EXPECT_EQ(ids(), std::vector<std::wstring>{nk01}); }},
        {R"({"unplug":"CA01"})", R"(unplug: the camera with serial "CA01" is not plugged in)", [] {}},
        {R"({"rename":{"serial":"CA01","name":"x"}})", R"(rename: the camera with serial "CA01" is not plugged in)",
         [] {}},
        {R"({"unplug":"XX09"})", R"(unplug: no camera has the serial "XX09")", [] {}},
        {R"({"plug":{"maker":"sony","serial":"NK01"}})", R"(plug: a camera with serial "NK01" is plugged in already)",
         [] {}},
        // Plugged again, a camera is a new one: its own maker, name and card.
        {R"({"plug":{"maker":"generic","serial":"CA01","name":"Back again","pictures":1}})", std::nullopt,
         [&] {
             // The new camera has the old serial but another maker, so its id differs from the
             // Canon's. It stands after the Nikon, since plugging in adds to the end of the list,
             // and does not take back the first place it had before.
             const std::wstring again = sim::CameraSpec::generic(L"CA01").deviceId;
             EXPECT_EQ(ids(), (std::vector<std::wstring>{nk01, again}));
             EXPECT_EQ(friendlyName(again), L"Back again");
         }},
        {R"({"event":{"serial":"NK01","event_id":"object_added","object_id":"oNEW"}})", std::nullopt, [] {}},
        {R"({"event":{"serial":"NK01","event_id":"{A726DA95-E207-4B02-8D44-BEF2E86CBFFC}"}})", std::nullopt, [] {}},
        {R"({"event":{"serial":"NK01","event_id":"object_added","persistent_id":"{00000009-0001-0001-0000-000000000000}"}})",
         std::nullopt, [] {}},
        {R"({"settings":{"serial":"NK01","event_object_keys":"persistent_id","idle_event_terminator":true}})",
         std::nullopt,
         [&] {
             // One line can set several members, and both must arrive. The names used in world
             // files stand for enum values, so "persistent_id" is compared with its enumerator.
             const sim::DeviceSettings settings = sim::world().deviceSettings(nk01);
             EXPECT_EQ(settings.eventObjectKeys, sim::DeviceSettings::EventObjectKeys::PersistentId);
             EXPECT_TRUE(settings.idleEventTerminator);
         }},
        {R"({"ptp_response":{"serial":"NK01","operation":"0x100E","code":"0x2019","occurrence":2}})", std::nullopt,
         [&] {
             // The code replaces the answer of the second capture alone. The captures before and
             // after it return 0x2001, which shows that the response is used once and that the
             // camera keeps working afterwards.
             auto device = testing_support::openDevice(nk01);
             EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response, 0x2001u);
             EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response, 0x2019u);
             EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response, 0x2001u);
         }},
        // Lines that are no valid action.
        {"not json", "not JSON: column 1: invalid literal", [] {}},
        {R"({"at_ms":5,"unplug":"NK01"})",
         "at_ms: a control line applies when it arrives; timed actions belong in a world file's timeline", [] {}},
        {R"({"unplug":"NK01","unplug":"NK01"})", "unplug: member given twice", [] {}},
        {R"(["unplug"])", "expected an object, found array", [] {}},
        {R"({"rename":{"serial":"NK01","name":"x","colour":"red"}})",
         "rename.colour: unknown member (known: serial or name)", [] {}},
        {R"({"clear_faults":{"now":true}})", "clear_faults.now: unknown member (this object takes none)", [] {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        // Taken before the line is applied, so that a refused line can be shown to have changed
        // nothing. After a successful one it is not used, because plug and unplug are meant to
        // change the list.
        const std::vector<std::wstring> before = ids();
        EXPECT_EQ(driver->apply(step.line), step.error);
        if (step.error) {
            EXPECT_EQ(ids(), before);
        }
        // Runs after refused lines too, whose check is empty. It has to be called within this
        // step, since the steps that follow change the state it looks at.
        step.check();
    }
}

// Events reach the sinks subscribed to the camera's sessions, as WPD delivers them.
TEST_F(WorldFile, EventActionsReachSubscribers) {
    // The events come from action lines and not from anything the camera did, so this checks the
    // way from the driver through the device's subscription to the sink.
    auto driver = install(R"({"cameras":[{"maker":"nikon","serial":"NK01"}]})");
    ASSERT_TRUE(driver);
    const std::wstring id = sim::world().deviceIds().front();
    auto device = testing_support::openDevice(id);
    auto sink = simtest::RecordingSink::make();
    // Advise allocates the cookie and the caller owns it. It is held as a plain pointer here and
    // must be released with CoTaskMemFree, but not before Unadvise has used it to name the
    // subscription.
    wchar_t* cookie = nullptr;
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, &cookie), S_OK);
    EXPECT_EQ(driver->apply(R"({"event":{"serial":"NK01","event_id":"object_removed","object_id":"o7"}})"),
              std::nullopt);
    EXPECT_EQ(driver->apply(R"({"event":{"serial":"NK01","event_id":null}})"), std::nullopt);
    // Both lines apply at once, but the events may reach the sink later, so the test waits for
    // them. The count of two includes the event without an id, which must be delivered as well.
    // ASSERT protects the indexing below.
    ASSERT_TRUE(sink->waitFor(2));
    // A copy made under the sink's control, so it can be read while other events might still
    // arrive. The removed object comes first, in the order in which the lines were applied.
    const auto events = sink->events();
    EXPECT_TRUE(IsEqualGUID(events[0].eventId, wpd::WPD_EVENT_OBJECT_REMOVED));
    EXPECT_EQ(events[0].objectId, L"o7");
    EXPECT_EQ(device->Unadvise(cookie), S_OK);
    CoTaskMemFree(cookie);
    device->Close();
}

// The timeline plays each action at its time from startTimeline(), in time order (ties in
// the file's order); what cannot be applied when due is reported; stopTimeline() drops what
// is not due yet.
TEST_F(WorldFile, TimelinePlaysInTimeOrderAndStops) {
    // Declared before the driver and therefore destroyed after it. The report callback uses the
    // mutex and the list, and a timeline still running must not find them gone.
    std::mutex mutex;
    std::vector<std::string> reports;
    // The entries are out of order on purpose. By time they run as the rename at 0, the settings
    // at 0, the unplug at 100 and the rename at 150, which fails because its camera is gone by
    // then; the unplug at 60000 is never reached.
    auto driver = install(R"({
      "cameras": [{"maker": "canon", "serial": "CA01"}, {"maker": "sony", "serial": "SY01"}],
      "timeline": [
        {"at_ms": 60000, "unplug": "SY01"},
        {"at_ms": 150, "rename": {"serial": "CA01", "name": "too late"}},
        {"at_ms": 100, "unplug": "CA01"},
        {"at_ms": 0, "rename": {"serial": "CA01", "name": "first"}},
        {"at_ms": 0, "settings": {"serial": "CA01", "call_delay_ms": 1}}
      ]
    })",
                          [&](const std::string& message) {
                              // Reports can arrive while the test looks at the list, so both sides
                              // take the same lock.
                              std::lock_guard lock(mutex);
                              reports.push_back(message);
                          });
    ASSERT_TRUE(driver);
    const std::wstring ca01 = canonId(L"CA01");
    // Measured from before the start of the timeline, so the time that has passed for the test is
    // never shorter than the timeline's own, and the lower bound of 100 ms below cannot fail by
    // chance.
    const auto start = std::chrono::steady_clock::now();
    driver->startTimeline();
    // Looks every 10 ms, up to 500 times, so it gives up after about five seconds. It asks once
    // more at the end and returns that answer. Waiting on a condition keeps the test quick and
    // lets it pass on a slow machine.
    auto waitFor = [](const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
        return done();
    };
    // One camera left means that the unplug at 100 ms has been played. The check after it makes
    // sure that it was not played too early.
    EXPECT_TRUE(waitFor([&] { return sim::world().deviceIds().size() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    // The failing rename is due after the unplug, so its report is waited for separately. Without
    // this the timeline could be stopped before 150 ms and the report would never come.
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return !reports.empty();
    }));
    // The last entry is due after a minute. Stopping must drop it without waiting, which the limit
    // of ten seconds shows, and the Sony it would have unplugged must still be there.
    driver->stopTimeline();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(sim::world().deviceIds(), std::vector<std::wstring>{sim::CameraSpec::sony(L"SY01").deviceId});
    std::lock_guard lock(mutex);
    // One report is expected in total, so the four other entries must not have complained. The
    // index in it is the entry's place in the file: timeline[1], although it was the fourth to
    // run.
    EXPECT_EQ(
        reports,
        std::vector<std::string>{
            R"(world timeline: timeline[1] (rename at 150 ms) not applied: the camera with serial "CA01" is not plugged in)"});
}

// The fault action's list of call names is the platform's: every name a call site of the
// platform counts under is on it, and it names no call that does not exist.
TEST(WorldFileCalls, NamesAreThoseThePlatformCounts) {
    namespace fs = std::filesystem;
    // Finds quoted names of the form "IStream::Read" anywhere in the sources. The raw strings need
    // a delimiter of their own, because the pattern contains a closing parenthesis followed by a
    // quote, which would end a plain raw string.
    const std::regex method(R"re("(I[A-Za-z]+::[A-Za-z0-9]+)")re");
    // Plain function names have no such telling form, so they are recognised by the call they are
    // passed to, checkFault or SIM_FAULT. A call site that names its function in another way would
    // not be found here.
    const std::regex function(R"re((?:checkFault|SIM_FAULT)\("([A-Za-z0-9_]+)")re");
    std::set<std::string> used;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(BRINDLE_SOURCE_DIR) / "sim" / "src")) {
        // Files that lie directly in a directory named "driver" are passed over. The list of names
        // is declared there, and if it were searched too, each name on it would count as used.
        if (!entry.is_regular_file() || entry.path().parent_path().filename() == "driver") continue;
        std::ifstream in(entry.path());
        // The first iterator stands in parentheses of its own so that the compiler does not read
        // the line as the declaration of a function.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::regex& pattern : {method, function}) {
            // Steps through the matches of one pattern; the default-constructed iterator marks the
            // end. The first group is the name without its quotes, and the set keeps a name once
            // however many call sites use it.
            for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
                used.insert((*it)[1]);
        }
    }
    // The two loops compare the sets in both directions: a call site whose name is missing from
    // the list fails in the first, and a listed name without a call site in the second. Adding or
    // renaming a counted call therefore means changing the list as well.
    for (const std::string& name : used)
        EXPECT_TRUE(sim::detail::isKnownCall(name)) << name << " is missing from the list";
    for (std::string_view name : sim::detail::knownCalls())
        EXPECT_TRUE(used.contains(std::string(name))) << name << " is no call of the platform";
    // Some calls can be narrowed with a suffix after a colon: CoCreateInstance by class and
    // SendCommand by command number. The suffix is checked too, so "x" is refused as a command,
    // and a call such as IStream::Read, which has no such variants, takes none.
    EXPECT_TRUE(sim::detail::isKnownCall("CoCreateInstance:PortableDeviceValues"));
    EXPECT_TRUE(sim::detail::isKnownCall("IPortableDevice::SendCommand:13"));
    EXPECT_FALSE(sim::detail::isKnownCall("IPortableDevice::SendCommand:x"));
    EXPECT_FALSE(sim::detail::isKnownCall("IStream::Read:1"));
}

}  // namespace
