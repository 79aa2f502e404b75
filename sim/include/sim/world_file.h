// The simulated world driven from outside the program: a world file (cameras, device
// nodes and a timeline of actions) and action lines that arrive while the program runs.
// docs/world.md describes the file and every action.
//
// Plain portable C++: nothing here starts a thread by itself. The timeline's thread runs
// between startTimeline() and stopTimeline() (or the driver's destruction).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

class WorldDriver {
public:
    // Where the driver tells of actions that could not be applied when they came due (a
    // timeline action naming a camera that is unplugged by then, for example): one message,
    // without a line feed. The default writes "brindle: <message>" to standard error.
    using Report = std::function<void(const std::string& message)>;

    // Reads and checks the world file at `path` and installs its world: World::reset(),
    // then its cameras in the file's order, then its device nodes. When anything is wrong
    // nothing is installed, nullptr comes back and `error` says what and where, starting
    // with the path, e.g. `world.json: cameras[1].maker: unknown maker "leica" (canon,
    // sony, nikon or generic)`.
    static std::unique_ptr<WorldDriver> installFile(const std::string& path, std::string& error, Report report = {});
    // The same for a world file's text; `name` stands for the path in messages.
    static std::unique_ptr<WorldDriver> installText(std::string_view text, const std::string& name, std::string& error,
                                                    Report report = {});
    // World::installDefault(), with its three cameras known by their serials (CA0000000001,
    // SY0000000001, NK0000000001) to the actions.
    static std::unique_ptr<WorldDriver> installDefault(Report report = {});

    ~WorldDriver();
    WorldDriver(const WorldDriver&) = delete;
    WorldDriver& operator=(const WorldDriver&) = delete;

    // Plays the timeline on a thread of its own: every action at its at_ms, counted from
    // this call, in order. Nothing when there is no timeline or it runs already.
    void startTimeline();
    // Stops the timeline and waits for its thread; actions not yet due are dropped.
    void stopTimeline();

    // Applies one action line: a JSON object with one action member and no at_ms, such as
    // {"unplug":"CA01"}. When it is not a valid action, or cannot be applied now, nothing
    // changes and the message says why.
    std::optional<std::string> apply(std::string_view line);

    // Where this driver tells of what went wrong.
    const Report& report() const;

    struct State;

private:
    explicit WorldDriver(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace sim
