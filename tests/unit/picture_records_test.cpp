// What the bridge reads of the pictures cameras tell of: ObjectAddedEx records in Canon event
// data, and the name, size and format in a PTP ObjectInfo dataset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/canon/added_objects.h"
#include "drivers/sony/property_data.h"
#include "objects/object_info_dataset.h"

namespace {

// Builds test data field by field. Each writer returns the object itself, so a record reads as one
// chain, and integers go in low byte first.
class Bytes {
public:
    Bytes& u16(std::uint32_t v) { return put(v, 2); }
    Bytes& u32(std::uint64_t v) { return put(v, 4); }
    Bytes& u64(std::uint64_t v) { return put(v, 8); }
    Bytes& zeros(std::size_t n) {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    Bytes& text(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& append(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }
    std::size_t size() const { return bytes_.size(); }

private:
    Bytes& put(std::uint64_t v, int width) {
        // Takes the lowest width bytes of v: u16(0x3801) appends 01 38, and higher bits are
        // dropped.
        for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<std::uint8_t> bytes_;
};

// An ObjectAddedEx record as an EOS body writes it (0xC181: u32 size at 0x1C, name at 0x28;
// 0xC1A7: u64 size at 0x1C, name at 0x2C).
std::vector<std::uint8_t> objectAdded(std::uint32_t handle, std::uint64_t size, const std::string& name,
                                      bool wide = false, std::uint16_t format = 0x3801) {
    Bytes body;
    // Offsets count from the start of the record, whose 8-byte head is put on last: the handle is
    // at 0x08, the format at 0x10, and the zeros fill 0x12 up to the size at 0x1C.
    body.u32(handle).u32(0x00010001).u16(format).zeros(0x1C - 0x12);
    // From 0x1C the wide form has 16 bytes before the name, ending at 0x2C; the other has 12,
    // ending at 0x28.
    if (wide) {
        body.u64(size).u32(0x90000002).u32(0);
    } else {
        body.u32(size).u32(0x90000002).zeros(4);
    }
    body.text(name).zeros(1);
    const std::vector<std::uint8_t> rest = body.take();
    // The size counts its own head: a 12-letter name in the narrow form gives 8 + 32 + 13 = 53.
    return Bytes().u32(8 + rest.size()).u32(wide ? 0xC1A7 : 0xC181).append(rest).take();
}

std::vector<std::uint8_t> propertyChanged() { return Bytes().u32(16).u32(0xC189).u32(0xD101).u32(0x30).take(); }
std::vector<std::uint8_t> terminator() { return Bytes().u32(8).u32(0).take(); }

std::string describe(const std::vector<drivers::CanonAddedObject>& objects) {
    std::string out;
    // Handles come out in decimal, 0x91 as 145. The whole list is one string, so a missing, extra
    // or misplaced picture shows in a single comparison.
    for (const auto& o : objects) out += std::to_string(o.handle) + ":" + o.name + ":" + std::to_string(o.size) + " ";
    return out;
}

TEST(CanonAddedObjects, EveryRecordOfAPollInOrder) {
    const auto three = Bytes()
                           .append(propertyChanged())
                           .append(objectAdded(0x91, 5000, "IMG_0001.JPG"))
                           .append(objectAdded(0x92, 6000, "IMG_0002.CR3"))
                           .append(propertyChanged())
                           .append(objectAdded(0x93, 7000, "IMG_0003.JPG"))
                           .append(terminator())
                           .take();
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::string expected;
    };
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t n) {
        bytes.resize(n);
        return bytes;
    };
    auto withoutNul = [](std::vector<std::uint8_t> record) {
        record.pop_back();
        // The size must shrink with the record, or the record would look cut short. Writing the
        // low byte is enough while the size stays below 256: here it is 52.
        record[0] = static_cast<std::uint8_t>(record.size());
        return record;
    };
    const auto first = objectAdded(0x91, 5000, "IMG_0001.JPG");
    // The cut keeps the 16-byte property record, the 53 bytes of the first picture and 20 of the
    // second, fewer than its declared size. The record too short for a name has 8 + 4 + 0x1C =
    // 0x28 bytes, so it ends exactly where the name would start.
    const Case cases[] = {
        {"three pictures among other records", three,
         "145:IMG_0001.JPG:5000 146:IMG_0002.CR3:6000 147:IMG_0003.JPG:7000 "},
        {"nothing pending", {}, ""},
        {"only the terminator", terminator(), ""},
        {"no terminator: the records that fit", Bytes().append(first).take(), "145:IMG_0001.JPG:5000 "},
        {"a record cut short ends the reading", cut(three, 16 + first.size() + 20), "145:IMG_0001.JPG:5000 "},
        {"nothing after the terminator counts", Bytes().append(terminator()).append(first).take(), ""},
        {"a size below 8 ends the reading", Bytes().u32(4).u32(0xC181).append(first).take(), ""},
        {"the 64-bit form", objectAdded(0x94, 5'000'000'000ull, "MVI_0004.MP4", true), "148:MVI_0004.MP4:5000000000 "},
        {"a folder is no picture", objectAdded(0x95, 0, "101CANON", false, 0x3001), ""},
        {"too short for a file name", Bytes().u32(0x28).u32(0xC181).u32(0x96).zeros(0x1C).take(), ""},
        {"a name without its NUL ends with the record", withoutNul(objectAdded(0x97, 10, "IMG_0007.JPG")),
         "151:IMG_0007.JPG:10 "},
        {"bytes above ASCII as Latin-1", objectAdded(0x98, 1, "CAF\xC9.JPG"), "152:CAF\xC3\x89.JPG:1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(drivers::canonAddedObjects(c.data)), c.expected);
    }
}

// An idle body answers with the terminator alone: no record, whatever follows it.
TEST(CanonEventsIdle, OnlyWhenTheDataBeginsWithTheTerminator) {
    EXPECT_TRUE(drivers::canonEventsIdle(terminator()));
    EXPECT_TRUE(drivers::canonEventsIdle(Bytes().append(terminator()).u32(0).take())) << "with padding after it";
    EXPECT_FALSE(drivers::canonEventsIdle({}));
    EXPECT_FALSE(drivers::canonEventsIdle(Bytes().u32(8).u16(0).take())) << "cut short";
    EXPECT_FALSE(drivers::canonEventsIdle(Bytes().append(propertyChanged()).append(terminator()).take()));
}

// GetAllExtDevicePropInfo data: ObjectInMemory found behind records of every form and of the
// types bodies use, and not guessed at when the data cannot be read up to it.
TEST(SonyPropertyData, ShotsWaitingBehindRecordsOfEveryForm) {
    auto head = [](Bytes& b, std::uint16_t code, std::uint16_t type) -> Bytes& {
        return b.u16(code).u16(type).zeros(2);
    };
    // Ends with the value under test and one zero byte, which the cut further down relies on.
    auto inMemory = [&](std::uint32_t value) {
        Bytes b;
        return head(b, 0xD215, 0x0004).u16(0).u16(value).zeros(1).take();
    };
    // After the two values comes a form byte, and append({2}) adds just that one byte: 2 for lists
    // of values, 1 for a range, 0 for neither. Here a count of 3 precedes the three values.
    Bytes enumU16;  // F-number: an enumeration
    head(enumU16, 0x5007, 0x0004).u16(280).u16(280).append({2}).u16(3).u16(280).u16(400).u16(560);
    Bytes rangeI16;  // exposure compensation: a range
    head(rangeI16, 0x5010, 0x0003).u16(0).u16(0).append({1}).u16(0xF448).u16(3000).u16(333);
    // Each list carries its own count, two values and then one. Stopping after the first would
    // leave the reader in the middle of a record.
    Bytes twoLists;  // a 2024 body: a second enumeration list
    head(twoLists, 0xD21E, 0x0006).u32(100).u32(100).append({2}).u16(2).u32(100).u32(200).u16(1).u32(100);
    // The count byte includes the closing NUL, so 3 stands for A, B and 0.
    Bytes text;  // a string property
    head(text, 0xD222, 0xFFFF).append({3}).u16('A').u16('B').u16(0).append({3}).u16('A').u16('B').u16(0).append({0});
    Bytes array;  // an array of u16
    head(array, 0xD223, 0x4004).u32(2).u16(1).u16(2).u32(1).u16(7).append({0});
    Bytes wide;  // a 64-bit value
    head(wide, 0xD224, 0x0008).u64(1).u64(2).append({0});

    auto data = [](const std::vector<std::vector<std::uint8_t>>& records) {
        Bytes b;
        b.u32(records.size()).u32(0);
        for (const auto& r : records) b.append(r);
        return b.take();
    };
    // take() empties the builders, so the records are kept here and copied for each data set.
    const std::vector<std::vector<std::uint8_t>> before = {enumU16.take(), rangeI16.take(), twoLists.take(),
                                                           text.take(),    array.take(),    wide.take()};
    // The record looked for goes last: it is found only if each of the six before it is stepped
    // over by its exact length.
    auto with = [&](std::uint32_t value) {
        auto records = before;
        records.push_back(inMemory(value));
        return data(records);
    };
    EXPECT_EQ(drivers::sonyShotsWaiting(with(0)), 0u);
    EXPECT_EQ(drivers::sonyShotsWaiting(with(1)), 0u) << "1: a shot on its way, not ready";
    // 0x8000 marks the shots as ready and the lower bits count them, so 0x8003 gives 3, while 1
    // without the mark gives 0.
    EXPECT_EQ(drivers::sonyShotsWaiting(with(0x8001)), 1u);
    EXPECT_EQ(drivers::sonyShotsWaiting(with(0x8003)), 3u);
    EXPECT_EQ(drivers::sonyPropertyValue(with(0), 0x5007), 280u);
    // The record holds 1 and then 2; the second of the two values is the one returned.
    EXPECT_EQ(drivers::sonyPropertyValue(with(0), 0xD224), 2u);

    EXPECT_EQ(drivers::sonyShotsWaiting(data(before)), std::nullopt) << "not in the data";
    auto cut = with(0x8001);
    // The last three bytes are the value and the form byte, so the record's start is there but its
    // value is missing.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(drivers::sonyShotsWaiting(cut), std::nullopt);
    Bytes unknownType;
    head(unknownType, 0xD230, 0x0020).u16(0).u16(0).append({0});
    // The record behind the unknown type is complete and says one shot is ready, yet it must not
    // be reached, since the length of the one before it cannot be told.
    EXPECT_EQ(drivers::sonyShotsWaiting(data({unknownType.take(), inMemory(0x8001)})), std::nullopt)
        << "a type it cannot step over ends the reading";
    EXPECT_EQ(drivers::sonyShotsWaiting({}), std::nullopt);
}

// ObjectInfo: StorageID u32, ObjectFormat u16, ProtectionStatus u16, ObjectCompressedSize u32,
// ... then at 52 the file name as a PTP string.
std::vector<std::uint8_t> objectInfo(std::uint16_t format, std::uint32_t size, const std::u16string& name) {
    Bytes b;
    // The four fields take 12 bytes; zeros fill up to the name at 52.
    b.u32(0x00010000).u16(format).u16(0).u32(size).zeros(52 - 12);
    if (name.empty()) {
        b.zeros(1);  // no characters at all
    } else {
        // The count is in UTF-16 units and includes the closing NUL, so DSC00152.JPG gives 13; a
        // surrogate pair counts as two.
        b.append({static_cast<std::uint8_t>(name.size() + 1)});
        for (char16_t c : name) b.u16(c);
        b.u16(0);
    }
    b.zeros(3);  // the three empty date and keyword strings
    return b.take();
}

TEST(ObjectInfoDataset, NameSizeAndFormat) {
    const auto sony = objectInfo(0x3801, 4'567'890, u"DSC00152.JPG");
    const auto read = objects::readObjectInfo(sony);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format, 0x3801);
    EXPECT_EQ(read->size, 4'567'890u);
    EXPECT_EQ(read->name, "DSC00152.JPG");

    EXPECT_EQ(objects::readObjectInfo(objectInfo(0xB101, 0xFFFFFFFF, u"\u00C4\U0001F4F7.ARW"))->name,
              "\xC3\x84\xF0\x9F\x93\xB7.ARW")
        << "UCS-2 beyond ASCII, a surrogate pair included";
    EXPECT_EQ(objects::readObjectInfo(objectInfo(0x3801, 1, u""))->name, "");

    auto cut = sony;
    // The count still says 13 units, but only five are left.
    cut.resize(52 + 1 + 2 * 5);
    EXPECT_FALSE(objects::readObjectInfo(cut)) << "the name runs past the end";
    cut.resize(52);
    EXPECT_FALSE(objects::readObjectInfo(cut));
    EXPECT_FALSE(objects::readObjectInfo({}));
}

}  // namespace
