/*
 * Links the open scopes of a thread through a thread-local pointer; they must close in reverse
 * order, on the thread that opened them.
 */
#include "events/request_scope.h"

#include <utility>

namespace events {
namespace {

thread_local const RequestScope* innermost = nullptr;

}  // namespace

RequestScope::RequestScope(std::optional<std::string> id) : id_(std::move(id)), outer_(innermost) { innermost = this; }

RequestScope::~RequestScope() { innermost = outer_; }

const std::string* RequestScope::currentId() {
    return innermost != nullptr && innermost->id_ ? &*innermost->id_ : nullptr;
}

}  // namespace events
