// Which host request the lines of this thread belong to. In protocol 2 every line a
// command causes carries the command's id: the dispatcher opens a scope for the command,
// and the event writer adds the id of the innermost scope open on the writing thread to
// each line, as its last member. The operations deep inside need not know of it.
#pragma once

#include <optional>
#include <string>

namespace events {

class RequestScope {
public:
    // `id` is the request id as JSON text (a string literal or a number), written as it is.
    // No id (nothing): lines written in the scope carry none, even inside an outer scope.
    explicit RequestScope(std::optional<std::string> id);
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

    // The id of the innermost scope open on this thread, or null.
    static const std::string* currentId();

private:
    std::optional<std::string> id_;
    const RequestScope* outer_;
};

}  // namespace events
