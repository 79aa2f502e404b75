/*
 * Makes several drivers act as one. Set-up, tear-down and the end of a session go to the parts in
 * turn, while an operation goes to the first part that supports it. That part is looked up again
 * on each call, so the order of the parts, fixed at construction, is the only priority there is.
 * Callers ask supports() before an operation; canFocus and pictureInTheWay can do without, as they
 * handle a missing part themselves.
 */
#include "drivers/combined_driver.h"

#include <string>
#include <utility>

namespace drivers {
namespace {

using camera::Camera;
using camera::Operation;
using camera::PollResult;

class CombinedDriver final : public camera::Driver {
public:
    explicit CombinedDriver(std::vector<std::unique_ptr<camera::Driver>> parts) : parts_(std::move(parts)) {
        for (const auto& part : parts_) {
            // No '+' goes before the first name, so a single part keeps its plain name.
            if (!name_.empty()) name_ += '+';
            name_ += part->name();
        }
    }

    // The view points into name_, which is not changed after construction, so it holds as long as
    // the driver lives.
    std::string_view name() const override { return name_; }

    bool supports(Operation operation) const override { return serving(operation) != nullptr; }

    bool setUp(Camera& camera) override {
        for (const auto& part : parts_) {
            // The first failure ends the set-up: later parts are not started, and the earlier ones
            // are not undone here.
            if (!part->setUp(camera)) return false;
        }
        return true;
    }

    // The parts' steps undone in the reverse order of their set-up.
    void tearDown(Camera& camera) override {
        for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) (*part)->tearDown(camera);
    }

    void sessionClosed() override {
        // Each part is told, whichever of them served the operations, because each may keep state
        // of its own for the session.
        for (const auto& part : parts_) part->sessionClosed();
    }

    PollResult poll(Camera& camera) override { return serving(Operation::Poll)->poll(camera); }
    std::optional<events::lines::Failure> trigger(Camera& camera) override {
        return serving(Operation::Trigger)->trigger(camera);
    }
    void describe(Camera& camera, std::string_view item) override {
        serving(Operation::Describe)->describe(camera, item);
    }
    void describeShot(Camera& camera) override { serving(Operation::DescribeShot)->describeShot(camera); }
    void download(Camera& camera, std::string_view item, std::string_view path) override {
        serving(Operation::Download)->download(camera, item, path);
    }
    void remove(Camera& camera, std::string_view item) override { serving(Operation::Delete)->remove(camera, item); }
    // Looked up under the same operation as download, so both reach the same part; erase and
    // remove share Delete in the same way.
    camera::Transfer fetch(Camera& camera, std::string_view item, const camera::Destination& to) override {
        return serving(Operation::Download)->fetch(camera, item, to);
    }
    std::optional<events::lines::Failure> erase(Camera& camera, std::string_view item) override {
        return serving(Operation::Delete)->erase(camera, item);
    }
    // Start, frame and stop are all looked up under LiveView, so they meet in one part. That
    // matters because a part may remember between the calls that its live view is running.
    wpd::PtpResult startLiveView(Camera& camera) override {
        return serving(Operation::LiveView)->startLiveView(camera);
    }
    camera::Frame liveViewFrame(Camera& camera) override { return serving(Operation::LiveView)->liveViewFrame(camera); }
    void stopLiveView(Camera& camera) override { serving(Operation::LiveView)->stopLiveView(camera); }

    // The part that polls tells of the pictures, and so of the one in the way.
    std::optional<camera::Picture> pictureInTheWay() const override {
        const camera::Driver* poller = serving(Operation::Poll);
        // With no part that polls, no picture can be in the way, so the answer is empty rather
        // than a call through null.
        return poller != nullptr ? poller->pictureInTheWay() : std::nullopt;
    }

    camera::SettingsRead readSettings(Camera& camera) override {
        return serving(Operation::Settings)->readSettings(camera);
    }
    camera::SettingWrite writeSetting(Camera& camera, settings::Name name, std::string_view value) override {
        return serving(Operation::Settings)->writeSetting(camera, name, value);
    }
    std::optional<events::lines::Failure> listPictures(
        Camera& camera, const std::function<void(const settings::CardPicture&)>& each) override {
        return serving(Operation::ListPictures)->listPictures(camera, each);
    }
    bool canFocus(Camera& camera) override {
        camera::Driver* part = serving(Operation::Focus);
        // Both have to hold: a part that offers focusing at all, and that part's own answer for
        // this camera.
        return part != nullptr && part->canFocus(camera);
    }
    camera::FocusResult focus(Camera& camera) override { return serving(Operation::Focus)->focus(camera); }

private:
    // The first part that has the operation, or null. The operations above are called only
    // when supports() said yes, so there is one.
    camera::Driver* serving(Operation operation) const {
        // If two parts both support Trigger, the earlier one gets each trigger and the later one
        // none.
        for (const auto& part : parts_) {
            if (part->supports(operation)) return part.get();
        }
        return nullptr;
    }

    // The parts are owned here; serving() only lends pointers to them, which stay good because the
    // list is not changed after construction.
    std::vector<std::unique_ptr<camera::Driver>> parts_;
    std::string name_;
};

}  // namespace

// Takes over the parts. An empty list would give a driver with an empty name that supports
// nothing.
std::unique_ptr<camera::Driver> combineDrivers(std::vector<std::unique_ptr<camera::Driver>> parts) {
    return std::make_unique<CombinedDriver>(std::move(parts));
}

}  // namespace drivers
