// Text that only a build with UTF-16 wide text shows: the Windows build turns every path and
// name into UTF-16 at the platform boundary and back. A camera name and a path with
// characters beyond ASCII and beyond the Basic Multilingual Plane (a surrogate pair in
// UTF-16) must give the same lines and the same file on both builds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/host_view.h"
#include "support/files.h"
#include "support/jpeg_check.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using testing_support::readFile;

TEST(WideText, CameraNameAndDownloadPathBeyondAsciiAndTheBmp) {
    std::string pattern = (fs::temp_directory_path() / "brindle-wide-text.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    // Two bytes, three bytes and four bytes (U+1F4F7, U+1F642) in UTF-8.
    const std::string name = "Nikon Z 9 \xF0\x9F\x93\xB7 \xC3\x84rger";
    const std::string folder = "\xC3\x84rger";                                 // Ärger
    const std::string file = "\xE5\x86\x99\xE7\x9C\x9F \xF0\x9F\x99\x82.jpg";  // 写真 🙂.jpg
    const fs::path world = dir / "world.json";
    std::ofstream(world) << R"({"cameras":[{"maker":"nikon","serial":"NK01","name":)" << jsonString(name) << "}]}";

    BridgeProcess bridge({"--interactive", "--world", world.string()});
    const std::optional<Line> attached = bridge.waitForEvent("camera_attached");
    ASSERT_TRUE(attached) << bridge.rawOutput();
    const std::string id = attached->json.value("camera_id", "");
    EXPECT_EQ(attached->raw,
              R"({"event":"camera_attached","camera_id":)" + jsonString(id) + R"(,"name":)" + jsonString(name) +
                  R"(,"model":)" + jsonString(name) +
                  R"(,"vendor_id":1200,"product_id":0,"can_trigger":true,"can_shutter_on_camera":true})");
    bridge.send(command("connect", id));
    ASSERT_TRUE(bridge.waitForEvent("session_opened")) << bridge.rawOutput();

    // "o3" is a picture the virtual Nikon has on its card from the start; the plain copy is
    // what the wide one must equal.
    auto download = [&](const std::string& path) {
        const std::size_t mark = bridge.mark();
        bridge.send(R"({"command":"download","camera_id":)" + jsonString(id) + R"(,"item_id":"o3","path":)" +
                    jsonString(path) + "}");
        EXPECT_TRUE(bridge.waitFor([](const Line& l) {
            return l.event() == "download_finished" || l.event() == "download_failed";
        })) << bridge.rawOutput();
        return commandLines(bridge.since(mark));
    };
    const std::string plain = (dir / "plain.jpg").string();
    const std::string wide = (dir / folder / file).string();
    const std::vector<std::string> plainLines = download(plain);
    const std::vector<std::string> wideLines = download(wide);
    bridge.send(R"({"command":"shutdown"})");
    EXPECT_EQ(bridge.wait(), 0);

    ASSERT_EQ(plainLines.size(), 2u) << bridge.rawOutput();
    const Bytes expected = readFile(plain).value_or(Bytes{});
    ASSERT_FALSE(expected.empty());
    const std::string size = std::to_string(expected.size());
    EXPECT_EQ(wideLines,
              (std::vector<std::string>{R"({"event":"download_progress","camera_id":)" + jsonString(id) +
                                            R"(,"item_id":"o3","done":)" + size + R"(,"total":)" + size + "}",
                                        R"({"event":"download_finished","camera_id":)" + jsonString(id) +
                                            R"(,"item_id":"o3","path":)" + jsonString(wide) + "}"}));

    // On disk: the file in its folder, named byte for byte as asked.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{file});
    EXPECT_EQ(readFile(dir / folder / file), expected);
    EXPECT_TRUE(testing_support::decodeJpeg(expected));
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace e2e
