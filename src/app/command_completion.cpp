/*
 * Ties command_done to the lifetime of a shared object, so each holder of the pointer delays the
 * line.
 */
#include "app/command_completion.h"

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/request_scope.h"

namespace app {

std::shared_ptr<CommandCompletion> CommandCompletion::start(std::string command, std::optional<std::string> id) {
    return std::make_shared<CommandCompletion>(Key{}, std::move(command), std::move(id));
}

CommandCompletion::~CommandCompletion() {
    if (dismissed_) return;
    // The last holder may let go on another thread, so the id's scope is opened here, before the
    // line is written.
    const events::RequestScope scope(id_);
    events::emitEvent(events::lines::commandDone(command_));
}

}  // namespace app
