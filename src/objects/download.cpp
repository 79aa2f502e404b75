#include "objects/download.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "objects/destination.h"
#include "objects/object_handle.h"
#include "objects/progress.h"
#include "objects/staged_file.h"
#include "wpd/com_ptr.h"
#include "wpd/ptp_executor.h"
#include "wpd/status_chain.h"
#include "wpd/text.h"

namespace objects {
namespace {

constexpr DWORD kDefaultBufferSize = 0x10000;
constexpr DWORD kStatNoName = 1;  // STATFLAG_NONAME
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

    // The size the stream says it has; 0 when it does not say.
    std::uint64_t size() const {
        STATSTG stat{};
        if (FAILED(stream->Stat(&stat, kStatNoName))) return 0;
        if (stat.pwcsName != nullptr) CoTaskMemFree(stat.pwcsName);
        return stat.cbSize.QuadPart;
    }

    void release() {
        stream.reset();
        resources.reset();
        content.reset();
    }
};

// Copies the stream into the file one transfer buffer at a time; returns the status of the
// last read and adds what was written to bytesWritten.
HRESULT copyStream(IStream* stream, DWORD bufferSize, std::ofstream& out, std::uint64_t& bytesWritten,
                   RunningProgress& progress) {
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
        if (!out.fail()) progress.advance(bytesWritten);
    }
    return status;
}

// GetObject's data phase, chunk by chunk into a staged file beside the destination, made
// when the first byte arrives (a fetch that brings nothing makes nothing). A chunk that
// cannot be written ends the data phase with the end command; the rest is not asked for.
class StagedSink final : public wpd::DataSink {
public:
    StagedSink(const std::optional<std::filesystem::path>& target, RunningProgress& progress)
        : target_(target), progress_(progress) {}

    void begin(std::uint64_t announced, std::uint32_t) override {
        progress_.start(announced == wpd::kUnknownDataSize ? 0 : announced);
    }

    HRESULT take(std::span<const std::uint8_t> chunk) override {
        if (!file_ && target_) file_.emplace(*target_);
        if (!file_ || !file_->write(chunk)) {
            writeFailed_ = true;
            return S_OK;
        }
        bytes_ += chunk.size();
        progress_.advance(bytes_);
        return S_OK;
    }

    bool wantsMore() const override { return !writeFailed_; }

    bool writeFailed() const { return writeFailed_; }
    std::uint64_t bytes() const { return bytes_; }
    // Puts the complete file in place; false when that failed (nothing is left behind).
    bool commit() { return file_ && file_->commit(); }
    // Removes the staged file and the directories made for it.
    void abandon() { file_.reset(); }

private:
    const std::optional<std::filesystem::path>& target_;
    RunningProgress& progress_;
    std::optional<StagedFile> file_;
    std::uint64_t bytes_ = 0;
    bool writeFailed_ = false;
};

}  // namespace

camera::Transfer fetchWpdObject(camera::Camera& camera, std::string_view item, std::string_view path) {
    const std::wstring objectId = wpd::toWide(item);

    ObjectStream source;
    HRESULT status = source.open(camera.device.get(), objectId);
    RunningProgress progress(camera.id, item);
    if (progress.enabled() && SUCCEEDED(status)) progress.start(source.size());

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
        status = copyStream(source.stream.get(), bufferSize, out, bytesWritten, progress);
    }
    out.close();
    source.release();

    if (FAILED(status) || out.fail() || bytesWritten == 0) {
        if (target) {
            std::error_code ignored;
            std::filesystem::remove(*target, ignored);
        }
        return camera::Transfer{events::lines::failures::wpdDownload(status), 0};
    }
    events::emitEvent(events::lines::downloadProgress(camera.id, item, bytesWritten));
    return camera::Transfer{std::nullopt, bytesWritten};
}

camera::Transfer fetchPtpObject(camera::Camera& camera, std::string_view item, std::string_view path) {
    namespace failures = events::lines::failures;
    const std::optional<std::uint32_t> handle = parseObjectHandle(item);
    if (!handle) return camera::Transfer{failures::invalidHandle(), 0};

    // The path is converted before the fetch; a path that cannot be converted fails the
    // first write, as one that cannot be opened does.
    const std::optional<std::filesystem::path> target = destinationPath(path);
    RunningProgress progress(camera.id, item);
    StagedSink sink(target, progress);
    const wpd::PtpResult result = wpd::ptpCommandReadInto(camera.device.get(), ptp::kOpGetObject, {*handle}, sink);
    if (sink.writeFailed()) {
        sink.abandon();
        return camera::Transfer{failures::destinationWrite(), 0};
    }
    if (!result.succeeded() || sink.bytes() == 0) {
        sink.abandon();
        return camera::Transfer{failures::ptpDownload(result.hr, result.responseCode()), 0};
    }
    if (!sink.commit()) return camera::Transfer{failures::destinationWrite(), 0};
    events::emitEvent(events::lines::downloadProgress(camera.id, item, sink.bytes()));
    return camera::Transfer{std::nullopt, sink.bytes()};
}

void reportDownload(const camera::Camera& camera, std::string_view item, std::string_view path,
                    const camera::Transfer& transfer) {
    events::emitEvent(transfer.failure ? events::lines::downloadFailed(camera.id, item, *transfer.failure)
                                       : events::lines::downloadFinished(camera.id, item, path));
}

void downloadWpdObject(camera::Camera& camera, std::string_view item, std::string_view path) {
    reportDownload(camera, item, path, fetchWpdObject(camera, item, path));
}

void downloadPtpObject(camera::Camera& camera, std::string_view item, std::string_view path) {
    reportDownload(camera, item, path, fetchPtpObject(camera, item, path));
}

}  // namespace objects
