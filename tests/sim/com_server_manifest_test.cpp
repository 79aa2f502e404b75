// The COM server DLL's manifest against the platform's class table: brindle.exe finds under
// wine (and on Windows) exactly the classes the native platform creates, each with the
// threading model that lets every apartment use it directly.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "core/class_table.h"
#include "core/guid_format.h"
#include "sim/world.h"

namespace {

TEST(ComServerManifest, NamesEveryClassOfThePlatformWithThreadingModelBoth) {
    std::ifstream in(std::string(BRINDLE_SOURCE_DIR) + "/sim/com_server/brindle.exe.manifest.in");
    ASSERT_TRUE(in) << "manifest template not found";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    std::map<std::string, std::string> manifest;  // CLSID -> threading model
    const std::regex comClass(R"re(<comClass\s+clsid="(\{[0-9A-F-]{36}\})"\s+threadingModel="(\w+)"\s*/>)re");
    for (std::sregex_iterator it(text.begin(), text.end(), comClass), end; it != end; ++it)
        manifest[(*it)[1]] = (*it)[2];

    std::map<std::string, std::string> expected;
    for (const auto& entry : sim::detail::allClasses())
        expected[sim::narrow(sim::detail::guidText(entry.clsid))] = "Both";
    EXPECT_EQ(manifest, expected);
}

}  // namespace
