// The end of one accepted protocol 2 command: command_done, with the command's id, written
// when the last holder lets go. A command served while its line is handled ends with the
// line; one that goes on elsewhere (another thread, a later event) ends when its last
// holder is done with it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace app {

class CommandCompletion {
    struct Key {};

public:
    static std::shared_ptr<CommandCompletion> start(std::string command, std::optional<std::string> id);
    CommandCompletion(Key, std::string command, std::optional<std::string> id)
        : command_(std::move(command)), id_(std::move(id)) {}
    ~CommandCompletion();
    CommandCompletion(const CommandCompletion&) = delete;
    CommandCompletion& operator=(const CommandCompletion&) = delete;

    // For lines written on another thread for this command: open an events::RequestScope
    // with it there.
    const std::optional<std::string>& id() const { return id_; }

    // The command was rejected after all (by what its camera decided as its turn came): no
    // command_done.
    void dismiss() { dismissed_ = true; }

private:
    std::string command_;
    std::optional<std::string> id_;
    bool dismissed_ = false;
};

}  // namespace app
