// IPortableDeviceContent and what it leads to: properties, resources and object streams.
#pragma once

#include <memory>

#include "wpd/session.h"

namespace sim::detail {

HRESULT createContent(std::shared_ptr<Session> session, IPortableDeviceContent** out);
HRESULT createProperties(std::shared_ptr<Session> session, IPortableDeviceProperties** out);
HRESULT createResources(std::shared_ptr<Session> session, IPortableDeviceResources** out);
HRESULT createObjectStream(std::shared_ptr<Session> session, std::wstring objectId,
                           std::shared_ptr<const ObjectData> data, IStream** out);

// The ids of the objects right below `parentId` (EnumObjects); kObjectNotFound when there
// is no such object.
HRESULT createObjectIds(const Session& session, const std::wstring& parentId, IEnumPortableDeviceObjectIDs** out);

// A copy of the object with this WPD object id, taken under the world's lock.
std::optional<SimObject> findSessionObject(const Session& session, const std::wstring& objectId);

}  // namespace sim::detail
