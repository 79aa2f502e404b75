/*
 * Keeps the records in a vector in order of arrival, so a lookup is a linear scan and a removal
 * shifts the records behind it.
 */
#include "discovery/registry.h"

#include <algorithm>
#include <utility>

namespace discovery {

void CameraRegistry::append(CameraRecord record) { records_.push_back(std::move(record)); }

CameraRegistry::iterator CameraRegistry::remove(iterator pos) { return records_.erase(pos); }

CameraRecord* CameraRegistry::findCamera(std::string_view id) {
    // Casting const away is sound here, since this overload runs on a non-const registry.
    return const_cast<CameraRecord*>(std::as_const(*this).findCamera(id));
}

const CameraRecord* CameraRegistry::findCamera(std::string_view id) const {
    const auto found = std::find_if(records_.begin(), records_.end(), [id](const CameraRecord& r) { return r.id == id; });
    return found == records_.end() ? nullptr : &*found;
}

CameraRecord* CameraRegistry::selectCamera(std::string_view id) {
    if (CameraRecord* exact = findCamera(id)) return exact;
    // With two or more records, an unknown id selects none.
    return records_.size() == 1 ? &records_.front() : nullptr;
}

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace discovery
