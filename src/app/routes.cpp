#include "app/routes.h"

#include "session/session.h"

namespace app {
namespace {

using camera::Camera;
using camera::Operation;

const Route kRoutes[] = {
    {Command::Disconnect, std::nullopt, false, [](Camera& c, Job&) { session::disconnectCamera(c); }},
    {Command::Connect, std::nullopt, false, [](Camera& c, Job&) { session::connectCamera(c); }},
    {Command::Trigger, Operation::Trigger, true, [](Camera& c, Job&) { c.driver->trigger(c); }},
    {Command::Describe, Operation::Describe, true, [](Camera& c, Job& j) { c.driver->describe(c, j.request.itemId); }},
    {Command::DescribeShot, Operation::DescribeShot, true, [](Camera& c, Job&) { c.driver->describeShot(c); }},
    {Command::Download, Operation::Download, true,
     [](Camera& c, Job& j) { c.driver->download(c, j.request.itemId, j.request.path); }},
    {Command::Delete, Operation::Delete, true, [](Camera& c, Job& j) { c.driver->remove(c, j.request.itemId); }},
};

}  // namespace

const Route* findRoute(Command command, const Camera& target) {
    for (const Route& route : kRoutes) {
        if (route.command != command) continue;
        if (route.operation && !target.driver->supports(*route.operation)) return nullptr;
        return &route;
    }
    return nullptr;
}

}  // namespace app
