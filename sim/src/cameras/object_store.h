// The objects on a virtual camera's card, in the order they were added.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/world.h"

namespace sim::detail {

class ObjectStore {
public:
    // Adds or replaces the object. A handle of 0 gets the next free one; an empty object id
    // becomes L"o" followed by the handle in upper-case hex, an empty persistent id the
    // standard one of its handle. Returns the handle.
    std::uint32_t add(SimObject object);

    const SimObject* find(std::uint32_t handle) const;
    const SimObject* find(const std::wstring& objectId) const;
    const SimObject* findPersistent(const std::wstring& persistentId) const;
    bool hasChildren(std::uint32_t handle) const;
    const std::vector<SimObject>& all() const { return objects_; }

    // Removes the object and everything below it; false when there is no such object.
    bool remove(std::uint32_t handle);

    // The standard form of a WPD object id for a handle.
    static std::wstring objectIdFor(std::uint32_t handle);
    // The standard form of a persistent unique id for a handle (0: the storage itself), the
    // same in every session.
    static std::wstring persistentIdFor(std::uint32_t handle);

private:
    std::vector<SimObject> objects_;
    std::uint32_t nextHandle_ = 1;
};

}  // namespace sim::detail
