// Windows Portable Devices interfaces of the simulated platform, declared with the
// Windows names, signatures and method order.
#pragma once

#include "sim/com.h"

// Declares the COM interfaces through which a client reaches portable devices, as pure virtual
// methods with no code behind them. A client finds devices through the manager, opens one as an
// IPortableDevice and takes its content object from there, which leads to object ids, properties
// and the streams that carry bytes. Parameters, results and events travel as IPortableDeviceValues
// and the collections. Method order is binary interface: a caller built against the Windows header
// picks each method by its vtable slot, so one added, dropped or moved shifts those after it. The
// names come first because the interfaces point at each other.
struct IPropertyStore;
struct IPortableDeviceValues;
struct IPortableDeviceKeyCollection;
struct IPortableDevicePropVariantCollection;
struct IPortableDeviceValuesCollection;
struct IPortableDeviceContent;
struct IPortableDeviceProperties;
struct IPortableDeviceResources;
struct IPortableDeviceCapabilities;
struct IPortableDeviceEventCallback;
struct IEnumPortableDeviceObjectIDs;

// A list of property keys, either those a caller asks for or those an object supports. Indexes run
// from 0 to the count minus 1.
struct IPortableDeviceKeyCollection : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* pcElems) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD dwIndex, PROPERTYKEY* pKey) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(REFPROPERTYKEY Key) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAt(DWORD dwIndex) = 0;
};

// A list of PROPVARIANTs. Delete, Move and Copy take their object ids in one, each id as a
// VT_LPWSTR.
struct IPortableDevicePropVariantCollection : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* pcElems) = 0;
    // The caller releases what comes back with PropVariantClear, because a string or blob in it
    // has memory of its own.
    virtual HRESULT STDMETHODCALLTYPE GetAt(DWORD dwIndex, PROPVARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE Add(const PROPVARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetType(VARTYPE* pvt) = 0;
    virtual HRESULT STDMETHODCALLTYPE ChangeType(const VARTYPE vt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAt(const DWORD dwIndex) = 0;
};

// A map from property key to typed value. A typed getter does not convert: asking for an entry of
// another type fails with DISP_E_TYPEMISMATCH, so reader and writer must agree on the type of each
// key.
struct IPortableDeviceValues : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetCount(DWORD* pcelt) = 0;
    // Walks the entries by position, for a caller that does not know which keys are present.
    virtual HRESULT STDMETHODCALLTYPE GetAt(const DWORD index, PROPERTYKEY* pKey, PROPVARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, const PROPVARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStringValue(REFPROPERTYKEY key, LPCWSTR Value) = 0;
    // The string is allocated for the caller, who frees it with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE GetStringValue(REFPROPERTYKEY key, LPWSTR* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUnsignedIntegerValue(REFPROPERTYKEY key, const ULONG Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUnsignedIntegerValue(REFPROPERTYKEY key, ULONG* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSignedIntegerValue(REFPROPERTYKEY key, const LONG Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSignedIntegerValue(REFPROPERTYKEY key, LONG* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetUnsignedLargeIntegerValue(REFPROPERTYKEY key, const ULONGLONG Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUnsignedLargeIntegerValue(REFPROPERTYKEY key, ULONGLONG* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSignedLargeIntegerValue(REFPROPERTYKEY key, const LONGLONG Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSignedLargeIntegerValue(REFPROPERTYKEY key, LONGLONG* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFloatValue(REFPROPERTYKEY key, const FLOAT Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFloatValue(REFPROPERTYKEY key, FLOAT* pValue) = 0;
    // The HRESULT stored here is data, apart from the one the method returns. Bulk property calls
    // use such entries to tell which properties failed.
    virtual HRESULT STDMETHODCALLTYPE SetErrorValue(REFPROPERTYKEY key, const HRESULT Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorValue(REFPROPERTYKEY key, HRESULT* pValue) = 0;
    // Both arguments have the same type, so swapping them still compiles: the first names the
    // entry, the second is what it holds.
    virtual HRESULT STDMETHODCALLTYPE SetKeyValue(REFPROPERTYKEY key, REFPROPERTYKEY Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetKeyValue(REFPROPERTYKEY key, PROPERTYKEY* pValue) = 0;
    // BOOL is a 32-bit integer, while a VT_BOOL in a PROPVARIANT holds -1 for true. Test for
    // nonzero instead of comparing with TRUE.
    virtual HRESULT STDMETHODCALLTYPE SetBoolValue(REFPROPERTYKEY key, const BOOL Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBoolValue(REFPROPERTYKEY key, BOOL* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIUnknownValue(REFPROPERTYKEY key, IUnknown* pValue) = 0;
    // The pointer comes back with a reference that the caller must Release, as do the nested
    // values and collections fetched below.
    virtual HRESULT STDMETHODCALLTYPE GetIUnknownValue(REFPROPERTYKEY key, IUnknown** ppValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGuidValue(REFPROPERTYKEY key, REFGUID Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGuidValue(REFPROPERTYKEY key, GUID* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBufferValue(REFPROPERTYKEY key, BYTE* pValue, DWORD cbValue) = 0;
    // The buffer is the caller's to free with CoTaskMemFree. It has no terminator, so its length
    // is known only from pcbValue, in bytes.
    virtual HRESULT STDMETHODCALLTYPE GetBufferValue(REFPROPERTYKEY key, BYTE** ppValue, DWORD* pcbValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIPortableDeviceValuesValue(REFPROPERTYKEY key,
                                                                    IPortableDeviceValues* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIPortableDeviceValuesValue(REFPROPERTYKEY key,
                                                                    IPortableDeviceValues** ppValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetIPortableDevicePropVariantCollectionValue(REFPROPERTYKEY key, IPortableDevicePropVariantCollection* pValue) = 0;
    // MTP extension commands return the response parameters of an operation in such a nested
    // collection.
    virtual HRESULT STDMETHODCALLTYPE GetIPortableDevicePropVariantCollectionValue(
        REFPROPERTYKEY key, IPortableDevicePropVariantCollection** ppValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY key,
                                                                           IPortableDeviceKeyCollection* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIPortableDeviceKeyCollectionValue(REFPROPERTYKEY key,
                                                                           IPortableDeviceKeyCollection** ppValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY key, IPortableDeviceValuesCollection* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetIPortableDeviceValuesCollectionValue(REFPROPERTYKEY key, IPortableDeviceValuesCollection** ppValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveValue(REFPROPERTYKEY key) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyValuesFromPropertyStore(IPropertyStore* pStore) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyValuesToPropertyStore(IPropertyStore* pStore) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
};

// Hands out the ids of the objects below one object (EnumObjects), a few at a time.
struct IEnumPortableDeviceObjectIDs : IUnknown {
    // S_FALSE with fewer ids than asked for marks the end: 25 ids taken ten at a time come as 10,
    // 10 and 5. The last batch still has to be used, and each string freed with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cObjects, LPWSTR* pObjIDs, ULONG* pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cObjects) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPortableDeviceObjectIDs** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
};

// Implemented by the client and called from the platform's side, on a thread that need not be the
// one that called Advise, so state shared with the client's other threads needs a lock.
struct IPortableDeviceEventCallback : IUnknown {
    // Which event it is stands among the values, under WPD_EVENT_PARAMETER_EVENT_ID.
    virtual HRESULT STDMETHODCALLTYPE OnEvent(IPortableDeviceValues* pEventParameters) = 0;
};

struct IPortableDeviceManager : IUnknown {
    // Called twice: with a null array it gives the number of devices, then with an array of that
    // size it fills in the ids, each freed by the caller with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE GetDevices(LPWSTR* pPnPDeviceIDs, DWORD* pcPnPDeviceIDs) = 0;
    // The manager keeps the device list it has made, so a device plugged in later shows up in
    // GetDevices only after this call.
    virtual HRESULT STDMETHODCALLTYPE RefreshDeviceList() = 0;
    // The length goes in as the buffer's room and comes out as the size used or needed, in
    // characters with the NUL, not in bytes.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceFriendlyName(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceFriendlyName,
                                                            DWORD* pcchDeviceFriendlyName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceDescription(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceDescription,
                                                           DWORD* pcchDeviceDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceManufacturer(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceManufacturer,
                                                            DWORD* pcchDeviceManufacturer) = 0;
    // Unlike the name methods above, this one counts bytes, as the data may be of another type
    // than text; pdwType tells which.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceProperty(LPCWSTR pszPnPDeviceID, LPCWSTR pszDevicePropertyName,
                                                        BYTE* pData, DWORD* pcbData, DWORD* pdwType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateDevices(LPWSTR* pPnPDeviceIDs, DWORD* pcPnPDeviceIDs) = 0;
};

// One client's session with one device. Open has to succeed before content can be reached or
// commands sent.
struct IPortableDevice : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(LPCWSTR pszPnPDeviceID, IPortableDeviceValues* pClientInfo) = 0;
    // The returned HRESULT tells only whether the command got through. The outcome of the command
    // itself is in ppResults, under WPD_PROPERTY_COMMON_HRESULT, so both have to be checked.
    virtual HRESULT STDMETHODCALLTYPE SendCommand(const DWORD dwFlags, IPortableDeviceValues* pParameters,
                                                  IPortableDeviceValues** ppResults) = 0;
    virtual HRESULT STDMETHODCALLTYPE Content(IPortableDeviceContent** ppContent) = 0;
    virtual HRESULT STDMETHODCALLTYPE Capabilities(IPortableDeviceCapabilities** ppCapabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // The cookie names this registration and is what Unadvise needs to end it; the caller keeps it
    // until then and frees it with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE Advise(const DWORD dwFlags, IPortableDeviceEventCallback* pCallback,
                                             IPortableDeviceValues* pParameters, LPWSTR* ppszCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(LPCWSTR pszCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPnPDeviceID(LPWSTR* ppszPnPDeviceID) = 0;
};

struct IPortableDeviceContent : IUnknown {
    // Lists the direct children of one object, not the whole tree. A full walk starts at
    // WPD_DEVICE_OBJECT_ID and calls this again for each id found.
    virtual HRESULT STDMETHODCALLTYPE EnumObjects(const DWORD dwFlags, LPCWSTR pszParentObjectID,
                                                  IPortableDeviceValues* pFilter,
                                                  IEnumPortableDeviceObjectIDs** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE Properties(IPortableDeviceProperties** ppProperties) = 0;
    virtual HRESULT STDMETHODCALLTYPE Transfer(IPortableDeviceResources** ppResources) = 0;
    // For objects without bytes, such as folders; one with bytes goes through the next method.
    virtual HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesOnly(IPortableDeviceValues* pValues,
                                                                     LPWSTR* ppszObjectID) = 0;
    // The object is complete only once its bytes are written to the stream and the stream is
    // committed; releasing it before that abandons the object.
    virtual HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesAndData(IPortableDeviceValues* pValues,
                                                                        IStream** ppData,
                                                                        DWORD* pdwOptimalWriteBufferSize,
                                                                        LPWSTR* ppszCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(const DWORD dwOptions, IPortableDevicePropVariantCollection* pObjectIDs,
                                             IPortableDevicePropVariantCollection** ppResults) = 0;
    // Object ids may change from one session to the next, while persistent ids stay, so a client
    // that remembers objects stores the latter and turns them back into ids here.
    virtual HRESULT STDMETHODCALLTYPE
    GetObjectIDsFromPersistentUniqueIDs(IPortableDevicePropVariantCollection* pPersistentUniqueIDs,
                                        IPortableDevicePropVariantCollection** ppObjectIDs) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Move(IPortableDevicePropVariantCollection* pObjectIDs,
                                           LPCWSTR pszDestinationFolderObjectID,
                                           IPortableDevicePropVariantCollection** ppResults) = 0;
    virtual HRESULT STDMETHODCALLTYPE Copy(IPortableDevicePropVariantCollection* pObjectIDs,
                                           LPCWSTR pszDestinationFolderObjectID,
                                           IPortableDevicePropVariantCollection** ppResults) = 0;
};

struct IPortableDeviceProperties : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSupportedProperties(LPCWSTR pszObjectID,
                                                             IPortableDeviceKeyCollection** ppKeys) = 0;
    // Describes the property rather than its value, for example whether it can be written and
    // which values it takes.
    virtual HRESULT STDMETHODCALLTYPE GetPropertyAttributes(LPCWSTR pszObjectID, REFPROPERTYKEY Key,
                                                            IPortableDeviceValues** ppAttributes) = 0;
    // A null pKeys asks for all properties. One that cannot be read does not fail the whole call:
    // its entry holds an error value and the call returns S_FALSE.
    virtual HRESULT STDMETHODCALLTYPE GetValues(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys,
                                                IPortableDeviceValues** ppValues) = 0;
    // Each property succeeds or fails by itself, with its own HRESULT in ppResults, so S_FALSE
    // means that part of the change was made.
    virtual HRESULT STDMETHODCALLTYPE SetValues(LPCWSTR pszObjectID, IPortableDeviceValues* pValues,
                                                IPortableDeviceValues** ppResults) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
};

struct IPortableDeviceResources : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSupportedResources(LPCWSTR pszObjectID,
                                                            IPortableDeviceKeyCollection** ppKeys) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResourceAttributes(LPCWSTR pszObjectID, REFPROPERTYKEY Key,
                                                            IPortableDeviceValues** ppResourceAttributes) = 0;
    // An object's main bytes are the resource WPD_RESOURCE_DEFAULT. Reading in pieces of the
    // optimal size saves round trips to the device.
    virtual HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR pszObjectID, REFPROPERTYKEY Key, const DWORD dwMode,
                                                DWORD* pdwOptimalBufferSize, IStream** ppStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    // Adds a resource to an object that exists already, whose id is among the attributes.
    virtual HRESULT STDMETHODCALLTYPE CreateResource(IPortableDeviceValues* pResourceAttributes, IStream** ppData,
                                                     DWORD* pdwOptimalWriteBufferSize, LPWSTR* ppszCookie) = 0;
};

// Options of IPortableDeviceContent::Delete.
enum DELETE_OBJECT_OPTIONS : DWORD {
    // A folder that still has children is refused with this option.
    PORTABLE_DEVICE_DELETE_NO_RECURSION = 0,
    PORTABLE_DEVICE_DELETE_WITH_RECURSION = 1,
};
