// Pictures matched to the releases a camera was asked for, in order: the camera's own button,
// a release that never brings a picture, and a second file of one shot.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "camera/releases.h"

namespace {

using namespace std::chrono_literals;
using camera::Releases;

// The release each picture gets, as "n" or "-" for none, for pictures named by `names`.
std::vector<std::string> matchAll(Releases& releases, const std::vector<std::string>& names,
                                  Releases::Clock::time_point at, const std::set<std::uint64_t>& waitedFor = {}) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        const auto r = releases.match({"item", name, 1}, at, [&](std::uint64_t n) { return waitedFor.count(n) != 0; });
        out.push_back(r ? std::to_string(*r) : "-");
    }
    return out;
}

TEST(Releases, PicturesFollowTheReleasesInOrder) {
    const auto t0 = Releases::Clock::now();
    struct Case {
        const char* name;
        int releases;                       // made at t0
        std::vector<std::string> pictures;  // told of at `after`
        std::chrono::seconds after;
        std::set<std::uint64_t> waitedFor;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one picture each, in order", 2, {"A.JPG", "B.JPG"}, 1s, {}, {"1", "2"}},
        {"no release open: the camera's own button", 0, {"A.JPG"}, 1s, {}, {"-"}},
        {"more pictures than releases", 1, {"A.JPG", "B.JPG"}, 1s, {}, {"1", "-"}},
        {"RAW and JPEG of one shot belong to one release",
         2,
         {"IMG_1.CR3", "IMG_1.JPG", "IMG_2.CR3"},
         1s,
         {},
         {"1", "-", "2"}},
        {"the same name twice is two shots", 2, {"capture.jpg", "capture.jpg"}, 1s, {}, {"1", "2"}},
        {"releases nobody waits for are forgotten", 2, {"A.JPG"}, 31s, {}, {"-"}},
        {"but not while a capture waits", 2, {"A.JPG"}, 31s, {2}, {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Releases releases;
        for (int i = 0; i < c.releases; ++i) releases.add(t0);
        EXPECT_EQ(matchAll(releases, c.pictures, t0 + c.after, c.waitedFor), c.expected);
    }
}

TEST(Releases, AnEndedSessionForgetsWhatWasAsked) {
    Releases releases;
    releases.add();
    releases.add();
    releases.clear();
    EXPECT_EQ(releases.open(), 0u);
    EXPECT_EQ(matchAll(releases, {"A.JPG"}, Releases::Clock::now()), std::vector<std::string>{"-"});
    EXPECT_EQ(releases.add(), 3u) << "numbers go on";
}

}  // namespace
