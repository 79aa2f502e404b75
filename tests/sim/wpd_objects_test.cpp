// Object access through WPD: properties, the data stream, and deletion.
#include "support/sim_fixture.h"
#include "support/values.h"

namespace {

using testing_support::pattern;

// Gives each test an open device whose card holds a folder with one picture in it, and beside the
// folder an object with data but without a name or a size.
class WpdObjects : public testing_support::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        auto cameraInfo = sim::CameraSpec::generic();
        cameraInfo.preloadObjects = false;
        camera = sim::world().plug(cameraInfo);
        sim::SimObject folder;
        folder.name = L"DCIM";
        folder.format = 0x3001;
        folder.hasSize = false;
        // The folder has to be added first, since the picture names its parent by the handle
        // returned here.
        folderHandle = sim::world().addObject(camera, folder);
        sim::SimObject picture;
        picture.originalFileName = L"PIC00001.JPG";
        picture.name = L"PIC00001";
        picture.parent = folderHandle;
        picture.data = sim::bytesData(pattern(10'000));
        pictureHandle = sim::world().addObject(camera, picture);
        sim::SimObject nameless;
        nameless.data = sim::bytesData(pattern(10));
        // The object has 10 bytes of data but does not report a size, so a missing size property
        // can be tested apart from missing data.
        nameless.hasSize = false;
        namelessHandle = sim::world().addObject(camera, nameless);
        device = testing_support::openDevice(camera);
        EXPECT_EQ(device->Content(content.put()), S_OK);
    }
    void TearDown() override {
        // Members of a fixture are destroyed only after TearDown, so the interfaces are released
        // by hand before the base class ends its part.
        content.reset();
        device.reset();
        SimTest::TearDown();
    }

    // Asks the world, not the device, so a test can compare WPD's answers with it. The handle must
    // still name an object, as the result is dereferenced; tests that delete an object take its id
    // beforehand.
    std::wstring idOf(std::uint32_t handle) const { return sim::world().findObject(camera, handle)->objectId; }

    // Checks the result against expected itself and returns the values in either case, so a caller
    // can look at a partial answer that came with S_FALSE. An empty key list is passed on as a
    // null collection, which asks for all properties.
    wpd::ComPtr<IPortableDeviceValues> getValues(const std::wstring& objectId, const std::vector<PROPERTYKEY>& keys,
                                                 HRESULT expected) {
        wpd::ComPtr<IPortableDeviceProperties> properties;
        EXPECT_EQ(content->Properties(properties.put()), S_OK);
        wpd::ComPtr<IPortableDeviceKeyCollection> collection;
        EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDeviceKeyCollection, nullptr, CLSCTX_INPROC_SERVER,
                                   wpd::IID_IPortableDeviceKeyCollection, collection.putVoid()),
                  S_OK);
        for (const auto& k : keys) collection->Add(k);
        wpd::ComPtr<IPortableDeviceValues> values;
        EXPECT_EQ(properties->GetValues(objectId.c_str(), keys.empty() ? nullptr : collection.get(), values.put()),
                  expected);
        return values;
    }

    // Builds the list of ids that Delete takes. When it is called inside the argument list, the
    // temporary pointer lives until the whole call has finished, so the raw pointer from get()
    // stays valid for it.
    wpd::ComPtr<IPortableDevicePropVariantCollection> ids(std::initializer_list<std::wstring> list) {
        wpd::ComPtr<IPortableDevicePropVariantCollection> collection;
        EXPECT_EQ(CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                                   wpd::IID_IPortableDevicePropVariantCollection, collection.putVoid()),
                  S_OK);
        for (const auto& id : list) {
            wpd::PropVariant v;
            InitPropVariantFromString(id.c_str(), v.get());
            collection->Add(v.get());
        }
        return collection;
    }

    std::wstring camera;
    std::uint32_t folderHandle = 0, pictureHandle = 0, namelessHandle = 0;
    wpd::ComPtr<IPortableDevice> device;
    wpd::ComPtr<IPortableDeviceContent> content;
};

TEST_F(WpdObjects, GetValuesReturnsWhatTheObjectHas) {
    const std::vector<PROPERTYKEY> describe{wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, wpd::WPD_OBJECT_NAME,
                                            wpd::WPD_OBJECT_SIZE};
    auto values = getValues(idOf(pictureHandle), describe, S_OK);
    wpd::TaskString text;
    ASSERT_EQ(values->GetStringValue(wpd::WPD_OBJECT_ORIGINAL_FILE_NAME, text.put()), S_OK);
    EXPECT_EQ(std::wstring(text.get()), L"PIC00001.JPG");
    ASSERT_EQ(values->GetStringValue(wpd::WPD_OBJECT_NAME, text.put()), S_OK);
    EXPECT_EQ(std::wstring(text.get()), L"PIC00001");
    wpd::PropVariant size;
    // Read as a raw PROPVARIANT to check the type as well: sizes are 64-bit, so a 32-bit value
    // must not slip in here.
    ASSERT_EQ(values->GetValue(wpd::WPD_OBJECT_SIZE, size.get()), S_OK);
    EXPECT_EQ(size.get()->vt, VT_UI8);
    EXPECT_EQ(size.get()->uhVal.QuadPart, 10'000u);

    // Properties the object lacks come back as errors, and the call says so.
    values = getValues(idOf(namelessHandle), describe, S_FALSE);
    EXPECT_TRUE(FAILED(values->GetStringValue(wpd::WPD_OBJECT_NAME, text.put())));
    ULONGLONG bytes = 0;
    EXPECT_TRUE(FAILED(values->GetUnsignedLargeIntegerValue(wpd::WPD_OBJECT_SIZE, &bytes)));

    values = getValues(idOf(pictureHandle), {}, S_OK);  // no key collection: everything
    // The parent id is not among the keys in describe, so finding it shows that the null
    // collection really widened the answer.
    ASSERT_EQ(values->GetStringValue(wpd::WPD_OBJECT_PARENT_ID, text.put()), S_OK);
    EXPECT_EQ(std::wstring(text.get()), idOf(folderHandle));

    for (const std::wstring bad : {L"", L"o9999"}) getValues(bad, describe, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// Persistent unique ids: each object's own, the same in every session, and resolved into
// the session's object ids in order, an empty string for one that names nothing now.
TEST_F(WpdObjects, PersistentIdsResolveToTheObjectIds) {
    auto values = getValues(idOf(pictureHandle), {wpd::WPD_OBJECT_PERSISTENT_UNIQUE_ID}, S_OK);
    wpd::TaskString text;
    ASSERT_EQ(values->GetStringValue(wpd::WPD_OBJECT_PERSISTENT_UNIQUE_ID, text.put()), S_OK);
    const std::wstring persistent = text.get();
    EXPECT_EQ(persistent, sim::world().findObject(camera, pictureHandle)->persistentId);
    EXPECT_NE(persistent, idOf(pictureHandle));

    wpd::ComPtr<IPortableDevicePropVariantCollection> asked;
    ASSERT_EQ(CoCreateInstance(wpd::CLSID_PortableDevicePropVariantCollection, nullptr, CLSCTX_INPROC_SERVER,
                               wpd::IID_IPortableDevicePropVariantCollection, asked.putVoid()),
              S_OK);
    // The unknown id stands between two known ones, so leaving it out of the answer would shift
    // the folder's place. The picture comes before the folder although it was added later, so an
    // answer in the card's order would fail too.
    for (const std::wstring& id : {persistent, std::wstring(L"{FFFFFFFF-0001-0001-0000-000000000000}"),
                                   sim::world().findObject(camera, folderHandle)->persistentId}) {
        wpd::PropVariant value;
        ASSERT_EQ(InitPropVariantFromString(id.c_str(), value.get()), S_OK);
        ASSERT_EQ(asked->Add(value.get()), S_OK);
    }
    wpd::ComPtr<IPortableDevicePropVariantCollection> found;
    ASSERT_EQ(content->GetObjectIDsFromPersistentUniqueIDs(asked.get(), found.put()), S_OK);
    std::vector<std::wstring> ids;
    DWORD count = 0;
    ASSERT_EQ(found->GetCount(&count), S_OK);
    for (DWORD i = 0; i < count; ++i) {
        wpd::PropVariant value;
        ASSERT_EQ(found->GetAt(i, value.get()), S_OK);
        ASSERT_EQ(value.get()->vt, VT_LPWSTR);
        ids.emplace_back(value.get()->pwszVal);
    }
    EXPECT_EQ(ids, (std::vector<std::wstring>{idOf(pictureHandle), L"", idOf(folderHandle)}));
    EXPECT_EQ(content->GetObjectIDsFromPersistentUniqueIDs(nullptr, found.put()), E_POINTER);
}

TEST_F(WpdObjects, StreamReadsTheDataAndOutlivesTheObject) {
    // Starts from the current settings, so that only the chunk size changes.
    auto settings = sim::world().deviceSettings(camera);
    settings.streamOptimalSize = 4096;
    sim::world().setDeviceSettings(camera, settings);
    wpd::ComPtr<IPortableDeviceResources> resources;
    ASSERT_EQ(content->Transfer(resources.put()), S_OK);
    DWORD optimal = 0;
    wpd::ComPtr<IStream> stream;
    ASSERT_EQ(
        resources->GetStream(idOf(pictureHandle).c_str(), wpd::WPD_RESOURCE_DEFAULT, STGM_READ, &optimal, stream.put()),
        S_OK);
    EXPECT_EQ(optimal, 4096u);
    // Deletes the picture while its stream is open and still unread, so all the data below comes
    // from a stream whose object is gone.
    EXPECT_EQ(content->Delete(PORTABLE_DEVICE_DELETE_NO_RECURSION, ids({idOf(pictureHandle)}).get(), nullptr), S_OK);

    std::vector<std::uint8_t> read;
    std::vector<std::uint8_t> buffer(optimal);
    std::vector<HRESULT> results;
    while (true) {
        ULONG got = 0;
        results.push_back(stream->Read(buffer.data(), optimal, &got));
        read.insert(read.end(), buffer.begin(), buffer.begin() + got);
        // The loop ends at an empty read, not at S_FALSE, because a short read says S_FALSE too
        // and still brings data that must be kept.
        if (got == 0) break;
    }
    EXPECT_EQ(read, pattern(10'000));
    // The 10,000 bytes come as 4096, 4096 and 1808, then 0. The third read is short and the fourth
    // is empty, hence two S_OK and two S_FALSE, and four Read entries in the trace.
    EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, S_OK, S_FALSE, S_FALSE})) << "short reads say S_FALSE";

    const auto trace = sim::world().trace(camera);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const auto& e) { return e.call == "Read"; }), 4);

    // Only the default resource, for reading, of an object with data.
    const auto folder = idOf(folderHandle);
    EXPECT_TRUE(
        FAILED(resources->GetStream(folder.c_str(), wpd::WPD_RESOURCE_DEFAULT, STGM_READ, &optimal, stream.put())));
    // This object has data and the mode is right, so only the wrong resource key can make the call
    // fail; in the next check only the mode is wrong.
    EXPECT_TRUE(FAILED(
        resources->GetStream(idOf(namelessHandle).c_str(), wpd::WPD_OBJECT_NAME, STGM_READ, &optimal, stream.put())));
    EXPECT_TRUE(FAILED(resources->GetStream(idOf(namelessHandle).c_str(), wpd::WPD_RESOURCE_DEFAULT, STGM_WRITE,
                                            &optimal, stream.put())));
}

TEST_F(WpdObjects, DeleteRefusesFoldersWithContentUnlessRecursive) {
    // Both ids are taken now because idOf cannot look up an object after it has been deleted.
    const auto folder = idOf(folderHandle);
    const auto picture = idOf(pictureHandle);
    EXPECT_EQ(content->Delete(PORTABLE_DEVICE_DELETE_NO_RECURSION, ids({folder}).get(), nullptr),
              HRESULT_FROM_WIN32(145));
    EXPECT_TRUE(sim::world().findObject(camera, folderHandle));
    EXPECT_EQ(content->Delete(PORTABLE_DEVICE_DELETE_NO_RECURSION, ids({L"o9999"}).get(), nullptr),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));

    wpd::ComPtr<IPortableDevicePropVariantCollection> results;
    // The unknown id comes first, so the test also shows that one failure does not stop the rest:
    // the folder behind it is still deleted, and the mixed outcome is reported as S_FALSE.
    EXPECT_EQ(content->Delete(PORTABLE_DEVICE_DELETE_WITH_RECURSION, ids({L"o9999", folder}).get(), results.put()),
              S_FALSE);
    EXPECT_FALSE(sim::world().findObject(camera, folderHandle));
    EXPECT_FALSE(sim::world().findObject(camera, pictureHandle)) << "the folder's content went with it";
    DWORD count = 0;
    ASSERT_EQ(results->GetCount(&count), S_OK);
    // One result for each id asked for. The picture, deleted along with its folder, gets none of
    // its own.
    EXPECT_EQ(count, 2u);

    const auto trace = sim::world().trace(camera);
    EXPECT_EQ(trace.back().call, "Delete");
    // The trace joins the ids of one call with a semicolon, in the order they were given.
    EXPECT_EQ(trace.back().objectId, L"o9999;" + folder);
    EXPECT_EQ(trace.back().result, S_FALSE);
}

}  // namespace
