// The simulated world: one process-wide, thread-safe object that tests, benchmarks and
// the native binary use to plug virtual cameras in and out, name them, give device nodes
// problems, fire WPD events, script a camera's answers, inject failures into any platform
// call, read what each device saw, and count what is still alive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/platform_api.h"

namespace sim {

// UTF-8 to UTF-16 code units (one per wchar_t) and back; invalid input becomes U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// ---------------------------------------------------------------------------------------
// Object contents. A camera object's bytes come from an ObjectData, which may compute them
// on demand, so objects of hundreds of MiB cost no memory until they are read.
class ObjectData {
public:
    virtual ~ObjectData() = default;
    virtual std::uint64_t size() const = 0;
    // Copies n bytes starting at offset into out; offset + n never exceeds size().
    virtual void read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const = 0;
    // All bytes (for tests on small objects).
    std::vector<std::uint8_t> bytes() const;
};

std::shared_ptr<const ObjectData> bytesData(std::vector<std::uint8_t> bytes);
// A small, valid baseline JPEG image, different for every seed.
std::vector<std::uint8_t> makeJpeg(std::uint32_t seed);
// A valid JPEG of exactly `size` bytes (at least a few hundred), computed on demand: the
// image of makeJpeg(seed) padded with comment segments of a deterministic pattern.
std::shared_ptr<const ObjectData> syntheticJpeg(std::uint64_t size, std::uint32_t seed);

// One object in a camera's store.
struct SimObject {
    std::uint32_t handle = 0;       // PTP object handle; 0 = assign the next free one
    std::wstring objectId;          // WPD object id; empty = derived from the handle
    std::wstring originalFileName;  // WPD_OBJECT_ORIGINAL_FILE_NAME; empty = absent
    std::wstring name;              // WPD_OBJECT_NAME; empty = absent
    bool hasSize = true;            // whether WPD_OBJECT_SIZE is reported
    std::uint16_t format = 0x3801;  // PTP ObjectFormat (0x3801 EXIF/JPEG, 0x3001 folder)
    std::uint32_t parent = 0;       // handle of the folder holding it; 0 = the storage root
    std::shared_ptr<const ObjectData> data;
    // WPD_OBJECT_PERSISTENT_UNIQUE_ID: the object's id that stays the same from session to
    // session; empty = derived from the handle.
    std::wstring persistentId;
};

// ---------------------------------------------------------------------------------------
// Cameras.
enum class CameraKind { Canon, Sony, Nikon, Generic };

// The smallest size syntheticJpeg makes for every seed.
constexpr std::uint64_t kMinPictureBytes = 1024;

struct CameraSpec {
    CameraKind kind = CameraKind::Generic;
    std::wstring deviceId;       // WPD device id, as GetDevices returns it
    std::wstring friendlyName;   // what GetDeviceFriendlyName returns
    std::wstring instanceId;     // its USB device node's instance id; empty = none
    bool preloadObjects = true;  // pictures already on the card (as many as `pictures`)
    // How many pictures preloadObjects puts on the card.
    std::uint32_t pictures = 2;
    // The size of every new picture the camera takes: a valid JPEG of exactly this many bytes
    // (at least kMinPictureBytes), computed on demand; nullopt = a small picture.
    std::optional<std::uint64_t> captureBytes;

    // Ready-made cameras in the form Windows gives them; `serial` makes the ids unique.
    static CameraSpec canon(const std::wstring& serial = L"CA0000000001");
    static CameraSpec sony(const std::wstring& serial = L"SY0000000001");
    static CameraSpec nikon(const std::wstring& serial = L"NK0000000001");
    static CameraSpec generic(const std::wstring& serial = L"GN0000000001");
};

// Per-device settings that change how the driver answers.
struct DeviceSettings {
    // OPTIMAL_TRANSFER_BUFFER_SIZE in the results of the data-phase commands; nullopt = the
    // value is left out of the results.
    std::optional<std::uint32_t> ptpOptimalSize = 0x40000;
    // The optimal buffer size GetStream reports.
    std::uint32_t streamOptimalSize = 0x40000;
    // Sony driver behaviour: no RESPONSE_CODE in the results of the handshake steps.
    bool omitHandshakeResponseCode = false;
    // Every call on this device's interfaces takes at least this long.
    std::chrono::milliseconds callDelay{0};
    // The object keys of the camera's object-added events, besides the event id and the
    // device's PnP id: WPD_OBJECT_ID, the persistent unique ids (the object's and its
    // parent's, which WPD's driver requirements list), or both.
    enum class EventObjectKeys { ObjectId, PersistentId, Both };
    EventObjectKeys eventObjectKeys = EventObjectKeys::Both;
    // A Canon answers an event poll with nothing pending with the 8-byte terminator record
    // alone, as EOS bodies do, instead of an empty data phase.
    bool idleEventTerminator = false;
    // Live view: the size of the frames and the most frames a second the camera makes (a
    // frame asked for sooner is not ready yet).
    int liveViewWidth = 640;
    int liveViewHeight = 480;
    int liveViewMaxFps = 30;
    // Autofocus finds nothing to focus on: the camera's focus reports failure.
    bool focusFails = false;
    // How a Canon tells what its autofocus (the half press) came to: in its event records,
    // FocusInfoEx (PropValueChanged of 0xD1D3) and the focus info of its OLC records
    // (OLCInfoChanged 0xC1A5, once asked with SetRequestOLCInfoGroup, which its DeviceInfo
    // lists); in FocusInfoEx alone (an older body without SetRequestOLCInfoGroup); or by its
    // answer alone, 0xA008 to a half press that could not focus, without records.
    enum class CanonFocusReport { Records, FocusInfo, HalfPress };
    CanonFocusReport canonFocusReport = CanonFocusReport::Records;
    // An older Sony body (PC remote 2.00): aperture, shutter speed, ISO and exposure
    // compensation change only a step at a time (ControlDevice), not to a value given whole.
    bool settingsByStep = false;
    // The VendorExtensionID of the camera's DeviceInfo; nullopt = its maker's usual (a Nikon
    // reports 6, the MTP value, as the bodies seen do).
    std::optional<std::uint32_t> vendorExtensionId;
    // A Nikon: how it tells of a device property that changed (its dial, a value taken):
    // DevicePropChanged queued for its own event poll (GetEvent 0x90C7, which it then
    // lists, together with an ObjectAdded entry for every new picture), as an MTP vendor
    // extended event through WPD (a body without the event queue), or both.
    enum class PropertyEvents { GetEvent, Wpd, Both };
    PropertyEvents propertyEvents = PropertyEvents::GetEvent;
    // A Nikon: the header before the JPEG of each live view frame, in bytes. 64, 128 and 384
    // are a DSLR's (GetLiveViewImg 0x9203); 512 and 1024 a Z body's (GetLiveViewImageEx
    // 0x9428, the only one of the two it lists then).
    int liveViewHeader = 1024;
    // A Sony: the PC remote version it answers GetExtDeviceInfo with, 200 (older bodies, which
    // also take aperture, shutter speed, ISO and exposure compensation only by steps and
    // describe their f-number as a read-only range) or 300.
    int pcRemoteVersion = 300;
    // A Sony answers SetExtDevicePropValue with OK but changes nothing while its PriorityMode
    // (0xD25A) is not 1, the application's.
    bool ignoresWritesWithoutPriority = true;
};

// A scripted answer, used by the next PTP operation with this opcode on the device
// (scripts for one opcode are used in the order given). Anything not set is answered
// by the virtual camera as usual.
struct ReplyScript {
    std::uint16_t opcode = 0;
    std::optional<std::uint32_t> responseCode;      // the response code to report
    bool omitResponseCode = false;                  // leave RESPONSE_CODE out of the final results
    std::optional<std::vector<std::uint8_t>> data;  // the data-in phase
    // TRANSFER_TOTAL_DATA_SIZE announced for a data-in phase; kUnknownSize for unknown.
    std::optional<std::uint64_t> announcedTotal;
    bool omitTotal = false;                    // leave TOTAL_DATA_SIZE out of the results
    std::optional<std::uint32_t> optimalSize;  // overrides DeviceSettings::ptpOptimalSize
    bool omitOptimalSize = false;
    // Bytes delivered by successive READ_DATA commands (capped at what was asked for and
    // what is left); when exhausted, every request is served in full.
    std::vector<std::uint32_t> chunkSizes;
    // NUM_BYTES_WRITTEN reported by successive WRITE_DATA commands; nullopt = left out.
    // When exhausted, the chunk size is reported.
    std::vector<std::optional<std::uint32_t>> writtenCounts;
    // Fails the n-th (1-based) READ_DATA or WRITE_DATA command of the operation with hr.
    int failChunk = 0;
    HRESULT failChunkHr = E_FAIL;
    // The driver refuses one command of the operation: SendCommand returns S_OK, but the
    // results hold only this failed WPD_PROPERTY_COMMON_HRESULT (no RESPONSE_CODE, no data).
    // refuseCommand: kRefuseStart (12, 13 or 14; the camera never sees the operation), the
    // n-th (1-based) READ_DATA or WRITE_DATA, or kRefuseEnd (17).
    std::optional<HRESULT> refuseHr;
    int refuseCommand = 0;
    // READ_DATA commands that deliver fewer bytes than were asked for return a buffer of the
    // size asked for, its tail filled with 0xCD; NUM_BYTES_READ tells how many bytes count.
    bool padShortReads = false;
    // Leave TRANSFER_CONTEXT out of the results of the command that starts a data phase
    // (optional there for writes): its later commands then name none, and the driver takes
    // them for the device's transaction.
    bool omitContext = false;
};

constexpr int kRefuseStart = 0;
constexpr int kRefuseEnd = -1;

constexpr std::uint64_t kUnknownSize = 0xFFFFFFFFull;

// ---------------------------------------------------------------------------------------
// What a device saw, in order.
struct TraceEntry {
    std::string call;                             // "Open", "Close", "SendCommand", "Advise", "Unadvise",
                                                  // "Content", "GetValues", "GetStream", "Read",
                                                  // "Delete" ...
    std::uint32_t commandId = 0;                  // SendCommand: the MTP extension command (12..17)
    std::uint32_t opcode = 0;                     // SendCommand 12/13/14: the PTP operation
    std::vector<std::uint32_t> params;            // SendCommand 12/13/14: the PTP parameters
    std::uint32_t bytes = 0;                      // 15: bytes asked for; 16: bytes to write; Read: bytes
    std::vector<std::uint8_t> data;               // 16: the chunk written
    std::wstring objectId;                        // object calls: the object id
    HRESULT result = S_OK;                        // what the call returned
    std::chrono::steady_clock::time_point began;  // when the call was made
    std::chrono::steady_clock::time_point at;     // when it returned
};

// A finished PTP operation, as the camera saw it.
struct PtpRecord {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> params;
    std::vector<std::uint8_t> dataOut;          // data the host wrote
    std::uint64_t dataInSize = 0;               // size of the data phase the camera offered
    std::optional<std::uint32_t> responseCode;  // as reported; nullopt when left out
    std::chrono::steady_clock::time_point at;
};

// A WPD event's parameters. Every event also carries WPD_EVENT_PARAMETER_PNP_DEVICE_ID,
// the device's id.
struct EventSpec {
    std::optional<GUID> eventId;                              // WPD_EVENT_PARAMETER_EVENT_ID; nullopt = left out
    std::optional<std::wstring> objectId;                     // WPD_OBJECT_ID; nullopt = left out
    std::optional<std::wstring> persistentId = std::nullopt;  // WPD_OBJECT_PERSISTENT_UNIQUE_ID
    std::optional<std::wstring> parentPersistentId =
        std::nullopt;  // WPD_EVENT_PARAMETER_OBJECT_PARENT_PERSISTENT_UNIQUE_ID
};

// ---------------------------------------------------------------------------------------
class World {
public:
    static World& instance();

    // Back to an empty world: every device unplugged, every node, script, fault, trace and
    // hook gone. Objects the program still holds keep working where they can (calls on
    // removed devices fail). Counters of live objects are not reset.
    void reset();
    // reset(), then the three default cameras: a Canon, a Sony and a Nikon, in this order.
    void installDefault();

    // Devices, listed by GetDevices in the order they were plugged in. Plugging an id that
    // is plugged in already changes nothing. The calls below that name a device throw
    // std::invalid_argument for one that is not plugged in, unless they say otherwise.
    std::wstring plug(const CameraSpec& spec);
    // Removes the device from the list and its node, fires WPD_EVENT_DEVICE_REMOVED to its
    // subscribers, and makes every later call on its open sessions and streams fail with
    // HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED). Nothing for a device not plugged in.
    void unplug(const std::wstring& deviceId);
    void setFriendlyName(const std::wstring& deviceId, const std::wstring& name);
    std::vector<std::wstring> deviceIds() const;
    void setDeviceSettings(const std::wstring& deviceId, const DeviceSettings& settings);
    DeviceSettings deviceSettings(const std::wstring& deviceId) const;

    // Device nodes, enumerated by SetupAPI in the order they were added, after a few nodes of
    // the machine's own (a root hub, a mouse). Adding a node that exists sets its problem;
    // setNodeProblem throws std::invalid_argument for a node that does not exist.
    void addDeviceNode(const std::wstring& instanceId, std::optional<std::uint32_t> problem = std::nullopt);
    void setNodeProblem(const std::wstring& instanceId, std::optional<std::uint32_t> problem);
    void removeDeviceNode(const std::wstring& instanceId);

    // Events, delivered on the platform's event thread to every sink subscribed to the
    // device's open sessions (none for a device that is not plugged in).
    void fireEvent(const std::wstring& deviceId, const EventSpec& event);
    // Waits until every event fired so far has been delivered (or dropped).
    void drainEvents();

    // Objects in a device's store (objects and findObject: none for a device not plugged in).
    std::uint32_t addObject(const std::wstring& deviceId, SimObject object);
    std::vector<SimObject> objects(const std::wstring& deviceId) const;
    std::optional<SimObject> findObject(const std::wstring& deviceId, std::uint32_t handle) const;
    std::optional<SimObject> findObject(const std::wstring& deviceId, const std::wstring& objectId) const;

    // The camera's own shutter button: the camera takes `pictures` pictures (a burst, all
    // taken before anything else reaches the camera) as if the photographer pressed it, and
    // tells of each the way its maker does (a Canon in its next event poll, a Sony as a shot
    // waiting in camera memory, every other camera with a WPD object-added event to its open
    // sessions).
    void pressShutter(const std::wstring& deviceId, std::uint32_t pictures = 1);

    // Scripted answers.
    void script(const std::wstring& deviceId, ReplyScript reply);
    // The camera answers operations with this code as a camera that cannot serve them now
    // does: with `responseCode` and no data phase. Occurrences count the camera's
    // operations of that code from now on, 1-based; `continuing` answers that one and every
    // later one. (A camera in the middle of a data phase whose end has not come answers
    // every other operation with DeviceBusy, 0x2019, of itself.)
    void answerOperation(const std::wstring& deviceId, std::uint16_t opcode, std::uint16_t responseCode, int occurrence,
                         bool continuing = false);

    // The camera's own dial: the setting (as a host names it: "iso", "aperture",
    // "shutter_speed", "exposure_compensation", "white_balance") takes the value as the
    // camera shows it ("1600"), and the camera tells of the change the way its maker does (a
    // Canon in its next event poll, a Sony and every other camera with DevicePropChanged).
    // Throws std::invalid_argument when the camera has no such setting or does not offer
    // that value.
    void turnDial(const std::wstring& deviceId, const std::string& setting, const std::string& value);

    // Fault injection. Call names are "Interface::Method" (for example
    // "IPortableDevice::SendCommand", "IPortableDeviceValues::SetStringValue",
    // "IStream::Read") or the function's name ("CoCreateInstance", "CoTaskMemAlloc",
    // "SetupDiEnumDeviceInfo" ...). CoCreateInstance also counts under
    // "CoCreateInstance:<class>" (for example "CoCreateInstance:PortableDeviceValues") and
    // SendCommand under "IPortableDevice::SendCommand:<command id>". Occurrences are counted
    // from the moment of injection, 1-based. For calls that do not return an HRESULT the
    // injected value means plain failure (FALSE, a null pointer, 0) or, for
    // CM_Get_DevNode_Status, the CONFIGRET returned.
    void injectFault(const std::string& call, int occurrence, HRESULT hr);
    // Fails every call of `call` from the given occurrence on.
    void injectFaultFrom(const std::string& call, int occurrence, HRESULT hr);
    void clearFaults();
    // Calls made under a name since the last reset().
    std::uint64_t callCount(const std::string& call) const;

    // What a device saw, kept by device id across unplugging (the most recent 100,000
    // entries of each kind).
    std::vector<TraceEntry> trace(const std::wstring& deviceId) const;
    std::vector<PtpRecord> ptpLog(const std::wstring& deviceId) const;
    void clearTrace();
    // How many entries of each kind are kept per device (100,000 unless set; when a log is
    // full its older half goes). 0 keeps none: a program that never reads the trace, such as
    // the native binary, runs for days without it growing. reset() leaves this as it is.
    void setTraceLimit(std::size_t entries);
    // Called after every trace entry is recorded, on the calling thread, with no lock of the
    // world held (tests use it to unplug a camera in the middle of work).
    void setTraceHook(std::function<void(const std::wstring& deviceId, const TraceEntry&)> hook);

    // What is still alive.
    long liveComObjects() const;
    long outstandingTaskBlocks() const;

private:
    World() = default;
};

inline World& world() { return World::instance(); }

}  // namespace sim
