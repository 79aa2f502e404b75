// The cameras' datasets the settings are read from: standard property descriptions and
// DeviceInfo, a Sony body's property data, an EOS body's property records and a Nikon
// body's event queue.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/canon/property_records.h"
#include "drivers/nikon/event_queue.h"
#include "drivers/standard/device_info.h"
#include "drivers/standard/property_desc.h"
#include "drivers/sony/property_records.h"

// A namespace of the file's own, so that its helpers keep their names in a unity build.
namespace {
namespace settings_datasets {

using Bytes = std::vector<std::uint8_t>;

// Little-endian bytes, as cameras send them.
class Le {
public:
    Le& u8(std::uint64_t v) { return put(v, 1); }
    Le& u16(std::uint64_t v) { return put(v, 2); }
    Le& u32(std::uint64_t v) { return put(v, 4); }
    Le& str(const std::u16string& s) {
        if (s.empty()) return u8(0);
        u8(s.size() + 1);
        for (char16_t c : s) u16(c);
        return u16(0);
    }
    Le& u16s(const std::vector<std::uint16_t>& values) {
        u32(values.size());
        for (auto v : values) u16(v);
        return *this;
    }
    Bytes bytes() const { return b_; }

private:
    Le& put(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes b_;
};

TEST(SettingsDatasets, StandardPropertyDescriptions) {
    // ExposureBiasCompensation, INT16, a range of thirds.
    const Bytes range = Le().u16(0x5010).u16(3).u8(1).u16(0).u16(0xFD65).u8(1).u16(0xF448).u16(3000).u16(1000).bytes();
    const auto bias = drivers::readPropertyDesc(range);
    ASSERT_TRUE(bias);
    EXPECT_EQ(bias->current, -667);
    EXPECT_TRUE(bias->settable);
    EXPECT_EQ(bias->allowed, (std::vector<std::int64_t>{-3000, -2000, -1000, 0, 1000, 2000, 3000}));

    // WhiteBalance, UINT16, an enumeration.
    const Bytes list = Le().u16(0x5005).u16(4).u8(1).u16(2).u16(4).u8(2).u16(3).u16(2).u16(4).u16(0x8010).bytes();
    const auto wb = drivers::readPropertyDesc(list);
    ASSERT_TRUE(wb);
    EXPECT_EQ(wb->current, 4);
    EXPECT_EQ(wb->allowed, (std::vector<std::int64_t>{2, 4, 0x8010}));

    // Cut short within its list, or of a type that is no integer: nothing.
    EXPECT_FALSE(drivers::readPropertyDesc(Bytes(list.begin(), list.end() - 1)));
    EXPECT_FALSE(drivers::readPropertyDesc(Le().u16(0x5004).u16(0xFFFF).u8(0).u8(0).u8(0).u8(0).bytes()));
}

TEST(SettingsDatasets, DeviceInfo) {
    const Bytes dataset = Le().u16(100)
                              .u32(0x0A)
                              .u16(100)
                              .str(u"microsoft.com: 1.0")
                              .u16(0)
                              .u16s({0x1001, 0x90C1})
                              .u16s({0x4006})
                              .u16s({0x5001, 0x500F})
                              .u16s({})
                              .u16s({0x3801})
                              .str(u"Nikon Corporation")
                              .str(u"Z 6")
                              .str(u"Ver.3.40")
                              .str(u"NK01")
                              .bytes();
    const auto info = drivers::readDeviceInfo(dataset);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->vendorExtension, 0x0Au);
    EXPECT_TRUE(info->hasOperation(0x90C1));
    EXPECT_TRUE(info->hasProperty(0x500F));
    EXPECT_FALSE(info->hasProperty(0x5007));
    EXPECT_EQ(info->manufacturer, "Nikon Corporation");
    EXPECT_EQ(info->serial, "NK01");
    EXPECT_FALSE(drivers::readDeviceInfo(Bytes(dataset.begin(), dataset.end() - 3)));

    // Who made it, by the name's start in any letter case.
    drivers::DeviceInfo named;
    for (const char* maker : {"Nikon Corporation", "NIKON", "nikon"}) {
        named.manufacturer = maker;
        EXPECT_TRUE(named.madeBy("Nikon")) << maker;
    }
    for (const char* maker : {"", "Niko", "FUJIFILM", "Made by Nikon"}) {
        named.manufacturer = maker;
        EXPECT_FALSE(named.madeBy("Nikon")) << maker;
    }
}

// A Nikon body's event queue: u16 count, then {u16 code, u32 parameter} each; a count the
// data does not hold gives the entries that are there whole.
TEST(SettingsDatasets, NikonEventQueue) {
    using Events = std::vector<std::pair<std::uint16_t, std::uint32_t>>;
    const auto read = [](const Bytes& data) {
        Events events;
        for (const camera::DeviceEvent& e : drivers::nikon::readEventQueue(data)) {
            EXPECT_EQ(e.params.size(), 1u);
            events.emplace_back(e.code, e.params.at(0));
        }
        return events;
    };
    const Bytes two = Le().u16(2).u16(0x4006).u32(0x500F).u16(0x4002).u32(0x1234).bytes();
    EXPECT_EQ(read(two), (Events{{0x4006, 0x500F}, {0x4002, 0x1234}}));
    EXPECT_EQ(read(Le().u16(0).bytes()), Events{});
    EXPECT_EQ(read({}), Events{});
    EXPECT_EQ(read(Bytes(two.begin(), two.end() - 1)), (Events{{0x4006, 0x500F}}));
    EXPECT_EQ(read(Le().u16(0xFFFF).u16(0x4006).u32(0x5007).bytes()), (Events{{0x4006, 0x5007}}));
}

// Records of every form, and a body from 2024 that follows an enumeration with a second one.
TEST(SettingsDatasets, SonyPropertyData) {
    Le data;
    data.u32(4).u32(0);
    data.u16(0x5007).u16(4).u8(1).u8(1).u16(280).u16(400).u8(2).u16(2).u16(280).u16(400).u16(1).u16(560);
    data.u16(0x5010).u16(3).u8(1).u8(1).u16(0).u16(0xFED4).u8(1).u16(0xFED4).u16(300).u16(300);
    data.u16(0xD215).u16(4).u8(0).u8(1).u16(0).u16(0x8001).u8(0);
    data.u16(0xD21E).u16(6).u8(1).u8(1).u32(100).u32(0xFFFFFF).u8(2).u16(2).u32(100).u32(0xFFFFFF);
    const auto records = drivers::sonyPropertyRecords(data.bytes());
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].current, 400);
    EXPECT_EQ(records[0].allowed, (std::vector<std::int64_t>{280, 400}));
    EXPECT_EQ(records[1].current, -300);
    EXPECT_EQ(records[1].allowed, (std::vector<std::int64_t>{-300, 0, 300}));
    ASSERT_TRUE(records[1].range);
    EXPECT_EQ(records[1].range->low, -300);
    EXPECT_EQ(records[1].range->high, 300);
    EXPECT_FALSE(records[0].range);
    EXPECT_EQ(records[2].code, 0xD215);
    EXPECT_FALSE(records[2].settable);
    EXPECT_EQ(records[3].current, 0xFFFFFF);
}

TEST(SettingsDatasets, CanonPropertyRecords) {
    Le data;
    data.u32(16).u32(0xC189).u32(0xD103).u32(0x68);                          // ISO 1600
    data.u32(28).u32(0xC18A).u32(0xD103).u32(3).u32(2).u32(0x48).u32(0x68);  // its list
    data.u32(24).u32(0xC18A).u32(0xD101).u32(1).u32(1).u32(0x30);            // a list of another type
    data.u32(0x30).u32(0xC181).u32(0x91).u32(0x10001).u32(0);                // a record of another kind, cut
    const Bytes bytes = data.bytes();
    const auto records = drivers::canonPropertyRecords(Bytes(bytes.begin(), bytes.begin() + 16 + 28 + 24));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].property, 0xD103u);
    EXPECT_FALSE(records[0].isList);
    EXPECT_EQ(records[0].value, 0x68u);
    EXPECT_TRUE(records[1].isList);
    EXPECT_EQ(records[1].allowed, (std::vector<std::int64_t>{0x48, 0x68}));
    // A record that runs past the data ends the reading.
    EXPECT_EQ(drivers::canonPropertyRecords(bytes).size(), 2u);
}

}  // namespace settings_datasets
}  // namespace
