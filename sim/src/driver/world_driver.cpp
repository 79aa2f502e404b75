// WorldDriver: world files read, checked and installed; their timeline played on a thread
// of its own; action lines applied one at a time.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "driver/error_text.h"
#include "driver/actions.h"
#include "sim/world.h"
#include "sim/world_file.h"

namespace sim {

using detail::Checked;
using detail::quoted;
using detail::SpecError;

// One action of a world file's timeline (named here rather than in the file's anonymous
// namespace, since the driver's state holds them).
struct TimedAction {
    // Counted from the start that startTimeline() takes, not from the entry before: entries at 500
    // and 700 fall due 200 ms apart.
    std::uint64_t atMs = 0;
    std::string path;  // e.g. "timeline[3]"
    detail::NamedAction action;
};

namespace {

// 4294967295 ms, about 49.7 days.
constexpr std::uint64_t kMaxAtMs = 0xFFFFFFFFull;
// 67108864 bytes; a file of exactly this size is still accepted.
constexpr long kMaxFileBytes = 64L << 20;

// The line is put together first and written with one call, so that messages from several threads
// do not mix within a line.
void reportToStandardError(const std::string& message) {
    const std::string line = "brindle: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Gives "3:14: message"; installText() puts the name and a colon in front, which makes "name:3:14:
// message".
std::string jsonError(const json::ParseError& error) {
    return std::to_string(error.line) + ":" + std::to_string(error.column) + ": " + error.message;
}

}  // namespace

// Kept on the heap because the timeline's thread holds a plain pointer to it. threadMutex guards
// stopping and thread, applyMutex guards stage; play() lets go of the first before it takes the
// second. The timeline does not change once the driver is made, so play() reads it without a lock.
struct WorldDriver::State {
    // play() calls this with applyMutex held, so a report function must not call apply() on the
    // same driver.
    Report report;
    std::vector<TimedAction> timeline;

    std::mutex applyMutex;  // one action at a time, from the timeline and the lines alike
    detail::Stage stage;

    std::mutex threadMutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    void play(std::chrono::steady_clock::time_point start);
};

namespace {

// The whole file checked; throws SpecError naming the place of the first problem.
struct Parsed {
    std::vector<detail::CameraEntry> cameras;
    std::vector<detail::NodeEntry> nodes;
    std::vector<TimedAction> timeline;
};

// The order of the sections matters: nodes are checked against the cameras list alone, before the
// timeline's plugs join the known serials. Nothing here touches the world, so a file that fails
// leaves it as it was.
Parsed parseWorld(const json::Value& document) {
    const Checked root(document, "");
    root.expectObject({"cameras", "nodes", "timeline"});
    Parsed parsed;
    detail::ParseNotes notes;
    std::map<std::string, std::string> serials;  // key -> path of the camera
    if (auto cameras = root.member("cameras")) {
        for (const Checked& item : cameras->items()) {
            detail::CameraEntry entry = detail::parseCamera(item);
            // emplace keeps the first entry of a key, so for a duplicate it->second is the path of
            // the camera that came first, while the error is placed at the second.
            const auto [it, added] = serials.emplace(detail::serialKey(entry.serial), item.path());
            if (!added)
                item.required("serial").fail("the serial " + quoted(entry.serial) + " is taken by " + it->second);
            parsed.cameras.push_back(std::move(entry));
        }
    }
    if (auto nodes = root.member("nodes")) {
        for (const Checked& item : nodes->items()) {
            // Notes of its own for each node, so that its serials are not judged with the
            // timeline's, which may also name plugged cameras.
            detail::ParseNotes nodeNotes;
            parsed.nodes.push_back(detail::parseNodeEntry(item, nodeNotes));
            for (const auto& [serial, path] : nodeNotes.serialUses) {
                if (!serials.contains(detail::serialKey(serial))) {
                    throw SpecError(path + ": no camera of the cameras list has the serial " + quoted(serial));
                }
            }
        }
    }
    if (auto timeline = root.member("timeline")) {
        for (const Checked& item : timeline->items()) {
            if (!item.value().isObject())
                item.fail(std::string("expected an object, found ") + item.value().kindName());
            TimedAction timed;
            timed.atMs = item.required("at_ms").integer(0, kMaxAtMs);
            // Taken before the sort, so a message names the entry's place in the file, not its
            // place in the order of play.
            timed.path = item.path();
            timed.action = detail::parseActionObject(item, {"at_ms"}, notes);
            parsed.timeline.push_back(std::move(timed));
        }
    }
    // Added only after the whole timeline is read, so an action may name a serial whose plug
    // stands further down. This asks whether the serial is known anywhere in the file, not whether
    // its plug is due earlier.
    for (const auto& [serial, path] : notes.plugs) serials.emplace(detail::serialKey(serial), path);
    for (const auto& [serial, path] : notes.serialUses) {
        if (!serials.contains(detail::serialKey(serial))) {
            throw SpecError(path + ": no camera of the cameras list or of a plug has the serial " + quoted(serial));
        }
    }
    // In time order; entries due at the same time keep the file's order.
    std::stable_sort(parsed.timeline.begin(), parsed.timeline.end(),
                     [](const TimedAction& a, const TimedAction& b) { return a.atMs < b.atMs; });
    return parsed;
}

}  // namespace

WorldDriver::WorldDriver(std::unique_ptr<State> state) : state_(std::move(state)) {
    // An empty report function is replaced here, so play() and the callers of report() can call it
    // without a test.
    if (!state_->report) state_->report = &reportToStandardError;
}

// The thread uses the state through a plain pointer, so it must be joined before state_ is
// destroyed.
WorldDriver::~WorldDriver() { stopTimeline(); }

const WorldDriver::Report& WorldDriver::report() const { return state_->report; }

// Parses and checks everything before the first change to the world; on null, error says why and
// the world is untouched. The timeline is only stored here and does not run until startTimeline().
std::unique_ptr<WorldDriver> WorldDriver::installText(std::string_view text, const std::string& name,
                                                      std::string& error, Report report) {
    json::ParseError parseError;
    const std::optional<json::Value> document = json::parse(text, &parseError);
    if (!document) {
        error = name + ":" + jsonError(parseError);
        return nullptr;
    }
    Parsed parsed;
    try {
        parsed = parseWorld(*document);
    } catch (const SpecError& e) {
        error = name + ": " + e.what();
        return nullptr;
    }

    auto state = std::make_unique<State>();
    state->report = std::move(report);
    state->timeline = std::move(parsed.timeline);
    world().reset();
    // Cameras go in before the nodes, because a node is resolved against the stage they are
    // plugged into.
    for (const detail::CameraEntry& camera : parsed.cameras)
        state->stage.plug(camera.serial, camera.spec, camera.settings);
    for (const detail::NodeEntry& node : parsed.nodes)
        world().addDeviceNode(node.node.resolve(state->stage), node.problem);
    return std::unique_ptr<WorldDriver>(new WorldDriver(std::move(state)));
}

// Reads the whole file into memory, then leaves the rest to installText(), with the path as the
// name that its messages begin with.
std::unique_ptr<WorldDriver> WorldDriver::installFile(const std::string& path, std::string& error, Report report) {
#ifdef _WIN32
    // The path is UTF-8; the C runtime's narrow names are in the ANSI code page.
    std::FILE* file = _wfopen(widen(path).c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr) {
        error = path + ": cannot open it: " + detail::errorText(errno);
        return nullptr;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        text.append(buffer, n);
        // A short read means the end or an error, which ferror tells apart below. A file of
        // exactly 65536 bytes takes a second read, which gives 0.
        if (n < sizeof buffer) break;
        // Stops at most one buffer past the limit, so a huge file is not read to its end just to
        // be refused.
        if (text.size() > static_cast<std::size_t>(kMaxFileBytes)) break;
    }
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read it: " + detail::errorText(readErrno);
        return nullptr;
    }
    if (text.size() > static_cast<std::size_t>(kMaxFileBytes)) {
        error = path + ": larger than a world file can be (64 MiB)";
        return nullptr;
    }
    return installText(text, path, error, std::move(report));
}

std::unique_ptr<WorldDriver> WorldDriver::installDefault(Report report) {
    auto state = std::make_unique<State>();
    state->report = std::move(report);
    world().installDefault();
    // The default world's cameras, known by their serials; they are plugged in already.
    const std::pair<const char*, CameraSpec> cameras[] = {{"CA0000000001", CameraSpec::canon()},
                                                          {"SY0000000001", CameraSpec::sony()},
                                                          {"NK0000000001", CameraSpec::nikon()}};
    for (const auto& [serial, spec] : cameras) state->stage.know(serial, spec);
    return std::unique_ptr<WorldDriver>(new WorldDriver(std::move(state)));
}

// Does nothing while a thread is held, even one that has played to its end. After stopTimeline()
// it may be called again and plays from the first entry.
void WorldDriver::startTimeline() {
    std::lock_guard lock(state_->threadMutex);
    if (state_->timeline.empty() || state_->thread.joinable()) return;
    // Left true by an earlier stop, it would make play() return at its first wait.
    state_->stopping = false;
    // Taken before the thread is made, so a slow thread start does not shift the times.
    const auto start = std::chrono::steady_clock::now();
    state_->thread = std::thread([state = state_.get(), start] { state->play(start); });
}

// The thread is moved out under the lock but joined outside it: play() needs threadMutex to wake
// up and would never finish if it were held here. An action already running is waited for, so an
// action must not call this.
void WorldDriver::stopTimeline() {
    std::thread thread;
    {
        std::lock_guard lock(state_->threadMutex);
        // Set under the mutex, so the change cannot fall between play()'s test of it and its wait,
        // where the wake-up would be lost.
        state_->stopping = true;
        thread = std::move(state_->thread);
    }
    state_->wake.notify_all();
    if (thread.joinable()) thread.join();
}

// Waits for times reckoned from start, so delays do not add up: if the action at 100 takes 300 ms,
// the one at 200 runs at about 400 and one at 600 is still on time.
void WorldDriver::State::play(std::chrono::steady_clock::time_point start) {
    for (const TimedAction& timed : timeline) {
        {
            std::unique_lock lock(threadMutex);
            // Gives the value of stopping: true ends the play, false means the time has come. It
            // is tested before any wait, so a stop also wins over overdue entries.
            if (wake.wait_until(lock, start + std::chrono::milliseconds(timed.atMs), [this] { return stopping; }))
                return;
        }
        std::lock_guard lock(applyMutex);
        try {
            timed.action.action(stage);
        } catch (const std::exception& e) {
            // A failed action is reported and the play goes on with the next.
            report("world timeline: " + timed.path + " (" + timed.action.name + " at " + std::to_string(timed.atMs) +
                   " ms) not applied: " + e.what());
        }
    }
}

// Returns nothing on success, otherwise the reason as text. Parsing is done before the lock is
// taken, so a malformed line does not wait for a running action.
std::optional<std::string> WorldDriver::apply(std::string_view line) {
    json::ParseError parseError;
    const std::optional<json::Value> document = json::parse(line, &parseError);
    if (!document) return "not JSON: column " + std::to_string(parseError.column) + ": " + parseError.message;
    detail::NamedAction action;
    try {
        const Checked root(*document, "");
        // Any JSON value can arrive here, so the kind is tested before the key is looked up.
        if (document->isObject() && document->find("at_ms") != nullptr) {
            return std::string(
                "at_ms: a control line applies when it arrives; timed actions belong in a world file's timeline");
        }
        // Needed by the parser but not looked at afterwards: unlike parseWorld(), this does not
        // check serials ahead of the action.
        detail::ParseNotes notes;
        action = detail::parseActionObject(root, {}, notes);
    } catch (const SpecError& e) {
        return std::string(e.what());
    }
    std::lock_guard lock(state_->applyMutex);
    try {
        action.action(state_->stage);
    } catch (const std::exception& e) {
        return action.name + ": " + e.what();
    }
    return std::nullopt;
}

}  // namespace sim
