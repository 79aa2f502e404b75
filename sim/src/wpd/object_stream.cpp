// The IStream of an object's data. It keeps the data alive, so it reads on even when the
// object is deleted, but fails once the device is unplugged or the session closed.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/class_table.h"
#include "core/com_object.h"
#include "core/faults.h"
#include "wpd/content.h"

namespace sim::detail {
namespace {

// Serves the bytes of one object as a read-only IStream with a position of its own. Read, Seek and
// Stat each open a DeviceCall on the session, and a refusal by its begin ends the call before data
// or position is touched. Read and Seek share the position under the stream's mutex, while the
// data, the id and the session pointer are set once in the constructor. Write is denied, and the
// remaining operations report that they are not implemented.
constexpr DWORD kSeekSet = 0;
constexpr DWORD kSeekCurrent = 1;
constexpr DWORD kSeekEnd = 2;
constexpr DWORD kStatNoName = 1;
constexpr DWORD kStorageTypeStream = 2;

class ObjectStream final : public ComObject<IStream> {
public:
    ObjectStream(std::shared_ptr<Session> session, std::wstring objectId, std::shared_ptr<const ObjectData> data)
        : ComObject(IID_IStream),
          session_(std::move(session)),
          objectId_(std::move(objectId)),
          data_(std::move(data)) {}

    // S_OK when all `cb` bytes came, S_FALSE when fewer did (0 at the end).
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        DeviceCall call(session_, "Read");
        call.entry().objectId = objectId_;
        // The trace gets the number of bytes asked for, not the number delivered, which is not
        // known yet.
        call.entry().bytes = cb;
        // Cleared before anything can fail, so a refused call reports 0 bytes instead of leaving
        // the caller's old value.
        if (pcbRead != nullptr) *pcbRead = 0;
        if (const HRESULT hr = call.begin("IStream::Read")) return call.finish(hr);
        if (pv == nullptr) return call.finish(E_POINTER);
        std::size_t n = 0;
        {
            std::lock_guard lock(mutex_);
            const std::uint64_t size = data_->size();
            // Seek may have left the position beyond the end. Capping it keeps size - at from
            // wrapping; such a read delivers nothing.
            const std::uint64_t at = std::min(position_, size);
            // With 1000 bytes, position 900 and cb 256, n is 100, the position becomes 1000 and
            // the result is S_FALSE. As n never exceeds cb, it fits the ULONG returned below.
            n = static_cast<std::size_t>(std::min<std::uint64_t>(cb, size - at));
            if (n != 0) data_->read(at, static_cast<std::uint8_t*>(pv), n);
            position_ = at + n;
        }
        if (pcbRead != nullptr) *pcbRead = static_cast<ULONG>(n);
        // A request for 0 bytes is S_OK even at the end, because n equals cb.
        return call.finish(n == cb ? S_OK : S_FALSE);
    }

    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* pcbWritten) override {
        SIM_FAULT("IStream::Write");
        if (pcbWritten != nullptr) *pcbWritten = 0;
        // Access denied, rather than not implemented, agrees with the STGM_READ mode that Stat
        // reports.
        return STG_E_ACCESSDENIED;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        DeviceCall call(session_, "Seek");
        call.entry().objectId = objectId_;
        if (const HRESULT hr = call.begin("IStream::Seek")) return call.finish(hr);
        std::lock_guard lock(mutex_);
        // The offset is signed and counts from this base: with 1000 bytes, a move of -100 from the
        // end gives 900.
        std::int64_t base = 0;
        switch (origin) {
            case kSeekSet: base = 0; break;
            case kSeekCurrent: base = static_cast<std::int64_t>(position_); break;
            case kSeekEnd: base = static_cast<std::int64_t>(data_->size()); break;
            default: return call.finish(STG_E_INVALIDFUNCTION);
        }
        const std::int64_t target = base + move.QuadPart;
        // A target before the start is refused and the old position stays. One past the end is
        // accepted, and Read deals with it.
        if (target < 0) return call.finish(STG_E_INVALIDFUNCTION);
        position_ = static_cast<std::uint64_t>(target);
        if (newPosition != nullptr) newPosition->QuadPart = position_;
        return call.finish(S_OK);
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return notImplemented("IStream::SetSize"); }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return notImplemented("IStream::CopyTo");
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return notImplemented("IStream::Commit"); }
    HRESULT STDMETHODCALLTYPE Revert() override { return notImplemented("IStream::Revert"); }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return notImplemented("IStream::LockRegion");
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return notImplemented("IStream::UnlockRegion");
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override {
        DeviceCall call(session_, "Stat");
        call.entry().objectId = objectId_;
        if (const HRESULT hr = call.begin("IStream::Stat")) return call.finish(hr);
        if (stat == nullptr) return call.finish(E_POINTER);
        // Zeroes the fields that are not filled in below, and leaves pwcsName null when the caller
        // asked for no name.
        std::memset(stat, 0, sizeof *stat);
        if ((flags & kStatNoName) == 0) {
            // The name is the object id, not a file name, in a task-allocator copy that the caller
            // frees.
            stat->pwcsName = static_cast<LPWSTR>(CoTaskMemAlloc((objectId_.size() + 1) * sizeof(WCHAR)));
            if (stat->pwcsName == nullptr) return call.finish(E_OUTOFMEMORY);
            std::copy(objectId_.begin(), objectId_.end(), stat->pwcsName);
            stat->pwcsName[objectId_.size()] = L'\0';
        }
        stat->type = kStorageTypeStream;
        stat->cbSize.QuadPart = data_->size();
        stat->grfMode = STGM_READ;
        return call.finish(S_OK);
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** stream) override {
        if (stream != nullptr) *stream = nullptr;
        return notImplemented("IStream::Clone");
    }

protected:
    // IStream derives from ISequentialStream, so a caller may also ask for that base interface.
    bool acceptsInterface(REFIID riid) const override { return IsEqualIID(riid, IID_ISequentialStream); }

private:
    // Common answer of the operations the stream does not offer. Each caller passes its own name,
    // so that a fault can still be told apart by operation.
    static HRESULT notImplemented(const char* name) {
        SIM_FAULT(name);
        return E_NOTIMPL;
    }

    std::shared_ptr<Session> session_;
    const std::wstring objectId_;
    // This reference keeps the bytes alive when the store drops the object.
    const std::shared_ptr<const ObjectData> data_;
    // Guards position_ alone; the members above it are not reassigned after construction.
    std::mutex mutex_;
    std::uint64_t position_ = 0;
};

}  // namespace

HRESULT createObjectStream(std::shared_ptr<Session> session, std::wstring objectId,
                           std::shared_ptr<const ObjectData> data, IStream** out) {
    return createInstance<ObjectStream>(IID_IStream, reinterpret_cast<void**>(out), std::move(session),
                                        std::move(objectId), std::move(data));
}

}  // namespace sim::detail
