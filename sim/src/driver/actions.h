// World actions: one table shared by world files (timeline entries and, for plug, the
// cameras list) and control lines. A row names an action and parses its value into a
// ready-to-apply Action; adding an action is adding a row.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/checked_json.h"
#include "sim/world.h"

namespace sim::detail {

// What actions touch besides the world itself: the cameras known by serial (lower-cased
// for lookups, as serials are compared without regard to letter case).
class Stage {
public:
    // A camera the stage has plugged in, by serial.
    struct Known {
        std::string serial;  // as written
        CameraSpec spec;
    };

    // Plugs the camera in (with its settings) and knows it by its serial from then on.
    // Throws SpecError when a camera with that serial is plugged in already.
    void plug(const std::string& serial, const CameraSpec& spec, const std::optional<DeviceSettings>& settings);
    // Knows a camera that is plugged in already by its serial.
    void know(const std::string& serial, const CameraSpec& spec);
    // The camera with this serial, which must be plugged in now; throws SpecError otherwise.
    const Known& plugged(const std::string& serial) const;
    // Forgets every camera (the world was reset).
    void clear() { cameras_.clear(); }

private:
    std::map<std::string, Known> cameras_;
};

// One parsed action. It checks what it needs (throwing SpecError before it changes
// anything) and then applies itself.
using Action = std::function<void(Stage&)>;

// What the file reader learns while parsing actions, to check a whole file at once.
struct ParseNotes {
    std::vector<std::pair<std::string, std::string>> serialUses;  // serial, path of the use
    std::vector<std::pair<std::string, std::string>> plugs;       // serial, path of the plug
};

struct ActionRow {
    std::string_view name;
    Action (*parse)(const Checked& value, ParseNotes& notes);
};

// Every action, in the order docs/world.md lists them.
const std::vector<ActionRow>& actionTable();
// The names of the table, for messages.
std::string actionNames();

struct NamedAction {
    std::string name;
    Action action;
};

// An object holding exactly one action member, besides those in `others` (which the
// caller reads): the action parsed.
NamedAction parseActionObject(const Checked& object, std::initializer_list<std::string_view> others, ParseNotes& notes);

// A camera as the cameras list and plug write it.
struct CameraEntry {
    std::string serial;
    CameraSpec spec;
    std::optional<DeviceSettings> settings;  // nullopt = the defaults
};
CameraEntry parseCamera(const Checked& value);

// A device node entry, as the nodes list, add_node and node_problem write it: the node is
// named by instance_id or by the serial of a camera (its USB node).
struct NodeRef {
    std::optional<std::string> instanceId;
    std::optional<std::string> serial;
    std::wstring resolve(const Stage& stage) const;
};

// A nodes entry of a world file: {"instance_id": ... | "serial": ..., "problem": n | null}.
struct NodeEntry {
    NodeRef node;
    std::optional<std::uint32_t> problem;
};
NodeEntry parseNodeEntry(const Checked& value, ParseNotes& notes);

// Compared without regard to letter case.
std::string serialKey(std::string_view serial);

}  // namespace sim::detail
