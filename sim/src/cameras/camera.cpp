#include "cameras/camera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "cameras/camera_kinds.h"
#include "wpd/keys.h"

namespace sim::detail {

namespace {

std::wstring folderName(CameraKind kind) {
    switch (kind) {
        case CameraKind::Canon: return L"100CANON";
        case CameraKind::Sony: return L"100MSDCF";
        case CameraKind::Nikon: return L"100NIKON";
        case CameraKind::Generic: break;
    }
    return L"100PHOTO";
}

}  // namespace

Camera::Camera(CameraKind kind, std::uint32_t seed, std::optional<std::uint64_t> captureBytes)
    : kind_(kind), seed_(seed), captureBytes_(captureBytes) {}

namespace {

// Part of an object's bytes, read when they are read.
class Slice final : public ObjectData {
public:
    Slice(std::shared_ptr<const ObjectData> whole, std::uint64_t offset, std::uint64_t size)
        : whole_(std::move(whole)), offset_(offset), size_(size) {}
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override { whole_->read(offset_ + offset, out, n); }

private:
    std::shared_ptr<const ObjectData> whole_;
    std::uint64_t offset_;
    std::uint64_t size_;
};

}  // namespace

PtpOutcome Camera::getPartialObject(std::uint32_t handle, std::uint32_t offset, std::uint32_t maxBytes) const {
    const SimObject* object = store_.find(handle);
    if (object == nullptr || !object->data) return answer(ptp::kRcInvalidObjectHandle);
    const std::uint64_t size = object->data->size();
    if (offset > size) return answer(ptp::kRcInvalidParameter);
    const std::uint64_t count = std::min<std::uint64_t>(maxBytes, size - offset);
    PtpOutcome outcome;
    outcome.dataIn = std::make_shared<Slice>(object->data, offset, count);
    outcome.responseParams = {static_cast<std::uint32_t>(count)};
    return outcome;
}

PtpOutcome Camera::data(std::vector<std::uint8_t> bytes) {
    PtpOutcome outcome;
    outcome.dataIn = bytesData(std::move(bytes));
    return outcome;
}

PtpOutcome Camera::execute(const PtpOperation& op, SideEffects& effects) {
    if (auto own = vendorOperation(op, effects)) return std::move(*own);
    switch (op.opcode) {
        case ptp::kOpGetObjectInfo: return getObjectInfo(op.param(0));
        case ptp::kOpGetObject: return getObject(op.param(0));
        case ptp::kOpGetPartialObject: return getPartialObject(op.param(0), op.param(1), op.param(2));
        case ptp::kOpDeleteObject: return deleteObject(op.param(0));
        case ptp::kOpInitiateCapture: return initiateCapture(op, effects);
        default: return answer(ptp::kRcOperationNotSupported);
    }
}

std::optional<PtpOutcome> Camera::vendorOperation(const PtpOperation&, SideEffects&) { return std::nullopt; }

PtpOutcome Camera::initiateCapture(const PtpOperation&, SideEffects& effects) {
    captureAnnounced(effects);
    return answer(ptp::kRcOk);
}

void Camera::pressShutter(SideEffects& effects) { captureAnnounced(effects); }

void Camera::captureAnnounced(SideEffects& effects) { effects.events.push_back(objectAddedEvent(captureToCard())); }

EventSpec Camera::objectAddedEvent(std::uint32_t handle) const {
    using Keys = DeviceSettings::EventObjectKeys;
    const SimObject& object = *store_.find(handle);
    EventSpec event;
    event.eventId = wpd::WPD_EVENT_OBJECT_ADDED;
    if (settings_.eventObjectKeys != Keys::PersistentId) event.objectId = object.objectId;
    if (settings_.eventObjectKeys != Keys::ObjectId) {
        event.persistentId = object.persistentId;
        const SimObject* parent = store_.find(object.parent);
        event.parentPersistentId = parent ? parent->persistentId : ObjectStore::persistentIdFor(0);
    }
    return event;
}

std::wstring Camera::nextFileName() {
    char name[32];
    std::snprintf(name, sizeof name, "IMG%05d.JPG", pictureNumber_++);
    return std::wstring(name, name + std::strlen(name));
}

std::shared_ptr<const ObjectData> Camera::newPicture() {
    const std::uint32_t seed = seed_ * 1000u + static_cast<std::uint32_t>(pictureNumber_);
    return captureBytes_ ? syntheticJpeg(*captureBytes_, seed) : bytesData(makeJpeg(seed));
}

std::uint32_t Camera::pictureFolder() {
    if (folder_ == 0 || store_.find(folder_) == nullptr) {
        SimObject dcim;
        dcim.name = dcim.originalFileName = L"DCIM";
        dcim.format = ptp::kFormatAssociation;
        dcim.hasSize = false;
        const std::uint32_t root = store_.add(std::move(dcim));
        SimObject folder;
        folder.name = folder.originalFileName = folderName(kind_);
        folder.format = ptp::kFormatAssociation;
        folder.hasSize = false;
        folder.parent = root;
        folder_ = store_.add(std::move(folder));
    }
    return folder_;
}

std::uint32_t Camera::captureToCard() {
    const std::uint32_t folder = pictureFolder();
    SimObject picture;
    picture.data = newPicture();
    picture.name = picture.originalFileName = nextFileName();
    picture.parent = folder;
    return store_.add(std::move(picture));
}

void Camera::preload(std::uint32_t count) {
    const std::uint32_t folder = pictureFolder();
    for (std::uint32_t i = 0; i < count; ++i) {
        // 1,234,567 and 2,345,678 bytes and so on, a little different on every camera.
        const std::uint64_t size = 1'234'567ull + i * 1'111'111ull + seed_ % 1000;
        SimObject picture;
        picture.data = syntheticJpeg(size, seed_ * 1000u + pictureNumber_);
        picture.name = picture.originalFileName = nextFileName();
        picture.parent = folder;
        store_.add(std::move(picture));
    }
}

std::uint32_t Camera::addPicture(const std::wstring& name, std::optional<std::uint64_t> bytes,
                                 const std::wstring& objectId) {
    const std::uint32_t folder = pictureFolder();
    SimObject picture;
    const std::uint32_t seed = seed_ * 1000u + static_cast<std::uint32_t>(pictureNumber_);
    if (!bytes) bytes = captureBytes_;
    picture.data = bytes ? syntheticJpeg(*bytes, seed) : bytesData(makeJpeg(seed));
    picture.name = picture.originalFileName = name.empty() ? nextFileName() : name;
    picture.objectId = objectId;
    picture.parent = folder;
    return store_.add(std::move(picture));
}

PtpOutcome Camera::getObjectInfo(std::uint32_t handle) const {
    const SimObject* object = store_.find(handle);
    if (object == nullptr) return answer(ptp::kRcInvalidObjectHandle);
    const std::wstring& fileName = object->originalFileName.empty() ? object->name : object->originalFileName;
    return data(objectInfoDataset(object->format, object->data ? object->data->size() : 0, object->parent, fileName));
}

PtpOutcome Camera::getObject(std::uint32_t handle) const {
    const SimObject* object = store_.find(handle);
    if (object == nullptr) return answer(ptp::kRcInvalidObjectHandle);
    PtpOutcome outcome;
    outcome.dataIn = object->data ? object->data : bytesData({});
    return outcome;
}

PtpOutcome Camera::deleteObject(std::uint32_t handle) {
    if (handle == 0xFFFFFFFFu) {  // every object
        while (!store_.all().empty()) store_.remove(store_.all().front().handle);
        return answer(ptp::kRcOk);
    }
    return answer(store_.remove(handle) ? ptp::kRcOk : ptp::kRcInvalidObjectHandle);
}

std::unique_ptr<Camera> makeCamera(const CameraSpec& spec, std::uint32_t seed) {
    std::unique_ptr<Camera> camera;
    switch (spec.kind) {
        case CameraKind::Canon: camera = makeCanonCamera(seed, spec.captureBytes); break;
        case CameraKind::Sony: camera = makeSonyCamera(seed, spec.captureBytes); break;
        case CameraKind::Nikon: camera = makeNikonCamera(seed, spec.captureBytes); break;
        case CameraKind::Generic: camera = std::make_unique<Camera>(CameraKind::Generic, seed, spec.captureBytes); break;
    }
    if (spec.preloadObjects) camera->preload(spec.pictures);
    return camera;
}

}  // namespace sim::detail
