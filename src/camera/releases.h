// The releases the bridge asked a camera for, in order, and the matching of the pictures the
// camera tells of to them: the camera takes its pictures in the order it was released, so
// the oldest release whose picture has not come is the release of the next picture.
//
// Limits, which the host protocol's documentation repeats: a picture the camera's own button
// takes while a release is open counts as that release's; a release that brings no picture
// (the camera could not take it) keeps its claim on the next picture until it is forgotten,
// kForgetAfter after it was made, unless a capture still waits for it; a second file of the
// same shot (RAW and JPEG: the same name but another extension, told of right after the
// first) belongs to the release of the first and is no release's picture of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "camera/driver.h"

namespace camera {

class Releases {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kForgetAfter{30};

    // A release was made now: its number (1, 2, ... for the camera).
    std::uint64_t add(Clock::time_point now = Clock::now());

    // The release the picture belongs to, if any, taking it off the list. Releases older than
    // kForgetAfter for which `waitedFor` says no are forgotten first.
    std::optional<std::uint64_t> match(const Picture& picture, Clock::time_point now,
                                       const std::function<bool(std::uint64_t release)>& waitedFor);

    // The session ended: what the camera was asked before is no longer coming.
    void clear();

    std::size_t open() const { return open_.size(); }

private:
    struct Release {
        std::uint64_t number;
        Clock::time_point at;
    };
    std::deque<Release> open_;
    std::uint64_t last_ = 0;
    // The last picture matched to a release, and that release: a second file of its shot
    // belongs there too.
    std::string lastStem_;
    std::string lastName_;
    std::optional<std::uint64_t> lastRelease_;
};

// The name without its extension ("IMG_0042.CR3" gives "IMG_0042"), in upper case.
std::string shotStem(std::string_view name);

}  // namespace camera
