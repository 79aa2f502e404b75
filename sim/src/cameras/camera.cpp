/*
 * Plays a camera that answers PTP operations from an object store and a set of standard
 * properties. An operation enters through execute(), which offers it to the vendor's code first
 * and then to the standard switch, and leaves as a PtpOutcome holding data, a response code or
 * both. Events go into the caller's SideEffects instead of being sent here. Captures by the host
 * and by the shutter button share one path: a picture is stored, then announced. The picture
 * number feeds both file names and picture contents, so its order of use matters.
 */
#include "cameras/camera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "cameras/camera_kinds.h"
#include "wpd/keys.h"

namespace sim::detail {

namespace {

// The folder names follow the 100XXXXX pattern of camera cards. A kind without a case of its own
// ends at the return below the switch.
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

// Without captureBytes, pictures are made by makeJpeg() at whatever size it gives; with it, they
// are synthetic ones of that size.
Camera::Camera(CameraKind kind, std::uint32_t seed, std::optional<std::uint64_t> captureBytes)
    : kind_(kind),
      identity_(identityOf(kind)),
      standard_(standardPropertySet(kind)),
      seed_(seed),
      captureBytes_(captureBytes) {}

namespace {

// Part of an object's bytes, read when they are read.
class Slice final : public ObjectData {
public:
    // Sharing ownership of the whole keeps the bytes readable even if the object is deleted from
    // the store before the transfer ends.
    Slice(std::shared_ptr<const ObjectData> whole, std::uint64_t offset, std::uint64_t size)
        : whole_(std::move(whole)), offset_(offset), size_(size) {}
    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::uint8_t* out, std::size_t n) const override {
        // Offsets count from the start of the slice: in a slice that begins at 900, reading at 10
        // reads the whole at 910. offset + n must stay within size().
        whole_->read(offset_ + offset, out, n);
    }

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
    // An offset equal to the size is accepted and gives zero bytes. Letting a larger one through
    // would make the unsigned subtraction below wrap to a huge count.
    if (offset > size) return answer(ptp::kRcInvalidParameter);
    // With 1000 bytes, offset 900 and maxBytes 200, the count is 100. The host learns this real
    // length from the response parameter.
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
    // The vendor's code comes first so that a maker can answer a standard opcode in its own way;
    // nullopt passes the operation on to the switch.
    if (auto own = vendorOperation(op, effects)) return std::move(*own);
    switch (op.opcode) {
        case ptp::kOpGetObjectInfo: return getObjectInfo(op.param(0));
        case ptp::kOpGetObject: return getObject(op.param(0));
        case ptp::kOpGetPartialObject: return getPartialObject(op.param(0), op.param(1), op.param(2));
        case ptp::kOpDeleteObject: return deleteObject(op.param(0));
        case ptp::kOpInitiateCapture: return initiateCapture(op, effects);
        case ptp::kOpGetDeviceInfo: return getDeviceInfo();
        // A PTP array is a u32 count followed by its elements: here one storage, the card.
        case ptp::kOpGetStorageIDs: return data(ptp::ByteWriter().u32(1).u32(kCardStorageId).take());
        case ptp::kOpGetObjectHandles: return getObjectHandles(op);
        case ptp::kOpGetDevicePropDesc: {
            const SimProperty* property = standard_.find(op.param(0));
            if (property == nullptr) return answer(ptp::kRcDevicePropNotSupported);
            return data(propertyDescDataset(*property));
        }
        case ptp::kOpGetDevicePropValue: {
            const SimProperty* property = standard_.find(op.param(0));
            if (property == nullptr) return answer(ptp::kRcDevicePropNotSupported);
            ptp::ByteWriter w;
            putValue(w, property->type, property->current);
            return data(w.take());
        }
        case ptp::kOpSetDevicePropValue: return setStandardProperty(op, effects);
        default: return answer(ptp::kRcOperationNotSupported);
    }
}

CameraEvent Camera::ptpEvent(std::uint16_t code, std::vector<std::uint32_t> params) {
    CameraEvent event;
    GUID id = wpd::WPD_EVENT_MTP_VENDOR_EXTENDED_EVENTS;
    // The event code travels in the upper half of Data1: 0x4006 is merged in as 0x40060000. A
    // listener recognises the family by the rest of the GUID and shifts the code back out.
    id.Data1 |= static_cast<std::uint32_t>(code) << 16;
    event.spec.eventId = id;
    event.params = std::move(params);
    return event;
}

// Changes a setting as a hand on the camera would. Unlike setStandardProperty() it does not look
// at settable, so a property the host may not write can still change here. An unknown setting or
// value returns false, with nothing changed and no event.
bool Camera::turnDial(std::string_view setting, std::string_view value, SideEffects& effects) {
    SimProperty* property = standard_.findSetting(setting);
    if (property == nullptr) return false;
    const std::optional<std::int64_t> code = property->codeOf(value);
    if (!code) return false;
    property->current = *code;
    tellPropertyChanged(property->code, effects);
    return true;
}

void Camera::tellPropertyChanged(std::uint16_t property, SideEffects& effects) {
    effects.events.push_back(ptpEvent(ptp::kEventDevicePropChanged, {property}));
}

std::uint64_t Camera::cardFree() const {
    std::uint64_t used = 0;
    // Folders have no data and count as nothing.
    for (const SimObject& object : store_.all()) used += object.data ? object.data->size() : 0;
    // The test comes before the subtraction because the unsigned result would wrap once the
    // pictures outgrow the card.
    return used >= kCardCapacity ? 0 : kCardCapacity - used;
}

// The standard's own operations it answers, its vendor's, its properties, and who it is.
PtpOutcome Camera::getDeviceInfo() const {
    std::vector<std::uint16_t> operations = {
        ptp::kOpGetDeviceInfo,      ptp::kOpGetStorageIDs,     ptp::kOpGetObjectHandles, ptp::kOpGetObjectInfo,
        ptp::kOpGetObject,          ptp::kOpDeleteObject,      ptp::kOpInitiateCapture,  ptp::kOpGetDevicePropDesc,
        ptp::kOpGetDevicePropValue, ptp::kOpSetDevicePropValue};
    for (std::uint16_t opcode : vendorOperations()) operations.push_back(opcode);
    // Writes the u32 count and then the u16 codes; an empty list is just a zero count.
    const auto array = [](ptp::ByteWriter& w, const std::vector<std::uint16_t>& codes) {
        w.u32(static_cast<std::uint32_t>(codes.size()));
        for (std::uint16_t code : codes) w.u16(code);
    };
    std::vector<std::uint16_t> properties;
    for (const SimProperty& property : standard_.all()) properties.push_back(property.code);
    ptp::ByteWriter w;
    // The dataset has no field tags, so a host finds each field by its position alone and the
    // order of these writes is fixed. A vendor extension id in the settings takes the place of the
    // maker's own.
    w.u16(100).u32(settings_.vendorExtensionId.value_or(identity_.vendorExtension)).u16(100).ptpString(u"").u16(0);
    array(w, operations);
    array(w, {ptp::kEventDevicePropChanged});
    array(w, properties);
    // No capture formats are listed, but the empty array must be written, or the host would take
    // the image formats for it.
    array(w, {});
    array(w, {ptp::kFormatExifJpeg});
    w.ptpString(identity_.manufacturer).ptpString(identity_.model).ptpString(identity_.firmware);
    w.ptpString(std::u16string(serialNumber_.begin(), serialNumber_.end()));
    return data(w.take());
}

// Storage (0xFFFFFFFF: all), format (0: all), folder (0: every object, whatever its folder;
// 0xFFFFFFFF: those at the top of the card).
PtpOutcome Camera::getObjectHandles(const PtpOperation& op) const {
    const std::uint32_t storage = op.param(0);
    if (storage != 0xFFFFFFFFu && storage != kCardStorageId) return answer(ptp::kRcInvalidStorageId);
    const std::uint32_t format = op.param(1);
    const std::uint32_t parent = op.param(2);
    std::vector<std::uint32_t> handles;
    for (const SimObject& object : store_.all()) {
        if (format != 0 && object.format != format) continue;
        // Objects at the top of the card have parent 0, while a request uses 0 for no filter at
        // all, hence the separate value for the top.
        if (parent == 0xFFFFFFFFu && object.parent != 0) continue;
        if (parent != 0 && parent != 0xFFFFFFFFu && object.parent != parent) continue;
        handles.push_back(object.handle);
    }
    ptp::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(handles.size()));
    for (std::uint32_t handle : handles) w.u32(handle);
    return data(w.take());
}

PtpOutcome Camera::setStandardProperty(const PtpOperation& op, SideEffects& effects) {
    SimProperty* property = standard_.find(op.param(0));
    if (property == nullptr) return answer(ptp::kRcDevicePropNotSupported);
    if (!property->settable) return answer(ptp::kRcAccessDenied);
    const std::optional<std::int64_t> value = valueOf(property->type, op.dataOut);
    // Value and permission are checked before anything is stored, so a refused request leaves the
    // property as it was and queues no event.
    if (!value || !property->allows(*value)) return answer(ptp::kRcInvalidDevicePropValue);
    property->current = *value;
    tellPropertyChanged(property->code, effects);
    return answer(ptp::kRcOk);
}

// The base camera has no operations of its own.
std::optional<PtpOutcome> Camera::vendorOperation(const PtpOperation&, SideEffects&) { return std::nullopt; }

PtpOutcome Camera::initiateCapture(const PtpOperation&, SideEffects& effects) {
    captureAnnounced(effects);
    return answer(ptp::kRcOk);
}

void Camera::pressShutter(SideEffects& effects) { captureAnnounced(effects); }

void Camera::captureAnnounced(SideEffects& effects) { announceObject(captureToCard(), effects); }

void Camera::announceObject(std::uint32_t handle, SideEffects& effects) {
    effects.events.push_back({objectAddedEvent(handle), {}});
}

// The handle must be in the store, as the lookup is used without a check. The settings choose
// whether the event carries the object id, the persistent ids or both, and a listener must cope
// with either kind missing.
EventSpec Camera::objectAddedEvent(std::uint32_t handle) const {
    using Keys = DeviceSettings::EventObjectKeys;
    const SimObject& object = *store_.find(handle);
    EventSpec event;
    event.eventId = wpd::WPD_EVENT_OBJECT_ADDED;
    if (settings_.eventObjectKeys != Keys::PersistentId) event.objectId = object.objectId;
    if (settings_.eventObjectKeys != Keys::ObjectId) {
        event.persistentId = object.persistentId;
        const SimObject* parent = store_.find(object.parent);
        // A parent that is not found, as for an object at the top of the card, is given the
        // persistent id for handle 0.
        event.parentPersistentId = parent ? parent->persistentId : ObjectStore::persistentIdFor(0);
    }
    return event;
}

// Uses up a picture number: number 7 gives IMG00007.JPG and leaves 8 for the next picture.
std::wstring Camera::nextFileName() {
    char name[32];
    std::snprintf(name, sizeof name, "IMG%05d.JPG", pictureNumber_++);
    return std::wstring(name, name + std::strlen(name));
}

std::shared_ptr<const ObjectData> Camera::newPicture() {
    // Camera seed 3 and picture number 7 give 3007, so a run with the same seeds repeats the same
    // pictures, while successive numbers give different seeds.
    const std::uint32_t seed = seed_ * 1000u + static_cast<std::uint32_t>(pictureNumber_);
    return captureBytes_ ? syntheticJpeg(*captureBytes_, seed) : bytesData(makeJpeg(seed));
}

std::uint32_t Camera::pictureFolder() {
    // The folder can vanish through deleteObject(), so a remembered handle is looked up again
    // before it is used; 0 means that none has been made yet.
    if (folder_ == 0 || store_.find(folder_) == nullptr) {
        SimObject dcim;
        dcim.name = dcim.originalFileName = L"DCIM";
        dcim.format = ptp::kFormatAssociation;
        dcim.hasSize = false;
        // DCIM is stored first because the picture folder needs its handle as parent.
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
    // The contents are made before the name, because nextFileName() advances the number that
    // newPicture() mixes into its seed. Swapped, a picture would be made from the number after the
    // one in its name.
    picture.data = newPicture();
    picture.name = picture.originalFileName = nextFileName();
    picture.parent = folder;
    return store_.add(std::move(picture));
}

// Fills the card without announcing anything, as these pictures count as there from the start.
// Sizes come from the formula below, not from captureBytes_.
void Camera::preload(std::uint32_t count) {
    const std::uint32_t folder = pictureFolder();
    for (std::uint32_t i = 0; i < count; ++i) {
        // 1,234,567 and 2,345,678 bytes and so on, a little different on every camera.
        const std::uint64_t size = 1'234'567ull + i * 1'111'111ull + seed_ % 1000;
        // With seed 42 the first two sizes are 1,234,609 and 2,345,720.
        SimObject picture;
        picture.data = syntheticJpeg(size, seed_ * 1000u + pictureNumber_);
        picture.name = picture.originalFileName = nextFileName();
        picture.parent = folder;
        store_.add(std::move(picture));
    }
}

// Puts one picture on the card and returns its handle, without queueing an event.
std::uint32_t Camera::addPicture(const std::wstring& name, std::optional<std::uint64_t> bytes,
                                 const std::wstring& objectId) {
    const std::uint32_t folder = pictureFolder();
    SimObject picture;
    const std::uint32_t seed = seed_ * 1000u + static_cast<std::uint32_t>(pictureNumber_);
    // The size asked for wins, then the camera's own capture size; with neither, makeJpeg()
    // decides.
    if (!bytes) bytes = captureBytes_;
    picture.data = bytes ? syntheticJpeg(*bytes, seed) : bytesData(makeJpeg(seed));
    // Only an empty name uses up a picture number.
    picture.name = picture.originalFileName = name.empty() ? nextFileName() : name;
    picture.objectId = objectId;
    picture.parent = folder;
    return store_.add(std::move(picture));
}

PtpOutcome Camera::getObjectInfo(std::uint32_t handle) const {
    const SimObject* object = store_.find(handle);
    if (object == nullptr) return answer(ptp::kRcInvalidObjectHandle);
    const std::wstring& fileName = object->originalFileName.empty() ? object->name : object->originalFileName;
    // A folder is reported with size 0, as it has no data.
    return data(objectInfoDataset(object->format, object->data ? object->data->size() : 0, object->parent, fileName));
}

PtpOutcome Camera::getObject(std::uint32_t handle) const {
    const SimObject* object = store_.find(handle);
    if (object == nullptr) return answer(ptp::kRcInvalidObjectHandle);
    PtpOutcome outcome;
    // An object without data, such as a folder, answers with an empty transfer here, while
    // getPartialObject() refuses it.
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
        case CameraKind::Generic:
            camera = std::make_unique<Camera>(CameraKind::Generic, seed, spec.captureBytes);
            break;
    }
    // Pictures are put in place before the camera is handed out, so its first user finds them
    // there.
    if (spec.preloadObjects) camera->preload(spec.pictures);
    // The serial number is the last part of the USB node's instance id.
    const std::size_t cut = spec.instanceId.find_last_of(L'\\');
    // For USB\VID_1234&PID_5678\AB12 the serial is AB12; an id without a backslash is used whole.
    camera->setSerialNumber(cut == std::wstring::npos ? spec.instanceId : spec.instanceId.substr(cut + 1));
    return camera;
}

}  // namespace sim::detail
