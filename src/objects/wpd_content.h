// A camera's WPD content, opened once for a walk over its objects: the values of an
// object's properties, and the objects right below one.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "wpd/com_ptr.h"

namespace objects {

class WpdContent {
public:
    explicit WpdContent(camera::Camera& camera);

    // The first failure of opening the content; S_OK when it is open.
    HRESULT status() const { return status_; }

    // The values of these properties of the object. A property the object lacks reads as
    // no value (the call then answers S_FALSE, which is no failure).
    HRESULT values(const std::wstring& objectId, std::initializer_list<const PROPERTYKEY*> keys,
                   wpd::ComPtr<IPortableDeviceValues>& out);

    // The ids of the objects right below the object, in the order WPD hands them out.
    HRESULT children(const std::wstring& objectId, std::vector<std::wstring>& out);

private:
    HRESULT status_ = S_OK;
    wpd::ComPtr<IPortableDeviceContent> content_;
    wpd::ComPtr<IPortableDeviceProperties> properties_;
};

}  // namespace objects
