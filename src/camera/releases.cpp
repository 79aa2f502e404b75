/*
 * Pairs pictures with releases, first in, first out: add queues a numbered release, and match
 * gives the front one to the picture and remembers the picture's name, so that a second file of
 * the same shot uses up no other release.
 */
#include "camera/releases.h"

#include <cctype>

namespace camera {

std::uint64_t Releases::add(Clock::time_point now) {
    open_.push_back({++last_, now});
    return last_;
}

std::optional<std::uint64_t> Releases::match(const Picture& picture, Clock::time_point now,
                                             const std::function<bool(std::uint64_t)>& waitedFor) {
    // Another file of the shot just matched: the same name but for the extension.
    const std::string stem = shotStem(picture.name);
    if (lastRelease_ && !stem.empty() && stem == lastStem_ && picture.name != lastName_) return std::nullopt;
    // Stops at the first release that is recent enough or still waited for, so those queued behind
    // it stay, whatever their age.
    while (!open_.empty() && now - open_.front().at > kForgetAfter && !waitedFor(open_.front().number)) {
        open_.pop_front();
    }
    lastStem_ = stem;
    lastName_ = picture.name;
    lastRelease_.reset();
    if (open_.empty()) return std::nullopt;
    lastRelease_ = open_.front().number;
    open_.pop_front();
    return lastRelease_;
}

void Releases::clear() {
    // last_ is left alone, so release numbers go on rising from one session to the next.
    open_.clear();
    lastStem_.clear();
    lastName_.clear();
    lastRelease_.reset();
}

std::string shotStem(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    std::string stem(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
    for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return stem;
}

}  // namespace camera
