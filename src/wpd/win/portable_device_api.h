// The Windows Portable Devices interfaces that mingw-w64 10 does not declare (it ships
// portabledevicetypes.h, but neither portabledeviceapi.h nor portabledevice.h), written
// from their published vtable layouts.
//
// Rules that keep these binary compatible with the system's objects:
// - a method's slot is its position in the declaration, after IUnknown's three;
// - no virtual destructor (g++ would add two slots) and no overloaded names;
// - every method returns HRESULT and is STDMETHODCALLTYPE.
// The interface ids live with the other keys in wpd/keys.h; the __CRT_UUID_DECLs below
// repeat them so that __uuidof and IID_PPV_ARGS work (mingw drops MIDL_INTERFACE's uuid).
#pragma once

// Needs IUnknown, IStream, PROPERTYKEY and the portabledevicetypes.h interfaces in scope;
// wpd/win/windows_platform.h includes those first.

struct IPortableDeviceContent;
// Pointers to incomplete types are enough for the signatures below, which lets the interfaces name
// each other whatever their order.
struct IPortableDeviceProperties;
struct IPortableDeviceResources;
struct IPortableDeviceCapabilities;
struct IPortableDeviceEventCallback;
struct IEnumPortableDeviceObjectIDs;

// Finds devices without opening them. The id strings from GetDevices are what the other methods
// here, and IPortableDevice::Open, take.
struct IPortableDeviceManager : public IUnknown {
    // Called with a null array it only reports the count. A second call fills the array, and the
    // caller frees each string with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE GetDevices(LPWSTR* pPnPDeviceIDs, DWORD* pcPnPDeviceIDs) = 0;
    // The manager keeps its device list from when it was created, so a camera plugged in later
    // shows up in GetDevices only after this call.
    virtual HRESULT STDMETHODCALLTYPE RefreshDeviceList() = 0;
    // The length goes in and out in characters, terminator included, and a null buffer asks for
    // the size needed. The next two methods work the same way.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceFriendlyName(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceFriendlyName,
                                                            DWORD* pcchDeviceFriendlyName) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceDescription(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceDescription,
                                                           DWORD* pcchDeviceDescription) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceManufacturer(LPCWSTR pszPnPDeviceID, WCHAR* pDeviceManufacturer,
                                                            DWORD* pcchDeviceManufacturer) = 0;
    // Unlike the name methods above, pcbData counts bytes, and pdwType receives the registry type
    // of the data.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceProperty(LPCWSTR pszPnPDeviceID, LPCWSTR pszDevicePropertyName,
                                                        BYTE* pData, DWORD* pcbData, DWORD* pdwType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateDevices(LPWSTR* pPnPDeviceIDs, DWORD* pcPnPDeviceIDs) = 0;
};

// One connection to a device. Open has to succeed before the other calls are of use; before that
// they fail with E_WPD_DEVICE_NOT_OPEN.
struct IPortableDevice : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(LPCWSTR pszPnPDeviceID, IPortableDeviceValues* pClientInfo) = 0;
    // On success ppResults receives a reference that the caller must release. The PTP functions
    // run a whole transaction through this one slot, telling the steps apart by the command
    // category and id in pParameters.
    virtual HRESULT STDMETHODCALLTYPE SendCommand(const DWORD dwFlags, IPortableDeviceValues* pParameters,
                                                  IPortableDeviceValues** ppResults) = 0;
    virtual HRESULT STDMETHODCALLTYPE Content(IPortableDeviceContent** ppContent) = 0;
    // IPortableDeviceCapabilities stays an incomplete type in this header. The method holds its
    // slot so that those after it keep theirs; calling through the returned pointer needs a full
    // declaration first.
    virtual HRESULT STDMETHODCALLTYPE Capabilities(IPortableDeviceCapabilities** ppCapabilities) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    // The cookie identifies this registration and is needed again for Unadvise; the caller frees
    // it with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE Advise(const DWORD dwFlags, IPortableDeviceEventCallback* pCallback,
                                             IPortableDeviceValues* pParameters, LPWSTR* ppszCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(LPCWSTR pszCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPnPDeviceID(LPWSTR* ppszPnPDeviceID) = 0;
};

// Works on the object tree of an open device. Cancel stands between the methods here, not at the
// end, so Move and Copy take the two slots after it.
struct IPortableDeviceContent : public IUnknown {
    // Lists direct children only; walking a whole tree means calling it again for each id found.
    virtual HRESULT STDMETHODCALLTYPE EnumObjects(const DWORD dwFlags, LPCWSTR pszParentObjectID,
                                                  IPortableDeviceValues* pFilter,
                                                  IEnumPortableDeviceObjectIDs** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE Properties(IPortableDeviceProperties** ppProperties) = 0;
    virtual HRESULT STDMETHODCALLTYPE Transfer(IPortableDeviceResources** ppResources) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesOnly(IPortableDeviceValues* pValues,
                                                                     LPWSTR* ppszObjectID) = 0;
    // The new object is complete only once the caller has written its data to ppData and committed
    // the stream.
    virtual HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesAndData(IPortableDeviceValues* pValues,
                                                                        IStream** ppData,
                                                                        DWORD* pdwOptimalWriteBufferSize,
                                                                        LPWSTR* ppszCookie) = 0;
    // Takes one of DELETE_OBJECT_OPTIONS. When only some objects could be deleted it returns
    // S_FALSE, which passes SUCCEEDED, so the outcome for each object has to be read from
    // ppResults.
    virtual HRESULT STDMETHODCALLTYPE Delete(const DWORD dwOptions, IPortableDevicePropVariantCollection* pObjectIDs,
                                             IPortableDevicePropVariantCollection** ppResults) = 0;
    // Object ids may change between sessions while persistent ids do not, so a stored persistent
    // id is turned into a current object id here.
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

struct IPortableDeviceProperties : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSupportedProperties(LPCWSTR pszObjectID,
                                                             IPortableDeviceKeyCollection** ppKeys) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyAttributes(LPCWSTR pszObjectID, REFPROPERTYKEY Key,
                                                            IPortableDeviceValues** ppAttributes) = 0;
    // A null pKeys asks for all properties. S_FALSE means that some could not be read; the set
    // then holds an error under those keys, which the typed readers of wpd/values.h report as no
    // value.
    virtual HRESULT STDMETHODCALLTYPE GetValues(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys,
                                                IPortableDeviceValues** ppValues) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetValues(LPCWSTR pszObjectID, IPortableDeviceValues* pValues,
                                                IPortableDeviceValues** ppResults) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
};

struct IPortableDeviceResources : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSupportedResources(LPCWSTR pszObjectID,
                                                            IPortableDeviceKeyCollection** ppKeys) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResourceAttributes(LPCWSTR pszObjectID, REFPROPERTYKEY Key,
                                                            IPortableDeviceValues** ppResourceAttributes) = 0;
    // Opens one resource of an object, chosen by Key, as a stream; pdwOptimalBufferSize receives
    // the transfer size the driver prefers.
    virtual HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR pszObjectID, REFPROPERTYKEY Key, const DWORD dwMode,
                                                DWORD* pdwOptimalBufferSize, IStream** ppStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE Delete(LPCWSTR pszObjectID, IPortableDeviceKeyCollection* pKeys) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateResource(IPortableDeviceValues* pResourceAttributes, IStream** ppData,
                                                     DWORD* pdwOptimalWriteBufferSize, LPWSTR* ppszCookie) = 0;
};

// Hands out the ids of the objects below one object (EnumObjects), a few at a time.
struct IEnumPortableDeviceObjectIDs : public IUnknown {
    // Returns S_FALSE when fewer than cObjects were left: asking for 10 with 3 remaining sets
    // pcFetched to 3. S_FALSE passes SUCCEEDED, so a loop must look at the count or at S_OK to
    // end. The caller frees each returned id.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cObjects, LPWSTR* pObjIDs, ULONG* pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cObjects) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPortableDeviceObjectIDs** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
};

// WPD calls OnEvent on threads of its own and ignores what it returns.
struct IPortableDeviceEventCallback : public IUnknown {
    // The program implements this one, IUnknown's methods included. The parameters are lent for
    // the call: keeping them after it returns takes an AddRef.
    virtual HRESULT STDMETHODCALLTYPE OnEvent(IPortableDeviceValues* pEventParameters) = 0;
};

// Options of IPortableDeviceContent::Delete.
enum DELETE_OBJECT_OPTIONS : DWORD {
    // With this option, deleting an object that still has children fails.
    PORTABLE_DEVICE_DELETE_NO_RECURSION = 0,
    PORTABLE_DEVICE_DELETE_WITH_RECURSION = 1,
};

// Results of the WPD facility (42) that the bridge may meet.
#ifndef E_WPD_DEVICE_NOT_OPEN
constexpr HRESULT E_WPD_DEVICE_NOT_OPEN = static_cast<HRESULT>(0x802A0002u);
#endif
#ifndef E_WPD_DEVICE_IS_HUNG
// 0x802A0006 is the failure bit, facility 0x2A (42) and code 6. The literal is unsigned, and the
// cast turns it into the negative HRESULT that FAILED tests for.
constexpr HRESULT E_WPD_DEVICE_IS_HUNG = static_cast<HRESULT>(0x802A0006u);
#endif

// Each line must follow its interface's declaration and stay at global scope. The arguments are
// Data1, Data2, Data3 and the eight bytes of Data4. A wrong digit still compiles, but
// QueryInterface or CoCreateInstance then answers E_NOINTERFACE.
__CRT_UUID_DECL(IPortableDeviceManager, 0xA1567595, 0x4C2F, 0x4574, 0xA6, 0xFA, 0xEC, 0xEF, 0x91, 0x7B, 0x9A, 0x40)
__CRT_UUID_DECL(IPortableDevice, 0x625E2DF8, 0x6392, 0x4CF0, 0x9A, 0xD1, 0x3C, 0xFA, 0x5F, 0x17, 0x77, 0x5C)
__CRT_UUID_DECL(IPortableDeviceContent, 0x6A96ED84, 0x7C73, 0x4480, 0x99, 0x38, 0xBF, 0x5A, 0xF4, 0x77, 0xD4, 0x26)
__CRT_UUID_DECL(IPortableDeviceProperties, 0x7F6D695C, 0x03DF, 0x4439, 0xA8, 0x09, 0x59, 0x26, 0x6B, 0xEE, 0xE3, 0xA6)
__CRT_UUID_DECL(IPortableDeviceResources, 0xFD8878AC, 0xD841, 0x4D17, 0x89, 0x1C, 0xE6, 0x82, 0x9C, 0xDB, 0x69, 0x34)
__CRT_UUID_DECL(IPortableDeviceEventCallback, 0xA8792A31, 0xF385, 0x493C, 0xA8, 0x93, 0x40, 0xF6, 0x4E, 0xB4, 0x5F,
                0x6E)
__CRT_UUID_DECL(IEnumPortableDeviceObjectIDs, 0x10ECE955, 0xCF41, 0x4728, 0xBF, 0xA0, 0x41, 0xEE, 0xDF, 0x1B, 0xBF,
                0x19)
