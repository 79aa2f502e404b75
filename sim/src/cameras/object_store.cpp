/*
 * Keeps a camera's objects in one flat list, where folders exist only through each object's parent
 * handle. Adding fills in a missing handle and missing ids, the lookups scan the list and return
 * the first match or null, and removing takes the whole subtree. A pointer from a lookup refers to
 * the stored object itself, so it must not be used after that object is removed.
 */
#include "cameras/object_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sim::detail {

std::wstring ObjectStore::objectIdFor(std::uint32_t handle) {
    char text[16];
    std::snprintf(text, sizeof text, "o%X", handle);
    return std::wstring(text, text + std::strlen(text));
}

std::wstring ObjectStore::persistentIdFor(std::uint32_t handle) {
    char text[48];
    std::snprintf(text, sizeof text, "{%08X-0001-0001-0000-000000000000}", handle);
    return std::wstring(text, text + std::strlen(text));
}

std::uint32_t ObjectStore::add(SimObject object) {
    // Handle 0 asks for a free one. The loop is needed because objects added with their own handle
    // do not advance nextHandle_.
    if (object.handle == 0) {
        while (find(nextHandle_) != nullptr) ++nextHandle_;
        object.handle = nextHandle_++;
    }
    if (object.objectId.empty()) object.objectId = objectIdFor(object.handle);
    if (object.persistentId.empty()) object.persistentId = persistentIdFor(object.handle);
    const std::uint32_t handle = object.handle;
    auto same = std::find_if(objects_.begin(), objects_.end(), [&](const SimObject& o) { return o.handle == handle; });
    // A handle already in the list is replaced in place, so handles stay unique.
    if (same != objects_.end()) {
        *same = std::move(object);
    } else {
        objects_.push_back(std::move(object));
    }
    return handle;
}

const SimObject* ObjectStore::find(std::uint32_t handle) const {
    for (const auto& o : objects_)
        if (o.handle == handle) return &o;
    return nullptr;
}

const SimObject* ObjectStore::find(const std::wstring& objectId) const {
    for (const auto& o : objects_)
        if (o.objectId == objectId) return &o;
    return nullptr;
}

const SimObject* ObjectStore::findPersistent(const std::wstring& persistentId) const {
    for (const auto& o : objects_)
        if (o.persistentId == persistentId) return &o;
    return nullptr;
}

bool ObjectStore::hasChildren(std::uint32_t handle) const {
    return std::any_of(objects_.begin(), objects_.end(), [&](const SimObject& o) { return o.parent == handle; });
}

bool ObjectStore::remove(std::uint32_t handle) {
    if (find(handle) == nullptr) return false;
    // The list grows while it is walked, hence the index: with file 3 in folder 2 in folder 1,
    // removing 1 gives {1}, {1, 2}, then {1, 2, 3}.
    std::vector<std::uint32_t> doomed{handle};
    for (std::size_t i = 0; i < doomed.size(); ++i)
        for (const auto& o : objects_)
            if (o.parent == doomed[i] && o.handle != doomed[i]) doomed.push_back(o.handle);
    std::erase_if(objects_, [&](const SimObject& o) {
        return std::find(doomed.begin(), doomed.end(), o.handle) != doomed.end();
    });
    return true;
}

}  // namespace sim::detail
