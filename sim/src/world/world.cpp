// sim::World: devices, nodes, events, objects, scripts and traces. (Fault injection and the
// counters of live objects belong to the platform core.)
#include <algorithm>
#include <stdexcept>

#include "core/class_table.h"
#include "core/counts_report.h"
#include "core/faults.h"
#include "world/world_state.h"
#include "wpd/device_classes.h"
#include "wpd/event_hub.h"
#include "wpd/keys.h"

namespace sim {

namespace detail {

// The WPD classes, registered by CoCreateInstance before its first lookup. Defined here,
// beside World::instance(), so that every program using the platform links it.
void registerDeviceClasses() {
    registerClass(wpd::CLSID_PortableDeviceManager, "PortableDeviceManager", &createDeviceManager);
    // Both device class ids lead to the same factory, so a client that asks for either gets the
    // same implementation.
    registerClass(wpd::CLSID_PortableDeviceFTM, "PortableDeviceFTM", &createPortableDevice);
    registerClass(wpd::CLSID_PortableDevice, "PortableDevice", &createPortableDevice);
}

}  // namespace detail

using detail::DeviceState;
using detail::WorldState;

namespace {

// Turns a missing device into std::invalid_argument, for callers that can do nothing without one.
// The caller must hold w.mutex, because the lookup walks w.devices. The shared_ptr returned keeps
// the state alive after the lock is released.
std::shared_ptr<DeviceState> requireDevice(WorldState& w, const std::wstring& deviceId) {
    auto device = w.findDevice(deviceId);
    if (!device) throw std::invalid_argument("sim::World: no plugged device " + narrow(deviceId));
    return device;
}

}  // namespace

World& World::instance() {
    // Made before the world, so that the counts are written once it and everything after it
    // is gone.
    [[maybe_unused]] static const bool countsReported = (detail::reportCountsAtExit(), true);
    static World world;
    return world;
}

// Goes back to a world with just the machine's own nodes. The counters for serials and devInsts
// run on and the trace limit stays as set, so a device plugged after a reset does not share a
// serial with one from before it. Unlike unplug, this posts no removal events.
void World::reset() {
    WorldState& w = WorldState::get();
    {
        std::lock_guard lock(w.mutex);
        // Sessions can hold their own reference to a device, so emptying the list would not tell
        // them it has gone; the flag does.
        for (const auto& d : w.devices) d->plugged = false;
        w.devices.clear();
        w.nodes.clear();
        // Has to follow the clear, or the new nodes would be wiped too. They get fresh numbers:
        // the first four are 1 to 4, and after a reset with nothing added in between they are 5 to
        // 8.
        w.addMachineNodes();
        w.traces.clear();
        w.ptpLogs.clear();
        w.hook.reset();
    }
    detail::resetFaults();
}

// Plugging an id that is already plugged changes nothing: the present camera keeps its objects and
// settings, the new spec is ignored, and the id is returned as usual. An empty id throws before
// the lock is taken.
std::wstring World::plug(const CameraSpec& camera) {
    if (camera.deviceId.empty()) throw std::invalid_argument("sim::World::plug: empty device id");
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    if (w.findDevice(camera.deviceId)) return camera.deviceId;
    auto device = std::make_shared<DeviceState>();
    // A new number for every plug tells two lives of one id apart: unplugged as serial 1, the same
    // camera may come back as serial 2, and events carry the serial along with the id.
    device->serial = w.nextSerial++;
    device->id = camera.deviceId;
    device->info = camera;
    device->friendlyName = camera.friendlyName;
    device->camera = detail::makeCamera(camera, static_cast<std::uint32_t>(device->serial));
    device->camera->configure(device->settings);
    w.devices.push_back(std::move(device));
    // A spec without an instance id gets no node. If the node is there already, addNode keeps it
    // and clears its problem.
    if (!camera.instanceId.empty()) w.addNode(camera.instanceId, std::nullopt);
    return camera.deviceId;
}

// An id that is not plugged is ignored. The local shared_ptr is needed beyond the lock: it keeps
// the serial and id readable for the event after the list has dropped the device.
void World::unplug(const std::wstring& deviceId) {
    WorldState& w = WorldState::get();
    std::shared_ptr<DeviceState> device;
    {
        std::lock_guard lock(w.mutex);
        device = w.findDevice(deviceId);
        if (!device) return;
        device->plugged = false;
        std::erase(w.devices, device);
        // This reference stays valid after the erase above because `device` still owns the state.
        const std::wstring& node = device->info.instanceId;
        if (!node.empty()) std::erase_if(w.nodes, [&](const detail::DeviceNode& n) { return n.instanceId == node; });
    }
    EventSpec removed;
    removed.eventId = wpd::WPD_EVENT_DEVICE_REMOVED;
    detail::EventHub::get().post(device->serial, device->id, removed);
}

// Changes the current name alone; info.friendlyName keeps the one the camera was plugged with.
void World::setFriendlyName(const std::wstring& deviceId, const std::wstring& name) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    requireDevice(w, deviceId)->friendlyName = name;
}

std::vector<std::wstring> World::deviceIds() const {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    std::vector<std::wstring> ids;
    for (const auto& d : w.devices) ids.push_back(d->id);
    return ids;
}

// Replaces the settings as a whole, in the stored copy and in the camera, so that the two agree.
// To change one field, read them with deviceSettings, edit the copy and pass it back.
void World::setDeviceSettings(const std::wstring& deviceId, const DeviceSettings& settings) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    const auto device = requireDevice(w, deviceId);
    device->settings = settings;
    device->camera->configure(settings);
    device->camera->setFocusFails(settings.focusFails);
}

DeviceSettings World::deviceSettings(const std::wstring& deviceId) const {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    return requireDevice(w, deviceId)->settings;
}

// For an instance id already present this just sets the problem, and the node keeps its devInst. A
// problem of nullopt means the node has none.
void World::addDeviceNode(const std::wstring& instanceId, std::optional<std::uint32_t> problem) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    w.addNode(instanceId, problem);
}

void World::setNodeProblem(const std::wstring& instanceId, std::optional<std::uint32_t> problem) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    detail::DeviceNode* node = w.findNode(instanceId);
    if (node == nullptr) throw std::invalid_argument("sim::World::setNodeProblem: no node " + narrow(instanceId));
    node->problem = problem;
}

// Removes the node and nothing else: a plugged device with this instance id stays plugged. An
// unknown id is ignored.
void World::removeDeviceNode(const std::wstring& instanceId) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    std::erase_if(w.nodes, [&](const detail::DeviceNode& n) { return n.instanceId == instanceId; });
}

// Posts the event as given without involving the camera, whose state does not change to match it.
// An unknown id is ignored.
void World::fireEvent(const std::wstring& deviceId, const EventSpec& event) {
    std::shared_ptr<DeviceState> device;
    {
        WorldState& w = WorldState::get();
        std::lock_guard lock(w.mutex);
        device = w.findDevice(deviceId);
    }
    if (device) detail::EventHub::get().post(device->serial, device->id, event);
}

void World::drainEvents() { detail::EventHub::get().drain(); }

// Posts no event, so listeners do not hear of the object; follow with fireEvent if they should.
std::uint32_t World::addObject(const std::wstring& deviceId, SimObject object) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    return requireDevice(w, deviceId)->camera->store().add(std::move(object));
}

// All presses happen under one hold of the lock, so no other operation reaches the camera between
// them, and their events are posted together afterwards. With 0 pictures the device must still be
// plugged, or this throws.
void World::pressShutter(const std::wstring& deviceId, std::uint32_t pictures) {
    WorldState& w = WorldState::get();
    detail::SideEffects effects;
    std::shared_ptr<DeviceState> device;
    {
        std::lock_guard lock(w.mutex);
        device = requireDevice(w, deviceId);
        for (std::uint32_t i = 0; i < pictures; ++i) device->camera->pressShutter(effects);
    }
    for (const auto& event : effects.events) {
        detail::EventHub::get().post(device->serial, device->id, event.spec, event.params);
    }
}

// Returns copies. An unknown device gives an empty list, just as a camera without objects does.
std::vector<SimObject> World::objects(const std::wstring& deviceId) const {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    auto device = w.findDevice(deviceId);
    if (!device) return {};
    return device->camera->store().all();
}

std::optional<SimObject> World::findObject(const std::wstring& deviceId, std::uint32_t handle) const {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    auto device = w.findDevice(deviceId);
    // The pointer leads into the store and is good while the lock is held, hence the copy on the
    // next line.
    const SimObject* object = device ? device->camera->store().find(handle) : nullptr;
    return object ? std::optional<SimObject>(*object) : std::nullopt;
}

std::optional<SimObject> World::findObject(const std::wstring& deviceId, const std::wstring& objectId) const {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    auto device = w.findDevice(deviceId);
    const SimObject* object = device ? device->camera->store().find(objectId) : nullptr;
    return object ? std::optional<SimObject>(*object) : std::nullopt;
}

// The camera decides whether it takes the value. If it refuses, this throws and posts no events.
void World::turnDial(const std::wstring& deviceId, const std::string& setting, const std::string& value) {
    WorldState& w = WorldState::get();
    detail::SideEffects effects;
    std::shared_ptr<DeviceState> device;
    {
        std::lock_guard lock(w.mutex);
        device = requireDevice(w, deviceId);
        if (!device->camera->turnDial(setting, value, effects)) {
            throw std::invalid_argument("sim::World::turnDial: the camera offers no " + setting + " \"" + value + "\"");
        }
    }
    for (const auto& event : effects.events) {
        detail::EventHub::get().post(device->serial, device->id, event.spec, event.params);
    }
}

// Scripts for one opcode are used in the order they were queued, one operation each, because
// takeScript removes the first match.
void World::script(const std::wstring& deviceId, ReplyScript reply) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    requireDevice(w, deviceId)->scripts.push_back(std::move(reply));
}

// Counting starts at 0 when the rule is made and goes up before the comparison, so occurrence 1
// means the very next operation. With occurrence 3, two operations pass and the third is answered;
// the rule then ends, or, if continuing, answers all later ones too.
void World::answerOperation(const std::wstring& deviceId, std::uint16_t opcode, std::uint16_t responseCode,
                            int occurrence, bool continuing) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    requireDevice(w, deviceId)->answerRules.push_back({opcode, responseCode, occurrence, continuing, 0});
}

// Logs are kept by device id and not in the device, so they outlast an unplug and go on when the
// same id is plugged again.
std::vector<TraceEntry> World::trace(const std::wstring& deviceId) const {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    auto it = w.traces.find(deviceId);
    return it == w.traces.end() ? std::vector<TraceEntry>{} : it->second;
}

std::vector<PtpRecord> World::ptpLog(const std::wstring& deviceId) const {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    auto it = w.ptpLogs.find(deviceId);
    return it == w.ptpLogs.end() ? std::vector<PtpRecord>{} : it->second;
}

void World::clearTrace() {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    w.traces.clear();
    w.ptpLogs.clear();
}

// Shortens nothing by itself: a log over the new limit is halved by each later entry until it
// fits. A limit of 0 stops recording, while the trace hook is still called.
void World::setTraceLimit(std::size_t entries) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    w.traceLimit = entries;
}

// An empty function removes the hook. Since recordTrace takes its own reference under the lock and
// calls it later, a replaced hook can still be called after this returns.
void World::setTraceHook(std::function<void(const std::wstring& deviceId, const TraceEntry&)> hook) {
    WorldState& w = WorldState::get();
    std::lock_guard lock(w.mutex);
    if (hook) {
        w.hook = std::make_shared<const detail::TraceHook>(std::move(hook));
    } else {
        w.hook.reset();
    }
}

}  // namespace sim
