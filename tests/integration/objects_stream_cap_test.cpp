// A driver whose stream reports more bytes read than it was asked for. The virtual
// cameras never do that, so this test brings a device of its own: just enough of a
// device, content, resources and stream to reach IStream::Read.
#include "core/com_object.h"
#include "integration/objects_fixture.h"
#include "objects/download.h"
#include "wpd/keys.h"

namespace {

using objects_test::Bytes;
using objects_test::Json;
using sim::detail::ComObject;
using testing_support::readFile;
using testing_support::writeFile;

// Copies at most what was asked for, and claims twice that much.
class OverReportingStream final : public ComObject<IStream> {
public:
    // Takes the bytes by value and moves them in, so the stream owns its data and does not depend
    // on the object that made it.
    explicit OverReportingStream(Bytes data) : ComObject(IID_IStream), data_(std::move(data)) {}

    // Copies from the current position and moves it on by the true count; only the reported count
    // is inflated. With 65536 bytes of data and a 65536-byte request, the first call copies 65536
    // and reports 131072, and the second copies nothing and reports 0, which lets a reader see the
    // end. Both pointers are used unchecked, so the caller must pass a buffer of at least cb bytes
    // and a place for the count.
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        // The position never passes the end of the data, so the subtraction cannot wrap; at the
        // end it gives 0.
        const std::size_t n = std::min<std::size_t>(cb, data_.size() - position_);
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), n, static_cast<std::uint8_t*>(pv));
        // Advances by what was copied, not by what is claimed, so the next read continues at the
        // right byte.
        position_ += n;
        *pcbRead = n == 0 ? 0 : 2 * cb;
        // S_OK stands for a full read and S_FALSE for a short or empty one, whatever count was
        // reported.
        return n == cb ? S_OK : S_FALSE;
    }
    // The rest of the interface must exist for the class to be instantiated; it answers E_NOTIMPL,
    // so the test relies on Read alone.
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    Bytes data_;
    // Index of the next byte to hand out, between 0 and the size of the data.
    std::size_t position_ = 0;
};

// Hands out the stream whatever object id, resource key or access mode is asked for, so the test's
// item id can be any text.
class StreamResources final : public ComObject<IPortableDeviceResources> {
public:
    explicit StreamResources(Bytes data) : ComObject(wpd::IID_IPortableDeviceResources), data_(std::move(data)) {}

    // Each call makes a new stream with its own copy of the bytes, starting at position 0. By COM
    // convention the caller owns the returned reference and has to release it.
    HRESULT STDMETHODCALLTYPE GetStream(LPCWSTR, REFPROPERTYKEY, const DWORD, DWORD* optimal,
                                        IStream** stream) override {
        *optimal = 0;  // the default 64 KiB buffer
        *stream = new OverReportingStream(data_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSupportedResources(LPCWSTR, IPortableDeviceKeyCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetResourceAttributes(LPCWSTR, REFPROPERTYKEY, IPortableDeviceValues**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Delete(LPCWSTR, IPortableDeviceKeyCollection*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateResource(IPortableDeviceValues*, IStream**, DWORD*, LPWSTR*) override {
        return E_NOTIMPL;
    }

private:
    Bytes data_;
};

// The link between device and resources: Transfer is the one call that succeeds, and it passes on
// a copy of the bytes.
class StreamContent final : public ComObject<IPortableDeviceContent> {
public:
    explicit StreamContent(Bytes data) : ComObject(wpd::IID_IPortableDeviceContent), data_(std::move(data)) {}

    HRESULT STDMETHODCALLTYPE Transfer(IPortableDeviceResources** resources) override {
        *resources = new StreamResources(data_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(const DWORD, LPCWSTR, IPortableDeviceValues*,
                                          IEnumPortableDeviceObjectIDs**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Properties(IPortableDeviceProperties**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesOnly(IPortableDeviceValues*, LPWSTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateObjectWithPropertiesAndData(IPortableDeviceValues*, IStream**, DWORD*,
                                                                LPWSTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Delete(const DWORD, IPortableDevicePropVariantCollection*,
                                     IPortableDevicePropVariantCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetObjectIDsFromPersistentUniqueIDs(IPortableDevicePropVariantCollection*,
                                                                  IPortableDevicePropVariantCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Move(IPortableDevicePropVariantCollection*, LPCWSTR,
                                   IPortableDevicePropVariantCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Copy(IPortableDevicePropVariantCollection*, LPCWSTR,
                                   IPortableDevicePropVariantCollection**) override {
        return E_NOTIMPL;
    }

private:
    Bytes data_;
};

// Entry to the chain: Content leads to Transfer, that to GetStream, and that to Read. Every step
// copies the bytes, so an object handed out stays valid after its parent is released.
class StreamDevice final : public ComObject<IPortableDevice> {
public:
    explicit StreamDevice(Bytes data) : ComObject(wpd::IID_IPortableDevice), data_(std::move(data)) {}

    HRESULT STDMETHODCALLTYPE Content(IPortableDeviceContent** content) override {
        *content = new StreamContent(data_);
        return S_OK;
    }
    // The test hands the device over without opening it, so a failing Open does not matter here.
    HRESULT STDMETHODCALLTYPE Open(LPCWSTR, IPortableDeviceValues*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendCommand(const DWORD, IPortableDeviceValues*, IPortableDeviceValues**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Capabilities(IPortableDeviceCapabilities**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Cancel() override { return E_NOTIMPL; }
    // Apart from Content, the only device call that reports success.
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Advise(const DWORD, IPortableDeviceEventCallback*, IPortableDeviceValues*,
                                     LPWSTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPnPDeviceID(LPWSTR*) override { return E_NOTIMPL; }

private:
    Bytes data_;
};

using StreamCap = objects_test::ObjectsTest;

TEST_F(StreamCap, ReadCountAboveWhatWasAskedIsCappedAtTheBuffer) {
    // Exactly one default buffer: the first read fills it completely, so every byte claimed beyond
    // that lies outside the buffer.
    const Bytes object = objects_test::pattern(65536);
    camera::Camera record;
    record.id = "over-reporting";
    // The camera record is built by hand around this device, which the simulated world knows
    // nothing about.
    record.device = wpd::ComPtr<IPortableDevice>::adopt(new StreamDevice(object));
    const auto target = scratch("shot.jpg");

    // Called directly instead of through a download command, since the record exists only in this
    // test.
    objects::downloadWpdObject(record, "o1", target.string());

    // The driver claimed 128 KiB; the file holds the 64 KiB the buffer can have received.
    const auto progress = capture_.events("download_progress");
    // Stops the test here if the count differs, because the next check indexes the first event.
    ASSERT_EQ(progress.size(), 1u);
    // Taking the driver's count at its word would give 131072 here.
    EXPECT_EQ(progress[0].value("done", 0), 65536);
    // Compares length and content, so surplus bytes written after the real ones would fail too.
    EXPECT_EQ(readFile(target), object);
}

}  // namespace
