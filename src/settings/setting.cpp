/*
 * Turns a maker's codes into the texts a host sees, and a chosen text back into a code, both
 * through `textOf` over the same allowed list.
 */
#include "settings/setting.h"

#include <algorithm>

namespace settings {

// The pointer goes into `all`, so it lasts only while that vector stays unchanged.
const Setting* findSetting(const Settings& all, Name name) {
    for (const Setting& setting : all) {
        if (setting.name == name) return &setting;
    }
    return nullptr;
}

bool offers(const Setting& setting, std::string_view value) {
    return std::find(setting.choices.begin(), setting.choices.end(), value) != setting.choices.end();
}

Setting describe(const Coded& coded, const TextOf& textOf) {
    Setting setting;
    setting.name = coded.name;
    setting.value = textOf(coded.name, coded.current).value_or(std::string(kUnknownValue));
    for (std::int64_t code : coded.allowed) {
        std::optional<std::string> text = textOf(coded.name, code);
        // Of two codes sharing a text only the first adds a choice, and codeFor picks that same
        // code.
        if (text && !offers(setting, *text)) setting.choices.push_back(std::move(*text));
    }
    return setting;
}

std::optional<std::int64_t> codeFor(const Coded& coded, const TextOf& textOf, std::string_view value) {
    for (std::int64_t code : coded.allowed) {
        if (textOf(coded.name, code) == value) return code;
    }
    return std::nullopt;
}

}  // namespace settings
