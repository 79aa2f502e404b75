// The world actions and the camera entries of world files.
#include "driver/actions.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "driver/call_names.h"
#include "world/world_state.h"
#include "wpd/keys.h"

namespace sim::detail {

// ---------------------------------------------------------------------------------------
// Cameras by serial.

std::string serialKey(std::string_view serial) {
    // The result keys cameras_, so lookups ignore letter case: "AB12" and "ab12" name the same
    // camera. The spelling the user gave is kept in Known::serial, which the error messages quote.
    std::string key(serial);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 0x7F can be.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

namespace {

// Asks the world each time instead of keeping a flag in Stage. Unplugging does not erase the entry
// in cameras_, so an entry there only means that the serial was seen, not that the camera is
// connected.
bool isPluggedNow(const CameraSpec& spec) {
    const std::vector<std::wstring> ids = world().deviceIds();
    return std::find(ids.begin(), ids.end(), spec.deviceId) != ids.end();
}

}  // namespace

// Refuses a serial whose camera is still connected, but accepts one that was unplugged: its old
// entry is then overwritten with the new spec. The entry is written last, so if the world throws
// while plugging, cameras_ keeps what it had.
void Stage::plug(const std::string& serial, const CameraSpec& spec, const std::optional<DeviceSettings>& settings) {
    const auto it = cameras_.find(serialKey(serial));
    if (it != cameras_.end() && isPluggedNow(it->second.spec)) {
        throw SpecError("a camera with serial " + quoted(it->second.serial) + " is plugged in already");
    }
    world().plug(spec);
    // This must follow world().plug, since the settings are addressed by the id of a device in the
    // world. With no settings given the call is skipped and the device keeps those it was plugged
    // with.
    if (settings) world().setDeviceSettings(spec.deviceId, *settings);
    cameras_[serialKey(serial)] = Known{serial, spec};
}

// Records the camera without plugging it or checking for an earlier entry, which it overwrites.
// Actions can then find it by serial, provided the world itself lists its device id.
void Stage::know(const std::string& serial, const CameraSpec& spec) {
    cameras_[serialKey(serial)] = Known{serial, spec};
}

// Actions that name a camera by serial come through here when they run, so a serial never seen and
// a camera that is currently unplugged give different errors. The reference points into cameras_,
// and a later plug or know with the same serial overwrites what it refers to.
const Stage::Known& Stage::plugged(const std::string& serial) const {
    const auto it = cameras_.find(serialKey(serial));
    if (it == cameras_.end()) throw SpecError("no camera has the serial " + quoted(serial));
    if (!isPluggedNow(it->second.spec)) {
        throw SpecError("the camera with serial " + quoted(it->second.serial) + " is not plugged in");
    }
    return it->second;
}

// ---------------------------------------------------------------------------------------
// Camera entries.

namespace {

// Ties a maker's name in a world file to the function that builds its default CameraSpec from a
// serial.
struct Maker {
    std::string_view name;
    CameraSpec (*make)(const std::wstring& serial);
};

// The names are repeated by hand in the error message of parseCamera, so a new maker has to be
// added in both places.
constexpr Maker kMakers[] = {
    {"canon", &CameraSpec::canon},
    {"sony", &CameraSpec::sony},
    {"nikon", &CameraSpec::nikon},
    {"generic", &CameraSpec::generic},
};

constexpr std::size_t kMaxSerial = 32;
constexpr std::uint64_t kMaxPictures = 10'000;
// 2 to the power of 48 bytes, 256 TiB. The limit applies to capture_bytes and to the bytes of
// add_object, both read through pictureBytes.
constexpr std::uint64_t kMaxPictureBytes = 1ull << 48;
// Ten minutes per call.
constexpr std::uint64_t kMaxCallDelayMs = 600'000;
constexpr int kMinLiveViewSide = 16;
constexpr int kMaxLiveViewSide = 8192;
constexpr std::uint64_t kMaxLiveViewFps = 120;
constexpr std::uint64_t kMaxU32 = 0xFFFFFFFFull;
// The PC remote versions a Sony may answer with.
constexpr std::uint64_t kOlderPcRemote = 200;
constexpr std::uint64_t kNewerPcRemote = 300;

// Letters, digits, '-', '_' and '.': what goes into a device id and an instance id as it is.
std::string readSerial(const Checked& value) {
    std::string serial = value.string();
    // std::all_of is true for an empty string, which is why emptiness is tested separately below.
    // The unsigned char parameter keeps std::isalnum defined for bytes above 0x7F.
    const bool plain = std::all_of(serial.begin(), serial.end(),
                                   [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.'; });
    if (serial.empty() || serial.size() > kMaxSerial || !plain) {
        value.fail("serial " + quoted(serial) + " must be 1 to " + std::to_string(kMaxSerial) +
                   " letters, digits, '-', '_' or '.'");
    }
    return serial;
}

// For actions that refer to a camera through a "serial" member. The serial goes into
// notes.serialUses with the path where it was written, while parsePlug records its serial in
// notes.plugs, so uses and introductions stay apart. Where the serial is the whole value, as in
// unplug, the caller makes the same note itself.
std::string serialMember(const Checked& object, ParseNotes& notes) {
    const Checked member = object.required("serial");
    std::string serial = readSerial(member);
    notes.serialUses.emplace_back(serial, member.path());
    return serial;
}

// Passed to expectObject by both parseCamera and parseSettings, and listed in the latter's error
// message. It has to stay in step with the branches of readSettings: a name found only here would
// have no branch to apply it.
constexpr std::string_view kSettingsMembers[] = {"call_delay_ms",
                                                 "ptp_optimal_transfer_size",
                                                 "stream_optimal_transfer_size",
                                                 "omit_handshake_response_code",
                                                 "event_object_keys",
                                                 "idle_event_terminator",
                                                 "live_view_size",
                                                 "live_view_max_fps",
                                                 "focus_fails",
                                                 "focus_report",
                                                 "settings_by_step",
                                                 "vendor_extension_id",
                                                 "property_events",
                                                 "live_view_header",
                                                 "pc_remote_version",
                                                 "ignores_writes_without_priority"};

struct NamedKeys {
    std::string_view name;
    DeviceSettings::EventObjectKeys keys;
};

constexpr NamedKeys kEventObjectKeys[] = {
    {"object_id", DeviceSettings::EventObjectKeys::ObjectId},
    {"persistent_id", DeviceSettings::EventObjectKeys::PersistentId},
    {"both", DeviceSettings::EventObjectKeys::Both},
};

// Returns from inside the loop on a match. Otherwise it ends in fail, which the code relies on not
// to return, as the other name readers below do. The alternatives in the message are written out
// by hand and must follow the table.
DeviceSettings::EventObjectKeys readEventObjectKeys(const Checked& value) {
    const std::string name = value.string();
    for (const NamedKeys& k : kEventObjectKeys) {
        if (k.name == name) return k.keys;
    }
    value.fail("unknown keys " + quoted(name) + " (" + alternatives({"object_id", "persistent_id", "both"}) + ")");
}

struct NamedPropertyEvents {
    std::string_view name;
    DeviceSettings::PropertyEvents events;
};

constexpr NamedPropertyEvents kPropertyEvents[] = {
    {"get_event", DeviceSettings::PropertyEvents::GetEvent},
    {"wpd", DeviceSettings::PropertyEvents::Wpd},
    {"both", DeviceSettings::PropertyEvents::Both},
};

DeviceSettings::PropertyEvents readPropertyEvents(const Checked& value) {
    const std::string name = value.string();
    for (const NamedPropertyEvents& e : kPropertyEvents) {
        if (e.name == name) return e.events;
    }
    value.fail("unknown way " + quoted(name) + " (" + alternatives({"get_event", "wpd", "both"}) + ")");
}

// The header sizes of a Nikon's live view frames: a DSLR's three generations, a Z body's two.
constexpr int kLiveViewHeaders[] = {64, 128, 384, 512, 1024};

int readLiveViewHeader(const Checked& value) {
    // The range only bounds the number; the list decides. 256, for instance, passes this line,
    // matches no entry and is then refused by the message below.
    const std::uint64_t bytes = value.integer(0, 0xFFFF);
    for (int header : kLiveViewHeaders) {
        if (static_cast<std::uint64_t>(header) == bytes) return header;
    }
    value.fail("live view header " + std::to_string(bytes) + " must be 64, 128, 384, 512 or 1024");
}

struct NamedFocusReport {
    std::string_view name;
    DeviceSettings::CanonFocusReport report;
};

constexpr NamedFocusReport kFocusReports[] = {
    {"records", DeviceSettings::CanonFocusReport::Records},
    {"focus_info", DeviceSettings::CanonFocusReport::FocusInfo},
    {"half_press", DeviceSettings::CanonFocusReport::HalfPress},
};

DeviceSettings::CanonFocusReport readFocusReport(const Checked& value) {
    const std::string name = value.string();
    for (const NamedFocusReport& r : kFocusReports) {
        if (r.name == name) return r.report;
    }
    value.fail("unknown focus report " + quoted(name) + " (" + alternatives({"records", "focus_info", "half_press"}) +
               ")");
}

// "WxH", each from 16 to 8192.
void readLiveViewSize(const Checked& value, DeviceSettings& settings) {
    const std::string text = value.string();
    const std::size_t x = text.find('x');
    // Gives 0 for anything that is not one to four decimal digits. As 0 is below the smallest
    // side, the single range check below also catches malformed text, and the four-digit limit
    // means std::stoi cannot overflow.
    auto number = [](const std::string& digits) -> int {
        if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return std::stoi(digits);
    };
    // For "640x480" the 'x' is at index 3, giving 640 and 480. For "640x480x2" the second part is
    // "480x2", which is not all digits, so the height becomes 0 and the size is refused. Text
    // without an 'x' gives 0 for both.
    const int width = x == std::string::npos ? 0 : number(text.substr(0, x));
    const int height = x == std::string::npos ? 0 : number(text.substr(x + 1));
    if (width < kMinLiveViewSide || height < kMinLiveViewSide || width > kMaxLiveViewSide ||
        height > kMaxLiveViewSide) {
        value.fail("live view size " + quoted(text) + " must be WIDTHxHEIGHT, each from " +
                   std::to_string(kMinLiveViewSide) + " to " + std::to_string(kMaxLiveViewSide));
    }
    // Both sides are stored only after both have passed, so a bad size never leaves one new and
    // one old value.
    settings.liveViewWidth = width;
    settings.liveViewHeight = height;
}

// The settings members present in `object`, applied over `settings`; false when none is.
bool readSettings(const Checked& object, DeviceSettings& settings) {
    // Tells the caller whether the object named at least one setting: parseCamera then leaves the
    // entry without settings, and parseSettings reports an error. A bad member throws midway with
    // earlier ones already applied, so callers pass a local DeviceSettings and hand it on only
    // after success.
    bool any = false;
    if (auto m = object.member("call_delay_ms")) {
        settings.callDelay = std::chrono::milliseconds(m->integer(0, kMaxCallDelayMs));
        any = true;
    }
    if (auto m = object.member("ptp_optimal_transfer_size")) {
        // An explicit null and a missing member differ: null stores an empty optional, while a
        // missing member leaves the current value untouched. vendor_extension_id works the same
        // way.
        settings.ptpOptimalSize =
            m->isNull() ? std::nullopt
                        : std::optional<std::uint32_t>(static_cast<std::uint32_t>(m->integer(0, kMaxU32)));
        any = true;
    }
    if (auto m = object.member("stream_optimal_transfer_size")) {
        settings.streamOptimalSize = static_cast<std::uint32_t>(m->integer(0, kMaxU32));
        any = true;
    }
    if (auto m = object.member("omit_handshake_response_code")) {
        settings.omitHandshakeResponseCode = m->boolean();
        any = true;
    }
    if (auto m = object.member("event_object_keys")) {
        settings.eventObjectKeys = readEventObjectKeys(*m);
        any = true;
    }
    if (auto m = object.member("idle_event_terminator")) {
        settings.idleEventTerminator = m->boolean();
        any = true;
    }
    if (auto m = object.member("live_view_size")) {
        readLiveViewSize(*m, settings);
        any = true;
    }
    if (auto m = object.member("live_view_max_fps")) {
        settings.liveViewMaxFps = static_cast<int>(m->integer(1, kMaxLiveViewFps));
        any = true;
    }
    if (auto m = object.member("focus_fails")) {
        settings.focusFails = m->boolean();
        any = true;
    }
    if (auto m = object.member("focus_report")) {
        settings.canonFocusReport = readFocusReport(*m);
        any = true;
    }
    if (auto m = object.member("settings_by_step")) {
        settings.settingsByStep = m->boolean();
        any = true;
    }
    if (auto m = object.member("vendor_extension_id")) {
        settings.vendorExtensionId =
            m->isNull() ? std::nullopt
                        : std::optional<std::uint32_t>(static_cast<std::uint32_t>(m->integer(0, kMaxU32)));
        any = true;
    }
    if (auto m = object.member("property_events")) {
        settings.propertyEvents = readPropertyEvents(*m);
        any = true;
    }
    if (auto m = object.member("live_view_header")) {
        settings.liveViewHeader = readLiveViewHeader(*m);
        any = true;
    }
    if (auto m = object.member("pc_remote_version")) {
        const std::uint64_t version = m->integer(kOlderPcRemote, kNewerPcRemote);
        // The integer call above has already limited the version to 200 through 300; this leaves
        // only the two ends, so 250 is refused here.
        if (version != kOlderPcRemote && version != kNewerPcRemote) {
            m->fail("PC remote version " + std::to_string(version) + " must be " + std::to_string(kOlderPcRemote) +
                    " or " + std::to_string(kNewerPcRemote));
        }
        settings.pcRemoteVersion = static_cast<int>(version);
        any = true;
    }
    if (auto m = object.member("ignores_writes_without_priority")) {
        settings.ignoresWritesWithoutPriority = m->boolean();
        any = true;
    }
    return any;
}

std::uint64_t pictureBytes(const Checked& value) { return value.integer(kMinPictureBytes, kMaxPictureBytes); }

}  // namespace

CameraEntry parseCamera(const Checked& value) {
    // A camera entry is flat: the device settings sit beside "maker" and "serial" in the same
    // object, so both lists of names are allowed.
    value.expectObject({"maker", "serial", "name", "pictures", "capture_bytes"}, kSettingsMembers);
    const Checked makerValue = value.required("maker");
    const std::string makerName = makerValue.string();
    // Stays null when no name matches, and the check after the loop must come before maker->make
    // is used below.
    const Maker* maker = nullptr;
    for (const Maker& m : kMakers) {
        if (m.name == makerName) maker = &m;
    }
    if (maker == nullptr) {
        makerValue.fail("unknown maker " + quoted(makerName) + " (" +
                        alternatives({"canon", "sony", "nikon", "generic"}) + ")");
    }
    CameraEntry entry;
    // Reads the serial without noting it, since this function gets no ParseNotes; parsePlug adds
    // the note for a camera that is plugged by an action.
    entry.serial = readSerial(value.required("serial"));
    // The maker's defaults come first, built from the serial, and the optional members below then
    // override single fields. Doing it in the other order would wipe out those overrides.
    entry.spec = maker->make(widen(entry.serial));
    if (auto name = value.member("name")) entry.spec.friendlyName = widen(name->string());
    if (auto pictures = value.member("pictures")) {
        entry.spec.pictures = static_cast<std::uint32_t>(pictures->integer(0, kMaxPictures));
        // Follows from the count: "pictures": 0 turns preloading off and 5 turns it on. Without
        // the member, both fields keep what the maker's function set.
        entry.spec.preloadObjects = entry.spec.pictures > 0;
    }
    if (auto bytes = value.member("capture_bytes")) entry.spec.captureBytes = pictureBytes(*bytes);
    // Starts from the defaults of DeviceSettings, and entry.settings is filled only if a settings
    // member was present. Stage::plug uses that difference to decide whether to set the device's
    // settings at all.
    DeviceSettings settings;
    if (readSettings(value, settings)) entry.settings = settings;
    return entry;
}

// ---------------------------------------------------------------------------------------
// Device nodes.

namespace {

// Returns a NodeRef with exactly one of instanceId and serial set, which NodeRef::resolve depends
// on when it dereferences serial without a check. A serial is turned into an instance id only when
// the action runs.
NodeRef readNodeRef(const Checked& object, ParseNotes& notes) {
    NodeRef ref;
    const auto id = object.member("instance_id");
    const auto serial = object.member("serial");
    // The two flags are equal when both members are present or both are missing, so one comparison
    // refuses both cases.
    if (id.has_value() == serial.has_value()) object.fail("name the node with either \"instance_id\" or \"serial\"");
    if (id) {
        ref.instanceId = id->string();
        if (ref.instanceId->empty()) id->fail("an instance id is not empty");
    } else {
        ref.serial = serialMember(object, notes);
    }
    return ref;
}

std::optional<std::uint32_t> readProblem(const Checked& value) {
    // null means no problem code, which is distinct from the number 0. node_problem requires the
    // member, so there null has to be written out, while add_node treats a missing member like
    // null.
    if (value.isNull()) return std::nullopt;
    return static_cast<std::uint32_t>(value.integer(0, kMaxU32));
}

// Takes the world's mutex for the lookup alone and releases it on return, so the actions call
// world() afterwards without holding it. Only a bool leaves the function, not the node pointer,
// which is read under the lock.
bool nodeExists(const std::wstring& instanceId) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    return w.findNode(instanceId) != nullptr;
}

}  // namespace

NodeEntry parseNodeEntry(const Checked& value, ParseNotes& notes) {
    value.expectObject({"instance_id", "serial", "problem"});
    NodeEntry entry;
    entry.node = readNodeRef(value, notes);
    if (auto p = value.member("problem")) entry.problem = readProblem(*p);
    return entry;
}

std::wstring NodeRef::resolve(const Stage& stage) const {
    // An explicit instance id is used as given, whether or not such a node exists; the actions
    // check that themselves. A serial needs a camera that is plugged in at this moment, otherwise
    // Stage::plugged throws.
    if (instanceId) return widen(*instanceId);
    return stage.plugged(*serial).spec.instanceId;
}

// ---------------------------------------------------------------------------------------
// The actions.

namespace {

// Shows the pattern of the parsers here: everything that can be checked from the text is checked
// now, and the returned function does the work later, against the Stage it is given. It captures
// copies, so it does not depend on the parsed document still existing.
Action parsePlug(const Checked& value, ParseNotes& notes) {
    CameraEntry entry = parseCamera(value);
    notes.plugs.emplace_back(entry.serial, value.path());
    return [entry](Stage& stage) { stage.plug(entry.serial, entry.spec, entry.settings); };
}

Action parseUnplug(const Checked& value, ParseNotes& notes) {
    std::string serial = readSerial(value);
    notes.serialUses.emplace_back(serial, value.path());
    // The serial is looked up when the action runs, not when it is parsed, so a camera plugged by
    // an earlier action is found. The Stage entry stays after the unplug, which lets the same
    // serial be plugged again.
    return [serial](Stage& stage) { world().unplug(stage.plugged(serial).spec.deviceId); };
}

Action parseRename(const Checked& value, ParseNotes& notes) {
    value.expectObject({"serial", "name"});
    std::string serial = serialMember(value, notes);
    std::wstring name = widen(value.required("name").string());
    return [serial, name](Stage& stage) { world().setFriendlyName(stage.plugged(serial).spec.deviceId, name); };
}

Action parseSettings(const Checked& value, ParseNotes& notes) {
    value.expectObject({"serial"}, kSettingsMembers);
    std::string serial = serialMember(value, notes);
    // A trial run: the values land in a throwaway object, so bad or missing settings are reported
    // at parse time with their place in the file, before any action has run.
    DeviceSettings probe;
    if (!readSettings(value, probe)) value.fail("names no setting (" + alternatives(kSettingsMembers) + ")");
    // Only the members given change; the others keep their current values.
    const json::Value& object = value.value();
    // Capturing the reference by value copies the json::Value it refers to, so the action owns its
    // own JSON. The members are kept as JSON rather than as the filled probe because the probe
    // cannot tell a given member from a default.
    return [serial, object](Stage& stage) {
        const std::wstring& id = stage.plugged(serial).spec.deviceId;
        // Read, change and write back: the current settings are fetched when the action runs, so
        // changes made by earlier actions survive for members this one does not name.
        DeviceSettings settings = world().deviceSettings(id);
        readSettings(Checked(object, ""), settings);
        world().setDeviceSettings(id, settings);
    };
}

Action parseNodeProblem(const Checked& value, ParseNotes& notes) {
    value.expectObject({"instance_id", "serial", "problem"});
    NodeRef node = readNodeRef(value, notes);
    std::optional<std::uint32_t> problem = readProblem(value.required("problem"));
    return [node, problem](Stage& stage) {
        const std::wstring id = node.resolve(stage);
        // Tested before the world is changed, so that a wrong id gives an error naming the node.
        // parseAddNode makes the opposite test and refuses an id that is already there.
        if (!nodeExists(id)) throw SpecError("there is no device node " + quoted(narrow(id)));
        world().setNodeProblem(id, problem);
    };
}

Action parseAddNode(const Checked& value, ParseNotes&) {
    value.expectObject({"instance_id", "problem"});
    const Checked idValue = value.required("instance_id");
    std::wstring id = widen(idValue.string());
    if (id.empty()) idValue.fail("an instance id is not empty");
    std::optional<std::uint32_t> problem;
    if (auto p = value.member("problem")) problem = readProblem(*p);
    return [id, problem](Stage&) {
        if (nodeExists(id)) throw SpecError("the device node " + quoted(narrow(id)) + " exists already");
        world().addDeviceNode(id, problem);
    };
}

Action parseRemoveNode(const Checked& value, ParseNotes& notes) {
    value.expectObject({"instance_id", "serial"});
    NodeRef node = readNodeRef(value, notes);
    return [node](Stage& stage) {
        const std::wstring id = node.resolve(stage);
        if (!nodeExists(id)) throw SpecError("there is no device node " + quoted(narrow(id)));
        world().removeDeviceNode(id);
    };
}

struct NamedEvent {
    std::string_view name;
    const GUID* id;
};

const NamedEvent kEvents[] = {
    {"object_added", &wpd::WPD_EVENT_OBJECT_ADDED},
    {"object_removed", &wpd::WPD_EVENT_OBJECT_REMOVED},
    {"device_removed", &wpd::WPD_EVENT_DEVICE_REMOVED},
    {"mtp_vendor_extended_events", &wpd::WPD_EVENT_MTP_VENDOR_EXTENDED_EVENTS},
};

// "{A726DA95-E207-4B02-8D44-BEF2E86CBFFC}", braces optional, either letter case.
std::optional<GUID> parseGuid(std::string_view text) {
    // 38 characters with both braces become the 36 inside them. Text with only one brace has 37
    // characters and fails the length check that follows.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    std::uint8_t bytes[16];
    std::size_t n = 0;
    // The dashes stand at 8, 13, 18 and 23, and each group between them has an even number of
    // digits, so reading two at a time never crosses a dash or runs past index 35. The 32 digits
    // fill bytes exactly.
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != '-') return std::nullopt;
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = nibble(text[i]);
        const int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[n++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    GUID guid{};
    // The first three fields are numbers written with the high byte first, so they are assembled
    // by shifts and do not depend on the machine's byte order: A7 26 DA 95 becomes 0xA726DA95. The
    // casts come before the shifts because 0xA7 shifted by 24 exceeds a signed 32-bit int. The
    // last eight bytes are copied in the order written.
    guid.Data1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
                 static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    std::copy(bytes + 8, bytes + 16, guid.Data4);
    return guid;
}

Action parseEvent(const Checked& value, ParseNotes& notes) {
    value.expectObject({"serial", "event_id", "object_id", "persistent_id"});
    std::string serial = serialMember(value, notes);
    EventSpec event;
    const Checked idValue = value.required("event_id");
    // An explicit null is allowed and leaves event.eventId empty, giving an event without an id.
    // The member itself is required, so forgetting it is still an error.
    if (!idValue.isNull()) {
        const std::string name = idValue.string();
        for (const NamedEvent& e : kEvents) {
            if (e.name == name) event.eventId = *e.id;
        }
        // Known names are tried first, and only text that matches none is read as a GUID. The
        // error below is therefore reached only when both fail.
        if (!event.eventId) event.eventId = parseGuid(name);
        if (!event.eventId) {
            idValue.fail("unknown event " + quoted(name) + " (" +
                         alternatives({"object_added", "object_removed", "device_removed", "mtp_vendor_extended_events",
                                       "a GUID such as \"{A726DA95-E207-4B02-8D44-BEF2E86CBFFC}\"", "null"}) +
                         ")");
        }
    }
    if (auto objectId = value.member("object_id")) {
        if (!objectId->isNull()) event.objectId = widen(objectId->string());
    }
    if (auto persistentId = value.member("persistent_id")) {
        if (!persistentId->isNull()) event.persistentId = widen(persistentId->string());
    }
    return [serial, event](Stage& stage) { world().fireEvent(stage.plugged(serial).spec.deviceId, event); };
}

Action parseFault(const Checked& value, ParseNotes&) {
    value.expectObject({"call", "occurrence", "from_occurrence", "hresult"});
    const Checked callValue = value.required("call");
    std::string call = callValue.string();
    // Checked while parsing, since a misspelt call name would otherwise make a fault that never
    // fires and nobody notices.
    if (!isKnownCall(call)) {
        callValue.fail("unknown call " + quoted(call) +
                       " (an \"Interface::Method\" or function name of the platform, as docs/world.md lists them)");
    }
    const auto once = value.member("occurrence");
    const auto from = value.member("from_occurrence");
    // Exactly one of the two must be given: "occurrence" arms the fault for that one call,
    // "from_occurrence" for that call and those after it. Counting starts at 1, and the upper
    // limit is the largest value an int holds.
    if (once.has_value() == from.has_value()) value.fail("give either \"occurrence\" or \"from_occurrence\"");
    const int occurrence = static_cast<int>((once ? *once : *from).integer(1, 0x7FFFFFFF));
    const Checked hrValue = value.required("hresult");
    const auto hr = static_cast<HRESULT>(hrValue.hresult());
    // Only S_OK itself is refused here; other codes pass, including success codes such as S_FALSE.
    if (hr == S_OK) hrValue.fail("0 does not fail a call");
    const bool continuing = from.has_value();
    return [call, occurrence, hr, continuing](Stage&) {
        if (continuing) {
            world().injectFaultFrom(call, occurrence, hr);
        } else {
            world().injectFault(call, occurrence, hr);
        }
    };
}

// A 16-bit PTP code: "0x" and one to four hex digits, or a number.
std::uint16_t readPtpCode(const Checked& value) {
    if (value.value().isNumber()) return static_cast<std::uint16_t>(value.integer(0, 0xFFFF));
    const std::string text = value.string();
    // Needs at least one digit after the prefix and at most four, so the result always fits 16
    // bits.
    const bool prefixed = text.size() > 2 && text.size() <= 6 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::uint32_t code = 0;
    bool ok = prefixed;
    for (std::size_t i = 2; ok && i < text.size(); ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        // A bad character gives -1, which spoils code on the next line, but ok is then false: the
        // loop stops and the value is refused before code is used. For "0x2019" code runs through
        // 0x2, 0x20, 0x201 and 0x2019.
        ok = digit >= 0;
        code = code << 4 | static_cast<std::uint32_t>(digit);
    }
    if (!ok) value.fail(quoted(text) + " is not a PTP code such as \"0x2019\"");
    return static_cast<std::uint16_t>(code);
}

// The camera answers an operation with a response code of the world's choosing, and no data.
Action parsePtpResponse(const Checked& value, ParseNotes& notes) {
    value.expectObject({"serial", "operation", "code", "occurrence", "from_occurrence"});
    std::string serial = serialMember(value, notes);
    const std::uint16_t operation = readPtpCode(value.required("operation"));
    const std::uint16_t code = readPtpCode(value.required("code"));
    const auto once = value.member("occurrence");
    const auto from = value.member("from_occurrence");
    if (once.has_value() == from.has_value()) value.fail("give either \"occurrence\" or \"from_occurrence\"");
    const int occurrence = static_cast<int>((once ? *once : *from).integer(1, 0x7FFFFFFF));
    // Same choice as in parseFault, but here the flag is handed to the world as an argument
    // instead of selecting between two methods.
    const bool continuing = from.has_value();
    return [serial, operation, code, occurrence, continuing](Stage& stage) {
        world().answerOperation(stage.plugged(serial).spec.deviceId, operation, code, occurrence, continuing);
    };
}

Action parseClearFaults(const Checked& value, ParseNotes&) {
    value.expectObject({});
    return [](Stage&) { world().clearFaults(); };
}

Action parseAddObject(const Checked& value, ParseNotes& notes) {
    value.expectObject({"serial", "name", "bytes", "object_id"});
    std::string serial = serialMember(value, notes);
    std::wstring name;
    if (auto m = value.member("name")) {
        name = widen(m->string());
        if (name.empty()) m->fail("a name is not empty");
    }
    std::optional<std::uint64_t> bytes;
    if (auto m = value.member("bytes")) bytes = pictureBytes(*m);
    // Stays empty when no id was given. That is unambiguous because an empty id in the file is
    // refused just below, and the action skips its duplicate check on the same condition.
    std::wstring objectId;
    if (auto m = value.member("object_id")) {
        objectId = widen(m->string());
        if (objectId.empty()) m->fail("an object id is not empty");
    }
    return [serial, name, bytes, objectId](Stage& stage) {
        const std::wstring& deviceId = stage.plugged(serial).spec.deviceId;
        if (!objectId.empty() && world().findObject(deviceId, objectId)) {
            throw SpecError("the camera with serial " + quoted(serial) + " has an object " + quoted(narrow(objectId)) +
                            " already");
        }
        // The picture is added through the world's internal state, so the action must take the
        // mutex itself, and holds it for both the device lookup and the addition. The duplicate
        // check above goes through world() and is finished before the lock is taken.
        WorldState& w = WorldState::get();
        std::lock_guard lock(w.mutex);
        if (auto device = w.findDevice(deviceId)) device->camera->addPicture(name, bytes, objectId);
    };
}

constexpr std::uint64_t kMaxBurst = 100;

// A serial, or {"serial": ..., "pictures": n} for a burst of n pictures.
Action parsePressShutter(const Checked& value, ParseNotes& notes) {
    std::string serial;
    // One press takes one picture unless the object form asks for more, so the short form with a
    // bare serial needs no count.
    std::uint32_t pictures = 1;
    if (value.value().isObject()) {
        value.expectObject({"serial", "pictures"});
        serial = serialMember(value, notes);
        if (auto m = value.member("pictures")) pictures = static_cast<std::uint32_t>(m->integer(1, kMaxBurst));
    } else {
        serial = readSerial(value);
        notes.serialUses.emplace_back(serial, value.path());
    }
    return [serial, pictures](Stage& stage) { world().pressShutter(stage.plugged(serial).spec.deviceId, pictures); };
}

// Used both to check the name and to list the choices in the error, so a new dial needs adding
// only here as far as parsing goes.
constexpr std::string_view kDialSettings[] = {"iso", "aperture", "shutter_speed", "exposure_compensation",
                                              "white_balance"};

// {"serial": ..., "name": "iso", "value": "1600"}: the camera's own dial.
Action parseDial(const Checked& value, ParseNotes& notes) {
    value.expectObject({"serial", "name", "value"});
    std::string serial = serialMember(value, notes);
    const Checked nameValue = value.required("name");
    std::string name = nameValue.string();
    if (std::find(std::begin(kDialSettings), std::end(kDialSettings), name) == std::end(kDialSettings)) {
        nameValue.fail("unknown setting " + quoted(name) + " (" + alternatives(kDialSettings) + ")");
    }
    std::string shown = value.required("value").string();
    return [serial, name, shown](Stage& stage) {
        // Whether a value is on offer depends on the camera, so unlike the name it can only be
        // judged when the action runs. The std::invalid_argument for a refused value is turned
        // into a SpecError that names the camera, the dial and the value.
        try {
            world().turnDial(stage.plugged(serial).spec.deviceId, name, shown);
        } catch (const std::invalid_argument&) {
            throw SpecError("the camera with serial " + quoted(serial) + " offers no " + name + " " + quoted(shown));
        }
    };
}

}  // namespace

const std::vector<ActionRow>& actionTable() {
    // Built once, on the first call, and kept for the rest of the program, so parseActionObject
    // may hold pointers to its rows. The order here is also the order in which actionNames lists
    // the actions.
    static const std::vector<ActionRow> table{
        {"plug", &parsePlug},
        {"unplug", &parseUnplug},
        {"rename", &parseRename},
        {"settings", &parseSettings},
        {"node_problem", &parseNodeProblem},
        {"add_node", &parseAddNode},
        {"remove_node", &parseRemoveNode},
        {"event", &parseEvent},
        {"fault", &parseFault},
        {"clear_faults", &parseClearFaults},
        {"add_object", &parseAddObject},
        {"press_shutter", &parsePressShutter},
        {"ptp_response", &parsePtpResponse},
        {"dial", &parseDial},
    };
    return table;
}

std::string actionNames() {
    std::string names;
    const auto& table = actionTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The separator goes before each name but the first, and the last one gets " or ": three
        // names would read "a, b or c".
        if (i > 0) names += i + 1 == table.size() ? " or " : ", ";
        names += table[i].name;
    }
    return names;
}

NamedAction parseActionObject(const Checked& object, std::initializer_list<std::string_view> others,
                              ParseNotes& notes) {
    if (!object.value().isObject()) object.fail(std::string("expected an object, found ") + object.value().kindName());
    const ActionRow* found = nullptr;
    std::string foundName;
    const auto& members = object.value().members();
    // Compares each member with those before it. This runs before the search for the action, so a
    // repeated "plug" is reported as given twice and not as two different actions, and the lookup
    // by name at the end can match only one member. It also covers the names in others.
    for (std::size_t i = 0; i < members.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (members[j].first == members[i].first) {
                throw SpecError((object.path().empty() ? "" : object.path() + ".") + members[i].first +
                                ": member given twice");
            }
        }
    }
    for (const json::Member& member : members) {
        // Names in others belong to the caller's own format and are skipped. Any remaining member
        // must be an action, and there must be exactly one: a second is refused inside the loop,
        // none at all after it.
        if (std::find(others.begin(), others.end(), member.first) != others.end()) continue;
        const ActionRow* row = nullptr;
        for (const ActionRow& r : actionTable()) {
            if (r.name == member.first) row = &r;
        }
        const std::string where = object.path().empty() ? member.first : object.path() + "." + member.first;
        if (row == nullptr) throw SpecError(where + ": unknown action (" + actionNames() + ")");
        if (found != nullptr) {
            object.fail("one action each, found " + quoted(foundName) + " and " + quoted(member.first));
        }
        found = row;
        foundName = member.first;
    }
    if (found == nullptr) object.fail("no action (" + actionNames() + ")");
    // The lookup can be dereferenced without a check because found was set from a member of this
    // same object. The row's parser gets that member's value and may throw, in which case no
    // NamedAction is returned.
    return NamedAction{foundName, found->parse(*object.member(found->name), notes)};
}

}  // namespace sim::detail
