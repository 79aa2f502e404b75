// Every GUID and PROPERTYKEY the bridge uses, defined once from their published values.
// Both builds use these definitions: the Windows build because its SDK headers lack most
// of them, the simulated platform because it answers to the same keys.
#pragma once

#include "wpd/platform.h"

namespace wpd {

// Classes.
extern const CLSID CLSID_PortableDeviceManager;
extern const CLSID CLSID_PortableDeviceFTM;
extern const CLSID CLSID_PortableDevice;
extern const CLSID CLSID_PortableDeviceValues;
extern const CLSID CLSID_PortableDeviceKeyCollection;
extern const CLSID CLSID_PortableDevicePropVariantCollection;

// Interfaces.
extern const IID IID_IPortableDeviceManager;
extern const IID IID_IPortableDevice;
extern const IID IID_IPortableDeviceContent;
extern const IID IID_IPortableDeviceProperties;
extern const IID IID_IPortableDeviceResources;
extern const IID IID_IPortableDeviceEventCallback;
extern const IID IID_IPortableDeviceValues;
extern const IID IID_IPortableDeviceKeyCollection;
extern const IID IID_IPortableDevicePropVariantCollection;

// Client information.
extern const PROPERTYKEY WPD_CLIENT_NAME;
extern const PROPERTYKEY WPD_CLIENT_MAJOR_VERSION;
extern const PROPERTYKEY WPD_CLIENT_MINOR_VERSION;
extern const PROPERTYKEY WPD_CLIENT_REVISION;
extern const PROPERTYKEY WPD_CLIENT_SECURITY_QUALITY_OF_SERVICE;
extern const PROPERTYKEY WPD_CLIENT_DESIRED_ACCESS;
extern const PROPERTYKEY WPD_CLIENT_SHARE_MODE;

// Object properties.
extern const GUID WPD_OBJECT_PROPERTIES_V1;
extern const PROPERTYKEY WPD_OBJECT_ID;
extern const PROPERTYKEY WPD_OBJECT_PARENT_ID;
extern const PROPERTYKEY WPD_OBJECT_NAME;
extern const PROPERTYKEY WPD_OBJECT_PERSISTENT_UNIQUE_ID;
extern const PROPERTYKEY WPD_OBJECT_SIZE;
extern const PROPERTYKEY WPD_OBJECT_ORIGINAL_FILE_NAME;

// Resources.
extern const PROPERTYKEY WPD_RESOURCE_DEFAULT;

// Events.
extern const PROPERTYKEY WPD_EVENT_PARAMETER_PNP_DEVICE_ID;
extern const PROPERTYKEY WPD_EVENT_PARAMETER_EVENT_ID;
extern const PROPERTYKEY WPD_EVENT_PARAMETER_OBJECT_PARENT_PERSISTENT_UNIQUE_ID;
extern const GUID WPD_EVENT_OBJECT_ADDED;
extern const GUID WPD_EVENT_OBJECT_REMOVED;
extern const GUID WPD_EVENT_DEVICE_REMOVED;
extern const GUID WPD_EVENT_MTP_VENDOR_EXTENDED_EVENTS;

// Common command properties.
extern const GUID WPD_CATEGORY_COMMON;
extern const PROPERTYKEY WPD_PROPERTY_COMMON_COMMAND_CATEGORY;
extern const PROPERTYKEY WPD_PROPERTY_COMMON_COMMAND_ID;
extern const PROPERTYKEY WPD_PROPERTY_COMMON_HRESULT;
extern const PROPERTYKEY WPD_PROPERTY_COMMON_DRIVER_ERROR_CODE;

// MTP vendor extension commands (all of the category WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS).
extern const GUID WPD_CATEGORY_MTP_EXT_VENDOR_OPERATIONS;
extern const PROPERTYKEY WPD_COMMAND_MTP_EXT_GET_SUPPORTED_VENDOR_OPCODES;
extern const PROPERTYKEY WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITHOUT_DATA_PHASE;
extern const PROPERTYKEY WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_READ;
extern const PROPERTYKEY WPD_COMMAND_MTP_EXT_EXECUTE_COMMAND_WITH_DATA_TO_WRITE;
extern const PROPERTYKEY WPD_COMMAND_MTP_EXT_READ_DATA;
extern const PROPERTYKEY WPD_COMMAND_MTP_EXT_WRITE_DATA;
extern const PROPERTYKEY WPD_COMMAND_MTP_EXT_END_DATA_TRANSFER;

// MTP vendor extension properties.
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_OPERATION_CODE;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_OPERATION_PARAMS;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_RESPONSE_CODE;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_RESPONSE_PARAMS;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_CONTEXT;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_TOTAL_DATA_SIZE;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_READ;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_READ;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_TO_WRITE;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_NUM_BYTES_WRITTEN;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_TRANSFER_DATA;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_OPTIMAL_TRANSFER_BUFFER_SIZE;
extern const PROPERTYKEY WPD_PROPERTY_MTP_EXT_EVENT_PARAMS;

// The device object, its storages and what kind of object an object is (camera_info,
// list_pictures).
extern const WCHAR* const WPD_DEVICE_OBJECT_ID;  // L"DEVICE"
extern const IID IID_IEnumPortableDeviceObjectIDs;
extern const PROPERTYKEY WPD_OBJECT_FORMAT;
extern const PROPERTYKEY WPD_OBJECT_CONTENT_TYPE;
extern const GUID WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT;
extern const GUID WPD_CONTENT_TYPE_FOLDER;
extern const GUID WPD_CONTENT_TYPE_IMAGE;
extern const PROPERTYKEY WPD_FUNCTIONAL_OBJECT_CATEGORY;
extern const GUID WPD_FUNCTIONAL_CATEGORY_DEVICE;
extern const GUID WPD_FUNCTIONAL_CATEGORY_STORAGE;
extern const PROPERTYKEY WPD_DEVICE_FIRMWARE_VERSION;
extern const PROPERTYKEY WPD_DEVICE_POWER_LEVEL;
extern const PROPERTYKEY WPD_DEVICE_MANUFACTURER;
extern const PROPERTYKEY WPD_DEVICE_MODEL;
extern const PROPERTYKEY WPD_DEVICE_SERIAL_NUMBER;
extern const PROPERTYKEY WPD_STORAGE_CAPACITY;
extern const PROPERTYKEY WPD_STORAGE_FREE_SPACE_IN_BYTES;
extern const PROPERTYKEY WPD_STORAGE_DESCRIPTION;

// Device interface class of WPD devices (the braced tail of every WPD device id).
extern const GUID GUID_DEVINTERFACE_WPD;

}  // namespace wpd
