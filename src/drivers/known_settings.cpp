/*
 * Remembers each setting as the camera's code and its allowed codes, and makes texts from them
 * when asked. An update compares the text before and after to decide whether a setting_changed
 * event is due. A list that comes before its value waits apart, because an entry in known_ means
 * that the value is known.
 */
#include "drivers/known_settings.h"

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "events/request_scope.h"

namespace drivers {

void KnownSettings::update(const camera::Camera& camera, settings::Name name, std::int64_t current,
                           std::optional<std::vector<std::int64_t>> allowed, Tell tell) {
    // Taken before known_[name] below, which creates a missing entry and would make a first value
    // look known.
    const std::optional<std::string> before = valueText(name);
    settings::Coded& coded = known_[name];
    coded.name = name;
    coded.current = current;
    // The waiting list is used once; a list given with this call then replaces it.
    if (const auto early = listsBeforeValues_.find(name); early != listsBeforeValues_.end()) {
        coded.allowed = std::move(early->second);
        listsBeforeValues_.erase(early);
    }
    if (allowed) coded.allowed = std::move(*allowed);
    const std::string after = settings::describe(coded, textOf_).value;
    // Texts are compared, not codes, so two codes with one text are no change. A first value is
    // told only with Tell::Always.
    const bool changed = before ? *before != after : tell == Tell::Always;
    // These conditions silence only the event; the new value is already stored.
    if (!changed || tell == Tell::Never || expected_ == name || events::outputOptions().protocol != 2) return;
    const events::RequestScope notACommand(std::nullopt);
    events::emitEvent(events::lines::settingChanged(camera.id, name, after));
}

void KnownSettings::updateAllowed(settings::Name name, std::vector<std::int64_t> allowed) {
    const auto it = known_.find(name);
    if (it == known_.end()) {
        listsBeforeValues_[name] = std::move(allowed);
    } else {
        it->second.allowed = std::move(allowed);
    }
}

const settings::Coded* KnownSettings::find(settings::Name name) const {
    const auto it = known_.find(name);
    // The pointer leads into the map: later updates change what it shows, and clear() ends it.
    return it == known_.end() ? nullptr : &it->second;
}

std::optional<std::string> KnownSettings::valueText(settings::Name name) const {
    const settings::Coded* coded = find(name);
    if (coded == nullptr) return std::nullopt;
    return settings::describe(*coded, textOf_).value;
}

settings::Settings KnownSettings::all() const {
    settings::Settings list;
    for (settings::Name name : settings::kNames) {
        if (const settings::Coded* coded = find(name)) list.push_back(settings::describe(*coded, textOf_));
    }
    return list;
}

std::optional<std::int64_t> KnownSettings::codeFor(settings::Name name, std::string_view value) const {
    const settings::Coded* coded = find(name);
    if (coded == nullptr) return std::nullopt;
    return settings::codeFor(*coded, textOf_, value);
}

void KnownSettings::clear() {
    known_.clear();
    listsBeforeValues_.clear();
    expected_.reset();
}

}  // namespace drivers
