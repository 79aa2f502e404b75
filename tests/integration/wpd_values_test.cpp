// Reading single values out of a WPD values set: what each reader gives for a value that is
// there, and nothing where there is nothing to read.
#include <optional>

#include "support/sim_fixture.h"
#include "wpd/values.h"

namespace {

using testing_support::SimTest;

TEST_F(SimTest, ValueReadersGiveNothingWhereThereIsNothingToRead) {
    EXPECT_EQ(wpd::readStringValue(nullptr, wpd::WPD_OBJECT_ID), "");
    EXPECT_EQ(wpd::readUnsignedLargeValue(nullptr, wpd::WPD_OBJECT_SIZE), std::nullopt);

    wpd::ComPtr<IPortableDeviceValues> values;
    ASSERT_GE(CoCreateInstance(wpd::CLSID_PortableDeviceValues, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDeviceValues, values.putVoid()),
              0);
    EXPECT_EQ(wpd::readStringValue(values.get(), wpd::WPD_OBJECT_ID), "");
    EXPECT_EQ(wpd::readUnsignedLargeValue(values.get(), wpd::WPD_OBJECT_SIZE), std::nullopt);

    // Values of another type are not read as these.
    values->SetGuidValue(wpd::WPD_OBJECT_ID, wpd::WPD_EVENT_OBJECT_ADDED);
    values->SetStringValue(wpd::WPD_OBJECT_SIZE, L"12");
    EXPECT_EQ(wpd::readStringValue(values.get(), wpd::WPD_OBJECT_ID), "");
    EXPECT_EQ(wpd::readUnsignedLargeValue(values.get(), wpd::WPD_OBJECT_SIZE), std::nullopt);

    // Wide text holds UTF-16 code units on both builds: a character beyond the BMP is a pair.
    values->SetStringValue(wpd::WPD_OBJECT_ID, L"o\u00e9\xD83D\xDE00");
    values->SetUnsignedLargeIntegerValue(wpd::WPD_OBJECT_SIZE, 0x100000000ull);
    EXPECT_EQ(wpd::readStringValue(values.get(), wpd::WPD_OBJECT_ID), "o\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(wpd::readUnsignedLargeValue(values.get(), wpd::WPD_OBJECT_SIZE), 0x100000000ull);
}

}  // namespace
