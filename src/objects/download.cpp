#include "objects/download.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/text.h"
#include "objects/destination.h"
#include "objects/object_handle.h"
#include "wpd/com_ptr.h"
#include "wpd/ptp_executor.h"
#include "wpd/status_chain.h"

namespace objects {
namespace {

constexpr std::uint32_t kGetObject = 0x1009;
constexpr DWORD kDefaultBufferSize = 0x10000;
// What converting a path that is not UTF-8 fails with.
constexpr HRESULT kPathNotUtf8 = HRESULT_FROM_WIN32(1113 /* ERROR_NO_UNICODE_TRANSLATION */);

// The object's default resource, opened for reading.
struct ObjectStream {
    wpd::ComPtr<IPortableDeviceContent> content;
    wpd::ComPtr<IPortableDeviceResources> resources;
    wpd::ComPtr<IStream> stream;
    DWORD optimalSize = 0;

    HRESULT open(IPortableDevice* device, const std::wstring& objectId) {
        wpd::StatusChain chain;
        chain.then([&] { return device->Content(content.put()); })
            .then([&] { return content->Transfer(resources.put()); })
            .then([&] {
                return resources->GetStream(objectId.c_str(), wpd::WPD_RESOURCE_DEFAULT, STGM_READ, &optimalSize,
                                            stream.put());
            });
        return chain.status();
    }

    void release() {
        stream.reset();
        resources.reset();
        content.reset();
    }
};

// Copies the stream into the file one transfer buffer at a time; returns the status of the
// last read and adds what was written to bytesWritten.
HRESULT copyStream(IStream* stream, DWORD bufferSize, std::ofstream& out, std::uint64_t& bytesWritten) {
    std::unique_ptr<char[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // a size the driver asked for and the machine cannot give
    }
    HRESULT status = S_OK;
    while (SUCCEEDED(status) && !out.fail()) {
        ULONG read = 0;
        status = stream->Read(buffer.get(), bufferSize, &read);
        if (FAILED(status) || read == 0) break;
        // A stream never hands out more than it was asked for; don't trust it to.
        const ULONG usable = std::min<ULONG>(read, bufferSize);
        out.write(buffer.get(), static_cast<std::streamsize>(usable));
        bytesWritten += usable;
    }
    return status;
}

void emitFinished(const discovery::CameraRecord& record, std::string_view item, std::string_view path,
                  std::uint64_t bytes) {
    events::emitEvent(events::lines::downloadProgress(record.id, item, bytes));
    events::emitEvent(events::lines::downloadFinished(record.id, item, path));
}

}  // namespace

void downloadWpdObject(discovery::CameraRecord& record, std::string_view item, std::string_view path) {
    const std::wstring objectId = events::toWide(item);

    ObjectStream source;
    HRESULT status = source.open(record.device.get(), objectId);

    // The path is converted once: the file opened is the one removed on failure.
    const std::optional<std::filesystem::path> target = destinationPath(path);
    std::ofstream out;
    if (target) {
        out = openDestinationPath(*target);
    } else {
        out.setstate(std::ios::failbit);
        if (SUCCEEDED(status)) status = kPathNotUtf8;
    }

    std::uint64_t bytesWritten = 0;
    if (SUCCEEDED(status) && !out.fail()) {
        const DWORD bufferSize = source.optimalSize != 0 ? source.optimalSize : kDefaultBufferSize;
        status = copyStream(source.stream.get(), bufferSize, out, bytesWritten);
    }
    out.close();
    source.release();

    if (FAILED(status) || out.fail() || bytesWritten == 0) {
        if (target) {
            std::error_code ignored;
            std::filesystem::remove(*target, ignored);
        }
        events::emitEvent(events::lines::wpdDownloadFailed(record.id, item, status));
        return;
    }
    emitFinished(record, item, path, bytesWritten);
}

void downloadPtpObject(discovery::CameraRecord& record, std::string_view item, std::string_view path) {
    const std::optional<std::uint32_t> handle = parseObjectHandle(item);
    if (!handle) {
        events::emitEvent(events::lines::downloadInvalidHandle(record.id, item));
        return;
    }

    std::vector<std::uint8_t> bytes;
    std::uint32_t rc = 0;
    bool capped = false;
    const HRESULT hr = wpd::ptpCommandReadData(record.device.get(), kGetObject, {*handle}, bytes, rc, false, &capped);
    if (!ptp::succeeded(hr, rc) || bytes.empty()) {
        events::emitEvent(events::lines::ptpDownloadFailed(record.id, item, hr, rc));
        return;
    }
    if (capped) {
        events::emitEvent(events::lines::ptpDownloadTooLarge(record.id, item));
        return;
    }

    std::ofstream out = openDestinationFile(path);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out.fail()) {
        events::emitEvent(events::lines::destinationWriteFailed(record.id, item));
        return;
    }
    emitFinished(record, item, path, bytes.size());
}

}  // namespace objects
