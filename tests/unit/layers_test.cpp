// The program's folders are layers (docs/architecture.md): a file may include its own
// folder and the folders of lower layers, never a folder beside or above its own. This reads
// every include of src/ and names each one that runs the wrong way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first. Folders of one rank do not use each other.
const std::map<std::string, int> kLayers = {
    {"json", 0},    {"wpd", 0},     {"settings", 0}, {"events", 1},   {"camera", 2},    {"objects", 3},
    {"session", 3}, {"drivers", 4}, {"pictures", 4}, {"liveview", 4}, {"discovery", 5}, {"app", 6},
};

bool mayInclude(const std::string& from, const std::string& to) {
    return from == to || kLayers.at(to) < kLayers.at(from);
}

// The folder of src/ a path lies in: its first component.
std::string folderOf(const fs::path& relative) { return relative.begin()->string(); }

struct Finding {
    std::vector<std::string> unknownFolders;  // a folder of src/ the table does not know
    std::vector<std::string> upward;          // "file:line includes path"
    int includesRead = 0;
};

Finding scan(const fs::path& src) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    Finding finding;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        const fs::path relative = fs::relative(entry.path(), src);
        const std::string from = folderOf(relative);
        if (!kLayers.contains(from)) {
            finding.unknownFolders.push_back(relative.generic_string());
            continue;
        }
        std::ifstream file(entry.path());
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, kInclude)) continue;
            ++finding.includesRead;
            const fs::path included(match[1].str());
            const std::string to = folderOf(included);
            const std::string where =
                relative.generic_string() + ":" + std::to_string(number) + " includes " + included.generic_string();
            // A quoted include names a folder of src/ (or sits beside the file in it).
            if (!kLayers.contains(to)) {
                if (!fs::exists(entry.path().parent_path() / included)) finding.upward.push_back(where + " (unknown)");
                continue;
            }
            if (!mayInclude(from, to)) finding.upward.push_back(where);
        }
    }
    std::sort(finding.upward.begin(), finding.upward.end());
    return finding;
}

TEST(Layers, NoIncludeRunsBackUpTheLayers) {
    const Finding finding = scan(fs::path(BRINDLE_SOURCE_DIR) / "src");
    EXPECT_GT(finding.includesRead, 0) << "no include read: is BRINDLE_SOURCE_DIR the source tree?";
    EXPECT_EQ(finding.unknownFolders, std::vector<std::string>{}) << "a new folder of src/ needs its layer";
    EXPECT_EQ(finding.upward, std::vector<std::string>{});
}

// The scan finds what it is for: a small tree with one include upwards, one sideways, and
// the allowed ones.
TEST(Layers, TheScanNamesUpwardAndSidewaysIncludes) {
    const fs::path root = fs::temp_directory_path() / ("brindle_layers_" + std::to_string(getpid()));
    fs::remove_all(root);
    const auto write = [&](const std::string& file, const std::string& text) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << text;
    };
    write("objects/a.cpp", "#include \"objects/a.h\"\n#include \"camera/camera.h\"\n#include \"app/routes.h\"\n");
    write("objects/a.h", "#pragma once\n#include \"wpd/platform.h\"\n");
    write("session/b.cpp", "#include <vector>\n  #  include \"objects/a.h\"\n");

    const Finding finding = scan(root);
    fs::remove_all(root);
    EXPECT_EQ(finding.includesRead, 5);
    EXPECT_EQ(finding.upward, std::vector<std::string>(
                                  {"objects/a.cpp:3 includes app/routes.h", "session/b.cpp:2 includes objects/a.h"}));
}

}  // namespace
