// What the bridge reads of the pictures cameras tell of: ObjectAddedEx records in Canon event
// data, and the name, size and format in a PTP ObjectInfo dataset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/canon/added_objects.h"
#include "objects/object_info_dataset.h"

namespace {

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
    body.u32(handle).u32(0x00010001).u16(format).zeros(0x1C - 0x12);
    if (wide) {
        body.u64(size).u32(0x90000002).u32(0);
    } else {
        body.u32(size).u32(0x90000002).zeros(4);
    }
    body.text(name).zeros(1);
    const std::vector<std::uint8_t> rest = body.take();
    return Bytes().u32(8 + rest.size()).u32(wide ? 0xC1A7 : 0xC181).append(rest).take();
}

std::vector<std::uint8_t> propertyChanged() { return Bytes().u32(16).u32(0xC189).u32(0xD101).u32(0x30).take(); }
std::vector<std::uint8_t> terminator() { return Bytes().u32(8).u32(0).take(); }

std::string describe(const std::vector<drivers::CanonAddedObject>& objects) {
    std::string out;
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
        record[0] = static_cast<std::uint8_t>(record.size());
        return record;
    };
    const auto first = objectAdded(0x91, 5000, "IMG_0001.JPG");
    const Case cases[] = {
        {"three pictures among other records", three, "145:IMG_0001.JPG:5000 146:IMG_0002.CR3:6000 147:IMG_0003.JPG:7000 "},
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

// ObjectInfo: StorageID u32, ObjectFormat u16, ProtectionStatus u16, ObjectCompressedSize u32,
// ... then at 52 the file name as a PTP string.
std::vector<std::uint8_t> objectInfo(std::uint16_t format, std::uint32_t size, const std::u16string& name) {
    Bytes b;
    b.u32(0x00010000).u16(format).u16(0).u32(size).zeros(52 - 12);
    if (name.empty()) {
        b.zeros(1);  // no characters at all
    } else {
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
    cut.resize(52 + 1 + 2 * 5);
    EXPECT_FALSE(objects::readObjectInfo(cut)) << "the name runs past the end";
    cut.resize(52);
    EXPECT_FALSE(objects::readObjectInfo(cut));
    EXPECT_FALSE(objects::readObjectInfo({}));
}

}  // namespace
