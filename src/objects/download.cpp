#include "objects/download.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "events/output_options.h"
#include "objects/describe.h"
#include "objects/destination.h"
#include "objects/file_system.h"
#include "objects/object_handle.h"
#include "objects/object_info_dataset.h"
#include "objects/picture_path.h"
#include "objects/progress.h"
#include "objects/staged_file.h"
#include "wpd/com_ptr.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_executor.h"
#include "wpd/status_chain.h"
#include "wpd/text.h"

namespace objects {
namespace {

namespace failures = events::lines::failures;

constexpr DWORD kDefaultBufferSize = 0x10000;
constexpr DWORD kStatNoName = 1;  // STATFLAG_NONAME
// What converting a path that is not UTF-8 fails with.
constexpr HRESULT kPathNotUtf8 = HRESULT_FROM_WIN32(1113 /* ERROR_NO_UNICODE_TRANSLATION */);
constexpr HRESULT kAccessDeniedStatus = HRESULT_FROM_WIN32(5 /* ERROR_ACCESS_DENIED */);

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

bool protocol2() { return events::outputOptions().protocol == 2; }

// A destination that could not be made, written or put in place. Protocol 2 says so, with the
// system's error, on every maker; protocol 1 keeps its lines' forms: the PTP line without
// codes, the WPD line with the system's error as its hresult.
events::lines::Failure destinationFailure(HRESULT cause, bool wpd) {
    if (protocol2()) return failures::destinationWrite(cause);
    return wpd ? failures::wpdDownload(cause) : failures::destinationWrite();
}

// The destination's staged file, made before the camera is asked for anything. Nothing when
// it cannot be made; `cause` then says why.
std::unique_ptr<StagedFile> stage(const camera::Destination& to, HRESULT& cause) {
    const std::optional<std::filesystem::path> target = destinationPath(to.path);
    if (!target) {
        cause = kPathNotUtf8;
        return nullptr;
    }
    // A folder the host named as the file could only fail the final rename; it fails here, as
    // opening a folder as a file does on Windows.
    if (!to.bridgeNamed && files::isDirectory(*target)) {
        cause = kAccessDeniedStatus;
        return nullptr;
    }
    auto file = std::make_unique<StagedFile>(*target);
    if (!file->isOpen()) {
        cause = file->error();
        return nullptr;
    }
    return file;
}

// The file, whole, put in place: the path it is at now, or nothing (the file is then
// abandoned, or, refused by its destination, kept where protocol 1 does not say).
//
// A file the host named replaces the file there. When the destination refuses it (a viewer
// holds that file, a folder took its name) the bytes are not thrown away, which for a Sony's
// shot would lose the picture, already gone from the camera: they are kept under the first
// free numbered name beside it. Protocol 2 reports that path as where the file is; a
// protocol 1 host looks for its own path only, so for it the download failed as it always
// did, and the bytes wait under the numbered name.
std::optional<std::string> putInPlace(StagedFile& file, const camera::Destination& to) {
    const std::optional<std::filesystem::path> at = to.bridgeNamed ? file.commitAsNew() : file.commitOrKeep();
    if (!at) return std::nullopt;
    if (!to.bridgeNamed && *at == file.destination()) return to.path;
    if (!to.bridgeNamed && !protocol2()) return std::nullopt;
#ifdef _WIN32
    return wpd::toUtf8(at->c_str());
#else
    return at->string();
#endif
}

// Copies the stream into the file one transfer buffer at a time; returns the status of the
// last read and adds what was written to bytesWritten. A write that fails ends the copy
// (the file keeps its cause).
HRESULT copyStream(IStream* stream, DWORD bufferSize, StagedFile& file, std::uint64_t& bytesWritten,
                   RunningProgress& progress, bool& writeFailed) {
    std::unique_ptr<std::uint8_t[]> buffer;
    try {
        buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;  // a size the driver asked for and the machine cannot give
    }
    HRESULT status = S_OK;
    while (SUCCEEDED(status)) {
        ULONG read = 0;
        status = stream->Read(buffer.get(), bufferSize, &read);
        if (FAILED(status) || read == 0) break;
        // A stream never hands out more than it was asked for; don't trust it to.
        const ULONG usable = std::min<ULONG>(read, bufferSize);
        if (!file.write({buffer.get(), usable})) {
            writeFailed = true;
            break;
        }
        bytesWritten += usable;
        progress.advance(bytesWritten);
    }
    return status;
}

// GetObject's data phase, chunk by chunk into the staged file. A chunk that cannot be written
// ends the data phase there.
class StagedSink final : public wpd::DataSink {
public:
    // `total`: the object's size when the data phases are its pieces; the progress then
    // counts the whole object.
    StagedSink(StagedFile& file, RunningProgress& progress, std::optional<std::uint64_t> total = std::nullopt)
        : file_(file), progress_(progress), total_(total) {}

    void begin(std::uint64_t announced, std::uint32_t) override {
        if (started_) return;
        started_ = true;
        progress_.start(total_ ? *total_ : announced == wpd::kUnknownDataSize ? 0 : announced);
    }

    HRESULT take(std::span<const std::uint8_t> chunk) override {
        if (writeFailed_ || !file_.write(chunk)) {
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

private:
    StagedFile& file_;
    RunningProgress& progress_;
    std::optional<std::uint64_t> total_;
    bool started_ = false;
    std::uint64_t bytes_ = 0;
    bool writeFailed_ = false;
};

// A piece of GetPartialObject: this many bytes at most.
constexpr std::uint32_t kPiece = 1u << 20;

// The object's size as its ObjectInfo gives it; nothing when it cannot be read or does not
// fit the dataset's 32 bits.
std::optional<std::uint64_t> ptpObjectSize(IPortableDevice* device, std::uint32_t handle) {
    std::vector<std::uint8_t> dataset;
    if (!wpd::ptpCommandReadData(device, ptp::kOpGetObjectInfo, {handle}, dataset).succeeded()) return std::nullopt;
    const std::optional<ObjectInfoSummary> info = readObjectInfo(dataset);
    if (!info || info->size == 0 || info->size >= 0xFFFFFFFFu) return std::nullopt;
    return info->size;
}

// GetPartialObject piece after piece into the sink, the camera's work in between: the
// result of the last piece (or of the one that failed).
wpd::PtpResult readInPieces(camera::Camera& camera, std::uint32_t handle, std::uint64_t size, StagedSink& sink) {
    wpd::PtpResult result;
    while (sink.bytes() < size) {
        const std::uint64_t before = sink.bytes();
        const auto offset = static_cast<std::uint32_t>(before);
        result = wpd::ptpCommandReadInto(camera.device.get(), ptp::kOpGetPartialObject, {handle, offset, kPiece}, sink);
        if (!result.succeeded() || sink.writeFailed()) return result;
        if (sink.bytes() == before) {
            result.response = ptp::kRcGeneralError;  // a piece without bytes: the object ends short
            return result;
        }
        if (sink.bytes() < size && camera.betweenPieces) camera.betweenPieces();
    }
    return result;
}

camera::Destination hostDestination(std::string_view path, const std::function<std::string()>& objectName) {
    if (!protocol2() || !namesFolder(path)) return {std::string(path), false};
    return {pictureInFolder(path, objectName()), true};
}

}  // namespace

camera::Destination ptpDestination(camera::Camera& camera, std::string_view item, std::string_view path) {
    return hostDestination(path, [&]() -> std::string {
        const std::optional<std::uint32_t> handle = parseObjectHandle(item);
        if (!handle) return {};
        std::vector<std::uint8_t> dataset;
        if (!wpd::ptpCommandReadData(camera.device.get(), ptp::kOpGetObjectInfo, {*handle}, dataset).succeeded())
            return {};
        const std::optional<ObjectInfoSummary> info = readObjectInfo(dataset);
        return info ? info->name : std::string();
    });
}

camera::Destination wpdDestination(camera::Camera& camera, std::string_view item, std::string_view path) {
    return hostDestination(path, [&] { return readWpdObject(camera, item).name; });
}

camera::Transfer fetchWpdObject(camera::Camera& camera, std::string_view item, const camera::Destination& to) {
    HRESULT cause = S_OK;
    const std::unique_ptr<StagedFile> file = stage(to, cause);
    if (!file) return camera::Transfer{destinationFailure(cause, true), 0, {}};

    ObjectStream source;
    HRESULT status = source.open(camera.device.get(), wpd::toWide(item));
    RunningProgress progress(camera.id, item);
    if (progress.enabled() && SUCCEEDED(status)) progress.start(source.size());

    std::uint64_t bytesWritten = 0;
    bool writeFailed = false;
    if (SUCCEEDED(status)) {
        const DWORD bufferSize = source.optimalSize != 0 ? source.optimalSize : kDefaultBufferSize;
        status = copyStream(source.stream.get(), bufferSize, *file, bytesWritten, progress, writeFailed);
    }
    source.release();

    if (writeFailed) return camera::Transfer{destinationFailure(file->error(), true), 0, {}};
    if (FAILED(status) || bytesWritten == 0) return camera::Transfer{failures::wpdDownload(status), 0, {}};
    const std::optional<std::string> placed = putInPlace(*file, to);
    if (!placed) return camera::Transfer{destinationFailure(file->error(), true), 0, {}};
    events::emitEvent(events::lines::downloadProgress(camera.id, item, bytesWritten));
    return camera::Transfer{std::nullopt, bytesWritten, *placed};
}

camera::Transfer fetchPtpObject(camera::Camera& camera, std::string_view item, const camera::Destination& to,
                                bool inPieces) {
    const std::optional<std::uint32_t> handle = parseObjectHandle(item);
    if (!handle) return camera::Transfer{failures::invalidHandle(), 0, {}};

    HRESULT cause = S_OK;
    const std::unique_ptr<StagedFile> file = stage(to, cause);
    if (!file) return camera::Transfer{destinationFailure(cause, false), 0, {}};

    RunningProgress progress(camera.id, item);
    const std::optional<std::uint64_t> size =
        inPieces && camera.betweenPieces ? ptpObjectSize(camera.device.get(), *handle) : std::nullopt;
    StagedSink sink(*file, progress, size);
    const wpd::PtpResult result =
        size ? readInPieces(camera, *handle, *size, sink)
             : wpd::ptpCommandReadInto(camera.device.get(), ptp::kOpGetObject, {*handle}, sink);
    if (sink.writeFailed()) return camera::Transfer{destinationFailure(file->error(), false), 0, {}};
    if (!result.succeeded() || sink.bytes() == 0) {
        return camera::Transfer{failures::ptpDownload(result.hr, result.responseCode()), 0, {}};
    }
    const std::optional<std::string> placed = putInPlace(*file, to);
    if (!placed) return camera::Transfer{destinationFailure(file->error(), false), 0, {}};
    events::emitEvent(events::lines::downloadProgress(camera.id, item, sink.bytes()));
    return camera::Transfer{std::nullopt, sink.bytes(), *placed};
}

void reportDownload(const camera::Camera& camera, std::string_view item, const camera::Transfer& transfer) {
    events::emitEvent(transfer.failure ? events::lines::downloadFailed(camera.id, item, *transfer.failure)
                                       : events::lines::downloadFinished(camera.id, item, transfer.path));
}

void downloadWpdObject(camera::Camera& camera, std::string_view item, std::string_view path) {
    reportDownload(camera, item, fetchWpdObject(camera, item, wpdDestination(camera, item, path)));
}

void downloadPtpObject(camera::Camera& camera, std::string_view item, std::string_view path, bool inPieces) {
    reportDownload(camera, item, fetchPtpObject(camera, item, ptpDestination(camera, item, path), inPieces));
}

}  // namespace objects
