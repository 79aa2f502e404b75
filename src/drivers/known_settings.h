// What a driver knows of its camera's settings in the session, in the camera's codes, and
// the one way a change the camera made on its own (its dial, a mode that moved it) is told:
// setting_changed without an id, in protocol 2.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "settings/setting.h"

namespace drivers {

class KnownSettings {
public:
    explicit KnownSettings(settings::TextOf textOf) : textOf_(std::move(textOf)) {}

    // How a new value is told of.
    enum class Tell {
        IfChanged,  // when its text differs from a value known before
        Always,     // when it differs from the value known before, or none was known
        Never,
    };

    // The setting's value, and its allowed codes when `allowed` is given.
    void update(const camera::Camera& camera, settings::Name name, std::int64_t current,
                std::optional<std::vector<std::int64_t>> allowed = std::nullopt, Tell tell = Tell::IfChanged);
    // Only the allowed codes (a camera that tells of its lists apart from its values).
    void updateAllowed(settings::Name name, std::vector<std::int64_t> allowed);
    // A write waits for the camera to take it: a change of this setting is the write's to
    // tell, with its command's id, not a change the camera made on its own.
    void expect(std::optional<settings::Name> name) { expected_ = name; }

    const settings::Coded* find(settings::Name name) const;
    // The text of the setting's current value; nothing when it is not known.
    std::optional<std::string> valueText(settings::Name name) const;
    // What the host sees: each known setting, in the order of settings::kNames.
    settings::Settings all() const;
    // The code of one of the setting's choices; nothing when it is none.
    std::optional<std::int64_t> codeFor(settings::Name name, std::string_view value) const;
    const settings::TextOf& textOf() const { return textOf_; }
    bool empty() const { return known_.empty(); }
    void clear();

private:
    settings::TextOf textOf_;
    std::map<settings::Name, settings::Coded> known_;  // the settings whose value is known
    std::map<settings::Name, std::vector<std::int64_t>> listsBeforeValues_;
    std::optional<settings::Name> expected_;
};

}  // namespace drivers
