// The virtual cameras as PTP responders: Canon's remote release and event poll, Sony's
// PC-remote handshake and in-memory shot, Nikon's capture announced through WPD, and the
// standard object operations.
#include <algorithm>
#include <map>

#include <sim/world_file.h>

#include "drivers/standard/device_info.h"
#include "support/jpeg_check.h"
#include "sim_test_support.h"
#include "support/sim_fixture.h"

namespace {

// The PTP helpers return the response as an optional, so comparing it with one of these codes also
// fails when no response arrived at all. A step that must end without a code is compared with
// std::nullopt instead.
constexpr std::uint32_t kOk = 0x2001;
constexpr std::uint32_t kInvalidHandle = 0x2009;
constexpr std::uint32_t kNotSupported = 0x2005;
// The one handle under which a Sony shot waiting in memory is read. It names whichever shot is
// next, so two waiting shots are fetched by asking for this same handle twice.
constexpr std::uint32_t kShot = 0xFFFFC001;

// Little-endian: the bytes 20 03 00 00 give 0x320, which is 800. The top byte is widened to
// unsigned before its shift, because a value of 0x80 or more moved up 24 bits would not fit a
// signed int. The index is not checked, so at + 4 must lie within the data.
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Little-endian as well: 40 06 gives 0x0640, which is 1600. The caller has to know that at + 1 is
// still inside the data.
std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The file name of an ObjectInfo dataset (a PTP string at offset 52).
std::wstring infoFileName(const std::vector<std::uint8_t>& info) {
    // The count byte includes the terminating zero, so the loop stops one character early and a
    // count of 0 or 1 gives an empty name. "DSC00152.JPG" has 12 characters and a count of 13: i
    // runs from 0 to 11, and the last character is read at 53 + 22 = 75.
    std::wstring name;
    const int chars = info.at(52);
    for (int i = 0; i + 1 < chars; ++i) name += static_cast<wchar_t>(u16At(info, 53 + 2 * i));
    return name;
}

// Canon event records: {u32 size, u32 code, body}, up to the terminator {8, 0}.
struct CanonRecord {
    std::uint32_t code;
    // The 8 bytes of size and code are kept, so the offsets the tests use count from the start of
    // the record and 0x08 is the first byte of the body.
    std::vector<std::uint8_t> bytes;  // the whole record
};
// Walks the data by the records' own sizes. A 16-byte record followed by the terminator makes 24
// bytes: the record is stored, at becomes 16, and the terminator ends exactly at 24, so terminated
// is true. It stays false for empty data, for a broken size, and when bytes follow the terminator.
// It is set afresh by each call, so callers can reuse one variable.
std::vector<CanonRecord> canonRecords(const std::vector<std::uint8_t>& data, bool& terminated) {
    std::vector<CanonRecord> records;
    terminated = false;
    for (std::size_t at = 0; at + 8 <= data.size();) {
        const std::uint32_t size = u32At(data, at), code = u32At(data, at + 4);
        // Both fields must match: a record of size 8 with another code is an ordinary record
        // without a body.
        if (size == 8 && code == 0) {
            terminated = at + 8 == data.size();
            break;
        }
        // A size below 8 could leave the loop standing still (0 would never advance), and one
        // reaching past the end would copy beyond the data, so either stops the parsing with the
        // records found so far.
        if (size < 8 || at + size > data.size()) break;
        records.push_back({code, std::vector<std::uint8_t>(data.begin() + at, data.begin() + at + size)});
        at += size;
    }
    return records;
}

void expectValidJpeg(const std::vector<std::uint8_t>& bytes) { EXPECT_TRUE(testing_support::decodeJpeg(bytes)); }

// TEST_F takes the suite's name from the fixture class, so an empty subclass is enough to give
// these tests a suite of their own on the shared fixture.
class VirtualCameras : public testing_support::SimTest {};

// Follows one picture from the release to its deletion, comparing what each PTP answer says with
// the object the simulated world holds. The polls have to run in this order, because each one
// takes away what it reports: first the property dump, then nothing, then the new object.
TEST_F(VirtualCameras, CanonRemoteReleaseAddsAnObjectThatTheNextPollReports) {
    const auto canon = sim::world().plug(sim::CameraSpec::canon());
    auto device = testing_support::openDevice(canon);
    auto sink = simtest::RecordingSink::make();
    wpd::TaskString cookie;
    // The subscription must succeed before anything happens on the camera; otherwise the empty
    // sink at the end of the test would prove nothing.
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);

    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x9114, {1}).response, kOk);
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x9115, {1}).response, kOk);
    bool terminated = false;
    auto poll = simtest::ptpRead(device.get(), 0x9116, {});
    ASSERT_EQ(poll.response, kOk);
    const auto dump = canonRecords(poll.data, terminated);
    EXPECT_TRUE(terminated);
    ASSERT_FALSE(dump.empty()) << "the property dump after SetEventMode";
    // Every property's value, then every allowed list.
    const auto firstList = std::find_if(dump.begin(), dump.end(), [](const auto& r) { return r.code != 0xC189u; });
    // firstList is the first record that is not a 0xC189 value record, so it may not be the first
    // of the dump. From there on the loop accepts 0xC18A alone, which means a value record after a
    // list fails the test.
    EXPECT_NE(firstList, dump.begin());
    for (auto r = firstList; r != dump.end(); ++r) EXPECT_EQ(r->code, 0xC18Au);

    // The first poll took the whole dump, so this one has nothing to tell. The total is an
    // optional: comparing it with 0 demands that the camera announced a size of zero, not that it
    // announced none.
    poll = simtest::ptpRead(device.get(), 0x9116, {});
    EXPECT_EQ(poll.response, kOk);
    EXPECT_EQ(poll.total, 0u) << "nothing pending: an empty data phase";
    EXPECT_TRUE(poll.data.empty());

    // Both halves of the release run before the poll, and the poll must then hold exactly one
    // record: the pair makes one picture, not one for each command.
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x9128, {3, 0}).response, kOk);
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x9129, {3}).response, kOk);
    poll = simtest::ptpRead(device.get(), 0x9116, {});
    const auto records = canonRecords(poll.data, terminated);
    EXPECT_TRUE(terminated);
    ASSERT_EQ(records.size(), 1u);
    const auto& added = records[0].bytes;
    EXPECT_EQ(records[0].code, 0xC181u);
    // The handle from the record is the key to the world's own copy of the object, and the fields
    // that follow are checked against that copy rather than against fixed numbers.
    const std::uint32_t handle = u32At(added, 0x08);
    const auto object = sim::world().findObject(canon, handle);
    ASSERT_TRUE(object);
    EXPECT_EQ(u16At(added, 0x10), 0x3801);
    EXPECT_EQ(u32At(added, 0x1C), object->data->size());
    EXPECT_EQ(u32At(added, 0x20), object->parent);
    // The name is stored as single bytes up to a zero, which is where the string constructor
    // stops. Widening it byte by byte is enough for the plain ASCII names used here.
    const std::string name(reinterpret_cast<const char*>(added.data()) + 0x28);
    EXPECT_EQ(std::wstring(name.begin(), name.end()), object->originalFileName);
    // Nothing may follow the zero after the name: a name of 12 characters makes a record of 40 +
    // 12 + 1 = 53 bytes.
    EXPECT_EQ(added.size(), 0x28 + name.size() + 1);

    // The ObjectInfo dataset must agree with the poll's record about the same object, though it
    // keeps the format at offset 4, the size at 8 and the name as a PTP string.
    const auto info = simtest::ptpRead(device.get(), 0x1008, {handle});
    ASSERT_EQ(info.response, kOk);
    EXPECT_EQ(u16At(info.data, 4), 0x3801);
    EXPECT_EQ(u32At(info.data, 8), object->data->size());
    EXPECT_EQ(infoFileName(info.data), object->originalFileName);
    const auto picture = simtest::ptpRead(device.get(), 0x1009, {handle});
    EXPECT_EQ(picture.data, object->data->bytes());
    expectValidJpeg(picture.data);

    // The first delete has to take the object out of the world; the second shows that its handle
    // is then refused as unknown rather than accepted again.
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100B, {handle, 0}).response, kOk);
    EXPECT_FALSE(sim::world().findObject(canon, handle));
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100B, {handle, 0}).response, kInvalidHandle);

    // Events arrive on another thread, so they are drained first: an empty sink means something
    // only when nothing is still on its way.
    sim::world().drainEvents();
    EXPECT_TRUE(sink->events().empty()) << "Canon reports new objects through its poll only";
    EXPECT_EQ(device->Unadvise(cookie.get()), S_OK);
}

// One record of GetAllExtDevicePropInfo: get/set, the current value, the form and its values
// (a range's minimum, maximum and step).
struct SonyRecord {
    std::uint8_t getSet = 0;
    // Widened to 32 bits whatever the property's width and without sign extension, so a negative
    // INT16 shows up as a value from 0x8000 to 0xFFFF.
    std::uint32_t current = 0;
    std::uint8_t form = 0;
    // Three entries for form 1, as many as the record counts for form 2, and none for any other
    // form.
    std::vector<std::uint32_t> formValues;
};

// The records of GetAllExtDevicePropInfo, parsed to the last byte, by code.
std::map<std::uint16_t, SonyRecord> sonyRecords(const std::vector<std::uint8_t>& data) {
    std::map<std::uint16_t, SonyRecord> records;
    const std::uint32_t count = u32At(data, 0);
    // The records start after 8 bytes: the count in the first four, and four more that are not
    // looked at.
    std::size_t at = 8;
    // Reads one value of the given type at the cursor and moves the cursor past it. Types 5 and 6
    // take four bytes, those up to 2 take one, and the remaining types are taken as two bytes
    // wide. A wrong width would shift everything after it, which the check on the final position
    // is there to notice.
    auto value = [&](std::uint16_t type) -> std::uint32_t {
        const std::size_t width = type == 0x0006 || type == 0x0005 ? 4 : type <= 0x0002 ? 1 : 2;
        const std::uint32_t v = width == 4 ? u32At(data, at) : width == 2 ? u16At(data, at) : data.at(at);
        at += width;
        return v;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t code = u16At(data, at), type = u16At(data, at + 2);
        SonyRecord& record = records[code];
        record.getSet = data.at(at + 4);
        at += 6;  // code, type, get/set, enabled
        // Two values stand before the form. This one is read just to step over it; the next is the
        // current value.
        value(type);
        record.current = value(type);
        record.form = data.at(at++);
        if (record.form == 1) {
            for (int k = 0; k < 3; ++k) record.formValues.push_back(value(type));
        } else if (record.form == 2) {
            // An enumeration brings its own count. A two-byte property with three allowed values
            // takes 6 bytes of header, 4 for its two values, 1 for the form, 2 for the count and 6
            // for the list, 19 in all.
            const std::uint16_t n = u16At(data, at);
            at += 2;
            for (int k = 0; k < n; ++k) record.formValues.push_back(value(type));
        }
    }
    EXPECT_EQ(at, data.size()) << "every record parsed, nothing left over";
    return records;
}

// The current value of each property by code.
std::map<std::uint16_t, std::uint32_t> sonyProperties(const std::vector<std::uint8_t>& data) {
    // Callers look a property up with at(), so one missing from the payload throws and fails the
    // test instead of reading as 0.
    std::map<std::uint16_t, std::uint32_t> values;
    for (const auto& [code, record] : sonyRecords(data)) values[code] = record.current;
    return values;
}

// The PC-remote handshake as a host runs it: each step reads its data phase.
void sonyHandshake(IPortableDevice* device) {
    // The steps are judged by hr and not by the response, since a driver may leave the response
    // codes out. ASSERT returns from this helper alone: the failure is recorded, but the calling
    // test goes on.
    for (std::uint32_t phase : {1u, 2u}) ASSERT_EQ(simtest::ptpRead(device, 0x9201, {phase, 0, 0}).hr, S_OK);
    ASSERT_EQ(simtest::ptpRead(device, 0x9202, {300}).hr, S_OK);
    ASSERT_EQ(simtest::ptpRead(device, 0x9201, {3, 0, 0}).hr, S_OK);
}

// Runs a shot from the handshake to the download on a driver that gives no response codes for the
// handshake. The shot never gets a handle of its own: property 0xD215 tells that one is waiting,
// and reading it takes it out of memory.
TEST_F(VirtualCameras, SonyShotWaitsInMemoryUntilDownloaded) {
    const auto sony = sim::world().plug(sim::CameraSpec::sony());
    // This is a copy, so the change reaches the camera through setDeviceSettings and not before.
    auto settings = sim::world().deviceSettings(sony);
    settings.omitHandshakeResponseCode = true;
    sim::world().setDeviceSettings(sony, settings);
    auto device = testing_support::openDevice(sony);

    for (std::uint32_t phase : {1u, 2u}) {
        const auto step = simtest::ptpRead(device.get(), 0x9201, {phase, 0, 0});
        EXPECT_EQ(step.hr, S_OK);
        EXPECT_EQ(step.response, std::nullopt) << "this driver leaves the handshake's response codes out";
        EXPECT_EQ(step.data, std::vector<std::uint8_t>(8, 0));
    }
    const auto info = simtest::ptpRead(device.get(), 0x9202, {300});
    EXPECT_EQ(info.response, std::nullopt);
    ASSERT_GE(info.data.size(), 2u);
    EXPECT_EQ(u16At(info.data, 0), 300) << "the body's version";
    // Six control codes of two bytes are the last 12 bytes of the payload, so this reads the first
    // of the six.
    EXPECT_EQ(u16At(info.data, info.data.size() - 12), 0xD2C1) << "six controls close the payload";
    EXPECT_EQ(simtest::ptpRead(device.get(), 0x9201, {3, 0, 0}).hr, S_OK);

    EXPECT_EQ(sonyProperties(simtest::ptpRead(device.get(), 0x9209, {}).data).at(0xD215), 0u);
    EXPECT_EQ(simtest::ptpRead(device.get(), 0x1008, {kShot}).response, kInvalidHandle);

    // The two controls are set to 2 one after the other and put back to 1 in reverse order. Each
    // value goes out as two bytes, low byte first. Naming std::pair for the first element is
    // enough to fix the type of the braced ones after it.
    for (auto [control, value] : {std::pair{0xD2C1u, 2}, {0xD2C2u, 2}, {0xD2C2u, 1}, {0xD2C1u, 1}}) {
        const auto step = simtest::ptpWrite(device.get(), 0x9207, {control}, {static_cast<std::uint8_t>(value), 0});
        EXPECT_EQ(step.response, kOk);
    }
    // One waiting shot reads as 0x8001, two as 0x8002 in the shutter button test, and none as 0:
    // the low part counts while the top bit is set.
    EXPECT_EQ(sonyProperties(simtest::ptpRead(device.get(), 0x9209, {}).data).at(0xD215), 0x8001u);

    // Asking for the info leaves the shot in memory, so it can come first and give the size that
    // the download must match.
    const auto shotInfo = simtest::ptpRead(device.get(), 0x1008, {kShot});
    ASSERT_EQ(shotInfo.response, kOk);
    EXPECT_EQ(u32At(shotInfo.data, 0), 0x00010000u);
    EXPECT_EQ(infoFileName(shotInfo.data), L"DSC00152.JPG");
    const auto shot = simtest::ptpRead(device.get(), 0x1009, {kShot});
    ASSERT_EQ(shot.response, kOk);
    EXPECT_EQ(shot.data.size(), u32At(shotInfo.data, 8));
    expectValidJpeg(shot.data);

    // The download has emptied the memory, which shows in three ways: the picture and its info are
    // both refused, and 0xD215 is back at 0.
    EXPECT_EQ(simtest::ptpRead(device.get(), 0x1009, {kShot}).response, kInvalidHandle) << "drained";
    EXPECT_EQ(simtest::ptpRead(device.get(), 0x1008, {kShot}).response, kInvalidHandle);
    EXPECT_EQ(sonyProperties(simtest::ptpRead(device.get(), 0x9209, {}).data).at(0xD215), 0u);
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100B, {kShot, 0}).response, kNotSupported);
}

// A Connect asked without its data phase fails, even from a driver that leaves the codes of
// the steps that went well out; GetExtDeviceInfo answers with the body's version, or 2.00 to a
// host that asks for less.
TEST_F(VirtualCameras, SonyHandshakeHasADataPhaseAndTellsTheBodysVersion) {
    const auto sony = sim::world().plug(sim::CameraSpec::sony());
    auto settings = sim::world().deviceSettings(sony);
    settings.omitHandshakeResponseCode = true;
    sim::world().setDeviceSettings(sony, settings);
    auto device = testing_support::openDevice(sony);
    // ptpNoData sends the same opcode and parameters without a data phase. The error code arrives
    // although the setting is on, because that setting drops the codes of successful steps.
    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x9201, {1, 0, 0}).response, 0x2007u);

    struct Case {
        int body;
        std::uint32_t asked;
        std::uint16_t answered;
    };
    // The answer is the smaller of the two versions: 300 asked for 200 gives 200, and 200 asked
    // for 300 gives 200. The settings are changed while the device stays open, so the new version
    // has to take effect in a running session.
    for (const Case& c : {Case{300, 300, 300}, Case{300, 200, 200}, Case{200, 300, 200}, Case{200, 200, 200}}) {
        settings.pcRemoteVersion = c.body;
        sim::world().setDeviceSettings(sony, settings);
        const auto info = simtest::ptpRead(device.get(), 0x9202, {c.asked});
        ASSERT_GE(info.data.size(), 2u);
        EXPECT_EQ(u16At(info.data, 0), c.answered) << c.body << " asked for " << c.asked;
    }
}

// Settings written whole: in their property's width only, and on a body that needs priority
// taken only once the application has it (before, the write is answered OK and changes
// nothing). PriorityMode itself is one byte.
TEST_F(VirtualCameras, SonyWritesNeedTheirWidthAndPriority) {
    const auto sony = sim::world().plug(sim::CameraSpec::sony());
    auto device = testing_support::openDevice(sony);
    sonyHandshake(device.get());
    // Polls the camera again on each call, so a write that was answered OK but ignored shows as an
    // unchanged value.
    const auto iso = [&] { return sonyProperties(simtest::ptpRead(device.get(), 0x9209, {}).data).at(0xD21E); };
    const std::vector<std::uint8_t> iso800 = {0x20, 0x03, 0, 0};
    const std::vector<std::uint8_t> iso1600 = {0x40, 0x06, 0, 0};
    struct Step {
        std::uint32_t property;
        std::vector<std::uint8_t> value;
        std::uint32_t response;
        std::uint32_t isoAfter;
    };
    // The steps run in one session and build on each other. The ISO stays at 100 until the
    // one-byte write of 1 is accepted, then becomes 800, and the 1600 at the end is ignored
    // because priority has just been given back. Reordering the rows changes the expected values.
    const Step steps[] = {
        {0xD21E, iso800, kOk, 100},           // no priority yet: taken, ignored
        {0xD25A, {1, 0}, 0x201B, 100},        // PriorityMode is an INT8
        {0xD25A, {2}, 0x201C, 100},           // 1 or 0 only
        {0xD25A, {1}, kOk, 100},              // the application's
        {0xD21E, {0x20, 0x03}, 0x201B, 100},  // ISO is a UINT32
        {0xD21E, iso800, kOk, 800},
        {0xD25A, {0}, kOk, 800},      // back to the camera's
        {0xD21E, iso1600, kOk, 800},  // ignored again
    };
    for (const Step& step : steps) {
        EXPECT_EQ(simtest::ptpWrite(device.get(), 0x9205, {step.property}, step.value).response, step.response)
            << std::hex << step.property;
        EXPECT_EQ(iso(), step.isoAfter);
    }
    // Priority is still with the camera after the last step, so the write that follows can succeed
    // only through this setting.
    auto settings = sim::world().deviceSettings(sony);
    settings.ignoresWritesWithoutPriority = false;
    sim::world().setDeviceSettings(sony, settings);
    EXPECT_EQ(simtest::ptpWrite(device.get(), 0x9205, {0xD21E}, iso1600).response, kOk);
    EXPECT_EQ(iso(), 1600u) << "a body that does not need priority";
}

// A body of PC remote 2.00 describes its f-number as a read-only range of any value, refuses
// it whole, and steps through its lens's f-numbers.
TEST_F(VirtualCameras, SonyOlderBodyGivesItsFNumberAsARange) {
    const auto sony = sim::world().plug(sim::CameraSpec::sony());
    auto settings = sim::world().deviceSettings(sony);
    settings.pcRemoteVersion = 200;
    sim::world().setDeviceSettings(sony, settings);
    auto device = testing_support::openDevice(sony);
    sonyHandshake(device.get());
    // Without priority a write may be answered OK and ignored, so priority is taken first. The
    // refusal below then comes from the property itself.
    ASSERT_EQ(simtest::ptpWrite(device.get(), 0x9205, {0xD25A}, {1}).response, kOk);
    // The record is returned by value, because the map it is found in ends with the call.
    const auto fNumber = [&] { return sonyRecords(simtest::ptpRead(device.get(), 0x9209, {}).data).at(0x5007); };
    const SonyRecord before = fNumber();
    EXPECT_EQ(before.getSet, 0);
    EXPECT_EQ(before.form, 1);
    EXPECT_EQ(before.formValues, (std::vector<std::uint32_t>{0, 0xFFFF, 1}));
    EXPECT_EQ(before.current, 280u);
    // 40 01 is 0x0140, or 320, the very value the step below must reach from 280. Had this write
    // taken effect, the step would start from 320 and end beyond it.
    EXPECT_EQ(simtest::ptpWrite(device.get(), 0x9205, {0x5007}, {0x40, 0x01}).response, kNotSupported);
    EXPECT_EQ(simtest::ptpWrite(device.get(), 0x9207, {0x5007}, {0x01}).response, kOk);
    EXPECT_EQ(fNumber().current, 320u) << "the next f-number of the lens";
}

TEST_F(VirtualCameras, NikonCaptureIsAnnouncedWithAnObjectAddedEvent) {
    const auto nikon = sim::world().plug(sim::CameraSpec::nikon());
    auto device = testing_support::openDevice(nikon);
    auto sink = simtest::RecordingSink::make();
    wpd::TaskString cookie;
    // The event is pushed once and cannot be asked for later, so the sink has to be subscribed
    // before the capture.
    ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);

    EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response, kOk);
    ASSERT_TRUE(sink->waitFor(1));
    const auto event = sink->events().at(0);
    EXPECT_EQ(event.eventId, wpd::WPD_EVENT_OBJECT_ADDED);
    // The event must come on a thread other than the one that ran the capture, so a sink has to
    // guard what it shares with its caller.
    EXPECT_NE(event.thread, std::this_thread::get_id());
    const auto object = sim::world().findObject(nikon, event.objectId);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->originalFileName.substr(0, 4), L"DSC_");
    expectValidJpeg(object->data->bytes());
    EXPECT_EQ(device->Unadvise(cookie.get()), S_OK);
}

// A Nikon tells of a changed property (a value taken, its dial) and of a new picture in its
// own event queue (GetEvent, listed only then; u16 count, {u16 code, u32 parameter} each,
// emptied by each read), through WPD as DevicePropChanged, or both, as its world setting
// says; WPD's object-added event comes in every case. Its DeviceInfo reports MTP's
// VendorExtensionID unless the world gives another.
TEST_F(VirtualCameras, NikonTellsOfChangesTheWayItsWorldSettingSays) {
    using Events = sim::DeviceSettings::PropertyEvents;
    // queued says whether the 0x90C7 queue is listed and answers, wpd whether property changes
    // reach the sink. Without a vendorExtension the DeviceInfo has to report 6.
    struct Case {
        Events events;
        bool queued;
        bool wpd;
        std::optional<std::uint32_t> vendorExtension;
    };
    const Case cases[] = {
        {Events::GetEvent, true, false, std::nullopt},
        {Events::Wpd, false, true, 0x0A},
        {Events::Both, true, true, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.events));
        // Each case starts from an empty sink and a new Nikon, so no picture or queued change of
        // the case before can enter its counts.
        sim::world().reset();
        const auto nikon = sim::world().plug(sim::CameraSpec::nikon());
        sim::DeviceSettings settings;
        settings.propertyEvents = c.events;
        settings.vendorExtensionId = c.vendorExtension;
        sim::world().setDeviceSettings(nikon, settings);
        auto device = testing_support::openDevice(nikon);
        auto sink = simtest::RecordingSink::make();
        wpd::TaskString cookie;
        ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);

        const auto info = drivers::readDeviceInfo(simtest::ptpRead(device.get(), 0x1001, {}).data);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->vendorExtension, c.vendorExtension.value_or(6u));
        EXPECT_EQ(info->hasOperation(0x90C7), c.queued);

        // Three things happen in a fixed order: a property written by the host, another turned on
        // the camera, and a picture taken. The queue below must list them in that order.
        EXPECT_EQ(simtest::ptpWrite(device.get(), 0x1016, {0x500F}, {0x40, 0x06}).response, kOk);  // ISO 1600
        sim::world().turnDial(nikon, "aperture", "8.0");
        EXPECT_EQ(simtest::ptpNoData(device.get(), 0x100E, {0, 0}).response, kOk);
        sim::world().drainEvents();
        std::size_t changes = 0, added = 0;
        for (const auto& event : sink->events()) {
            if (event.eventId == wpd::WPD_EVENT_OBJECT_ADDED) ++added;
            // The event's GUID carries the PTP code in the upper half of Data1: 0x4006 becomes
            // 0x40060000, the same code that the queue gives for a changed property.
            if (event.eventId.Data1 == 0x40060000u) ++changes;
        }
        EXPECT_EQ(added, 1u);
        EXPECT_EQ(changes, c.wpd ? 2u : 0u);

        const auto queue = simtest::ptpRead(device.get(), 0x90C7, {});
        if (!c.queued) {
            EXPECT_EQ(queue.response, kNotSupported);
        } else {
            const std::vector<std::uint8_t>& q = queue.data;
            // Two bytes of count and three entries of six make 20 bytes. The entries start at 2, 8
            // and 14, each with its code first and its parameter two bytes later.
            ASSERT_EQ(q.size(), 2u + 3 * 6);
            EXPECT_EQ(u16At(q, 0), 3u);
            EXPECT_EQ(u16At(q, 2), 0x4006u);
            EXPECT_EQ(u32At(q, 4), 0x500Fu);
            EXPECT_EQ(u16At(q, 8), 0x4006u);
            EXPECT_EQ(u32At(q, 10), 0x5007u);
            EXPECT_EQ(u16At(q, 14), 0x4002u);
            const auto picture = sim::world().findObject(nikon, u32At(q, 16));
            ASSERT_TRUE(picture);
            // The picture was taken last, so its object-added event is the last in the sink, also
            // when property changes came through WPD before it. Both ways must name the same
            // object.
            EXPECT_EQ(picture->objectId, sink->events().back().objectId);
            EXPECT_EQ(simtest::ptpRead(device.get(), 0x90C7, {}).data, (std::vector<std::uint8_t>{0, 0}));
        }
        EXPECT_EQ(device->Unadvise(cookie.get()), S_OK);
    }
}

// A DSLR's live view frame is GetLiveViewImg's, a Z body's GetLiveViewImageEx's (the other
// is not served), each the header of the world setting's size, then the JPEG.
TEST_F(VirtualCameras, NikonLiveViewFramesFollowTheBodysGeneration) {
    for (const int header : {64, 128, 384, 512, 1024}) {
        SCOPED_TRACE(header);
        sim::world().reset();
        const auto nikon = sim::world().plug(sim::CameraSpec::nikon());
        sim::DeviceSettings settings;
        settings.liveViewHeader = header;
        sim::world().setDeviceSettings(nikon, settings);
        auto device = testing_support::openDevice(nikon);
        // Header sizes 64, 128 and 384 belong to 0x9203, while 512 and 1024 belong to 0x9428. The
        // DeviceInfo must list the one that is served and not the other.
        const std::uint16_t served = header > 384 ? 0x9428 : 0x9203;
        const std::uint16_t other = header > 384 ? 0x9203 : 0x9428;
        const auto info = drivers::readDeviceInfo(simtest::ptpRead(device.get(), 0x1001, {}).data);
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->hasOperation(served));
        EXPECT_FALSE(info->hasOperation(other));

        EXPECT_EQ(simtest::ptpNoData(device.get(), 0x9201, {}).response, kOk);
        std::optional<std::uint32_t> ready;
        // Asks again while the camera is busy, ten times at most. An empty optional differs from
        // kOk too, so the first pass always runs.
        for (int i = 0; i < 10 && ready != kOk; ++i) ready = simtest::ptpNoData(device.get(), 0x90C8, {}).response;
        EXPECT_EQ(ready, kOk) << "DeviceReady is busy a moment only";
        EXPECT_EQ(simtest::ptpRead(device.get(), other, {}).response, kNotSupported);
        const auto frame = simtest::ptpRead(device.get(), served, {});
        ASSERT_EQ(frame.response, kOk);
        // Stops the test unless at least one byte follows the header, since the copy below starts
        // at that offset.
        ASSERT_GT(frame.data.size(), static_cast<std::size_t>(header));
        expectValidJpeg(std::vector<std::uint8_t>(frame.data.begin() + header, frame.data.end()));
    }
}

// Three makes are plugged in at once and sent overlapping opcodes: 0x9207 captures on the Nikon
// and is refused by the Canon, and 0x100E is the reverse of what one might expect of a standard
// operation, refused by the Canon but served by the generic camera.
TEST_F(VirtualCameras, VendorOperationsFollowTheMakeNotTheOpcode) {
    const auto canon = sim::world().plug(sim::CameraSpec::canon());
    const auto nikon = sim::world().plug(sim::CameraSpec::nikon());
    const auto generic = sim::world().plug(sim::CameraSpec::generic());
    struct Case {
        std::wstring device;
        std::uint16_t opcode;
        std::vector<std::uint32_t> params;
        std::uint32_t response;
    };
    const Case cases[] = {
        {nikon, 0x9207, {0xFFFFFFFF, 0}, kOk},  // Nikon: capture into media
        {canon, 0x9207, {0xD2C2}, kNotSupported}, {generic, 0x9114, {1}, kNotSupported},
        {canon, 0x100E, {0, 0}, kNotSupported},  // EOS bodies capture by remote release
        {generic, 0x100E, {0, 0}, kOk},           {generic, 0x1009, {0x7777}, kInvalidHandle},
    };
    for (const auto& c : cases) {
        auto device = testing_support::openDevice(c.device);
        EXPECT_EQ(simtest::ptpNoData(device.get(), c.opcode, c.params).response, c.response)
            << std::hex << c.opcode << " on " << sim::narrow(c.device);
    }
}

// The camera's own shutter button (the press_shutter action, one picture or a burst): each
// maker tells of the picture as it tells of a remote one, and pictures taken between two
// Canon polls all come with the next one, in the order they were taken.
TEST_F(VirtualCameras, ShutterButtonPicturesAreToldOfTheWayEachMakerTellsOfNewPictures) {
    std::string error;
    auto driver = sim::WorldDriver::installText(
        R"({"cameras":[{"maker":"canon","serial":"CA01"},{"maker":"sony","serial":"SY01"},)"
        R"({"maker":"nikon","serial":"NK01"},{"maker":"generic","serial":"GN01","pictures":0}]})",
        "w.json", error);
    ASSERT_TRUE(driver) << error;
    // The ids come in the order of the file's cameras list, which is what ties the indexes 0 to 3
    // to the four makers.
    const std::vector<std::wstring> ids = sim::world().deviceIds();
    const std::wstring &canon = ids[0], &sony = ids[1];

    // Canon: three presses before one poll, three ObjectAddedEx records in that poll.
    auto canonDevice = testing_support::openDevice(canon);
    auto canonSink = simtest::RecordingSink::make();
    wpd::TaskString canonCookie;
    ASSERT_EQ(canonDevice->Advise(0, canonSink.get(), nullptr, canonCookie.put()), S_OK);
    // Serials are matched without regard to case, and the plain string form takes one picture.
    // With the two of the object form below, three records are due.
    ASSERT_EQ(driver->apply(R"({"press_shutter":"ca01"})"), std::nullopt);
    ASSERT_EQ(driver->apply(R"({"press_shutter":{"serial":"CA01","pictures":2}})"), std::nullopt);
    bool terminated = false;
    const auto records = canonRecords(simtest::ptpRead(canonDevice.get(), 0x9116, {}).data, terminated);
    EXPECT_TRUE(terminated);
    ASSERT_EQ(records.size(), 3u);
    std::uint32_t previous = 0;
    for (const auto& record : records) {
        EXPECT_EQ(record.code, 0xC181u);
        const std::uint32_t handle = u32At(record.bytes, 0x08);
        // Starting from 0, each handle must be larger than the one before, which proves the order
        // and rules out a picture reported twice.
        EXPECT_GT(handle, previous) << "in the order they were taken";
        previous = handle;
        const auto object = sim::world().findObject(canon, handle);
        ASSERT_TRUE(object);
        EXPECT_EQ(u32At(record.bytes, 0x1C), object->data->size());
        const std::string name(reinterpret_cast<const char*>(record.bytes.data()) + 0x28);
        EXPECT_EQ(std::wstring(name.begin(), name.end()), object->originalFileName);
        expectValidJpeg(simtest::ptpRead(canonDevice.get(), 0x1009, {handle}).data);
    }
    EXPECT_TRUE(simtest::ptpRead(canonDevice.get(), 0x9116, {}).data.empty()) << "told of once";

    // Sony: two presses, two shots waiting in memory, drained in the order they were taken.
    auto sonyDevice = testing_support::openDevice(sony);
    ASSERT_EQ(driver->apply(R"({"press_shutter":"SY01"})"), std::nullopt);
    ASSERT_EQ(driver->apply(R"({"press_shutter":"SY01"})"), std::nullopt);
    // The count is read before anything is downloaded, so both presses must still be waiting.
    EXPECT_EQ(sonyProperties(simtest::ptpRead(sonyDevice.get(), 0x9209, {}).data).at(0xD215), 0x8002u);
    for (const wchar_t* name : {L"DSC00152.JPG", L"DSC00153.JPG"}) {
        // Both rounds use the same handle. The download at the end of a round removes the older
        // shot, so the second round finds the next name; the info must be read before it.
        const auto info = simtest::ptpRead(sonyDevice.get(), 0x1008, {kShot});
        ASSERT_EQ(info.response, kOk);
        EXPECT_EQ(infoFileName(info.data), name);
        const auto shot = simtest::ptpRead(sonyDevice.get(), 0x1009, {kShot});
        EXPECT_EQ(shot.data.size(), u32At(info.data, 8));
        expectValidJpeg(shot.data);
    }
    EXPECT_EQ(sonyProperties(simtest::ptpRead(sonyDevice.get(), 0x9209, {}).data).at(0xD215), 0u);

    // Nikon and every other camera: onto the card, announced with WPD's object-added event.
    for (const auto& [serial, id] : {std::pair{"NK01", ids[2]}, std::pair{"GN01", ids[3]}}) {
        SCOPED_TRACE(serial);
        auto device = testing_support::openDevice(id);
        auto sink = simtest::RecordingSink::make();
        wpd::TaskString cookie;
        ASSERT_EQ(device->Advise(0, sink.get(), nullptr, cookie.put()), S_OK);
        ASSERT_EQ(driver->apply(std::string(R"({"press_shutter":")") + serial + "\"}"), std::nullopt);
        ASSERT_TRUE(sink->waitFor(1));
        const auto event = sink->events().at(0);
        EXPECT_EQ(event.eventId, wpd::WPD_EVENT_OBJECT_ADDED);
        const auto object = sim::world().findObject(id, event.objectId);
        ASSERT_TRUE(object);
        expectValidJpeg(object->data->bytes());
        EXPECT_EQ(device->Unadvise(cookie.get()), S_OK);
    }

    // This sink has been subscribed since before the presses, so after draining it would hold any
    // event they had caused.
    sim::world().drainEvents();
    EXPECT_TRUE(canonSink->events().empty()) << "Canon tells of new pictures through its poll only";
    EXPECT_EQ(canonDevice->Unadvise(canonCookie.get()), S_OK);

    EXPECT_EQ(driver->apply(R"({"press_shutter":"XX01"})"), R"(press_shutter: no camera has the serial "XX01")");
    EXPECT_EQ(driver->apply(R"({"press_shutter":7})"), "press_shutter: expected a string, found number");
    EXPECT_EQ(driver->apply(R"({"press_shutter":{"serial":"CA01","pictures":0}})"),
              "press_shutter.pictures: 0 is not a whole number from 1 to 100");
    // An unplugged camera keeps its serial known to the driver, so the message differs from the
    // one for a serial that was never there.
    ASSERT_EQ(driver->apply(R"({"unplug":"CA01"})"), std::nullopt);
    EXPECT_EQ(driver->apply(R"({"press_shutter":"CA01"})"),
              R"(press_shutter: the camera with serial "CA01" is not plugged in)");
}

}  // namespace
