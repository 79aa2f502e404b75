/*
 * Lists a camera's pictures in two ways that differ in how they find a picture's folder. The WPD
 * way recurses down the object tree and lengthens the folder path as it descends; the PTP way gets
 * a flat list of handles for each storage and rebuilds each path by following parent handles
 * upwards. Both pass pictures to the sink while the listing is still going on, so a failure can be
 * returned after some pictures have already been delivered.
 */
#include "objects/card_pictures.h"

#include <map>
#include <string>
#include <vector>

#include "events/json.h"
#include "objects/object_info_dataset.h"
#include "objects/wpd_content.h"
#include "wpd/keys.h"
#include "wpd/ptp_codes.h"
#include "wpd/ptp_data.h"
#include "wpd/ptp_executor.h"
#include "wpd/text.h"
#include "wpd/values.h"

namespace objects {
namespace {

namespace failures = events::lines::failures;

// Folders deeper than this are not walked (a card that names a folder its own ancestor).
constexpr int kMaxDepth = 32;

// An empty folder adds no slash, so paths are relative to the storage: "" and "DCIM" give "DCIM",
// then "DCIM" and "A" give "DCIM/A".
std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + '/' + name;
}

// One walk over all storages. The HRESULT is carried through the loop conditions, so a failure at
// any depth stops every level above it and comes out of run(). The sink is held by reference and
// must outlive the walk.
class WpdWalk {
public:
    WpdWalk(camera::Camera& camera, const PictureSink& each) : content_(camera), each_(each) {}

    HRESULT run() {
        if (FAILED(content_.status())) return content_.status();
        std::vector<std::wstring> top;
        HRESULT hr = content_.children(wpd::WPD_DEVICE_OBJECT_ID, top);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < top.size(); ++i) {
            wpd::ComPtr<IPortableDeviceValues> values;
            hr = content_.values(top[i], {&wpd::WPD_FUNCTIONAL_OBJECT_CATEGORY}, values);
            if (FAILED(hr)) break;
            const std::optional<GUID> category = wpd::readGuidValue(values.get(), wpd::WPD_FUNCTIONAL_OBJECT_CATEGORY);
            // Each storage starts with an empty folder, so its own name is not in the paths, and
            // pictures on two cards can have the same folder and name.
            if (category && IsEqualGUID(*category, wpd::WPD_FUNCTIONAL_CATEGORY_STORAGE)) hr = walk(top[i], "", 0);
        }
        return hr;
    }

private:
    // The objects below `parent`, which lies in `folder`.
    HRESULT walk(const std::wstring& parent, const std::string& folder, int depth) {
        // Too deep is no failure: S_OK skips this branch and the walk goes on with its siblings.
        // The storage's direct children are read at depth 0, and the last level read is depth 32.
        if (depth > kMaxDepth) return S_OK;
        std::vector<std::wstring> children;
        HRESULT hr = content_.children(parent, children);
        for (std::size_t i = 0; SUCCEEDED(hr) && i < children.size(); ++i) {
            wpd::ComPtr<IPortableDeviceValues> values;
            hr = content_.values(children[i],
                                 {&wpd::WPD_OBJECT_CONTENT_TYPE, &wpd::WPD_OBJECT_ORIGINAL_FILE_NAME,
                                  &wpd::WPD_OBJECT_NAME, &wpd::WPD_OBJECT_SIZE},
                                 values);
            if (FAILED(hr)) break;
            std::string name = wpd::readStringValue(values.get(), wpd::WPD_OBJECT_ORIGINAL_FILE_NAME);
            // The object name stands in when the device gives no original file name; it then
            // serves as a folder's part of the path too.
            if (name.empty()) name = wpd::readStringValue(values.get(), wpd::WPD_OBJECT_NAME);
            const std::optional<GUID> type = wpd::readGuidValue(values.get(), wpd::WPD_OBJECT_CONTENT_TYPE);
            // Functional objects are descended into like folders. An object with no content type
            // is no folder here, so it is delivered as a picture.
            const bool isFolder = type && (IsEqualGUID(*type, wpd::WPD_CONTENT_TYPE_FOLDER) ||
                                           IsEqualGUID(*type, wpd::WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT));
            if (isFolder) {
                // The continue still passes the loop condition, which is where a failure inside
                // the subfolder ends this level.
                hr = walk(children[i], joined(folder, name), depth + 1);
                continue;
            }
            settings::CardPicture picture;
            picture.itemId = wpd::toUtf8(children[i].c_str());
            picture.name = std::move(name);
            picture.size = wpd::readUnsignedLargeValue(values.get(), wpd::WPD_OBJECT_SIZE).value_or(0);
            picture.folder = folder;
            each_(picture);
        }
        return hr;
    }

    WpdContent content_;
    const PictureSink& each_;
};

// u32 count, then that many u32.
std::vector<std::uint32_t> u32Array(std::span<const std::uint8_t> data) {
    // The count is an upper bound: a count of 5 followed by data for two numbers gives two values.
    // The second ok() check keeps the result of the failed read out of the list.
    ptp::DataReader in(data);
    const std::uint32_t count = in.u32();
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        const std::uint32_t value = in.u32();
        if (in.ok()) values.push_back(value);
    }
    return values;
}

std::optional<events::lines::Failure> ptpFailure(const wpd::PtpResult& result) {
    return failures::pictureList(result.hr, result.responseCode());
}

}  // namespace

std::optional<events::lines::Failure> listWpdPictures(camera::Camera& camera, const PictureSink& each) {
    WpdWalk walk(camera, each);
    const HRESULT hr = walk.run();
    // WPD calls give an HRESULT alone, so there is no PTP response code to pass on.
    if (FAILED(hr)) return failures::pictureList(hr, std::nullopt);
    return std::nullopt;
}

std::optional<events::lines::Failure> listPtpPictures(camera::Camera& camera, const PictureSink& each) {
    IPortableDevice* device = camera.device.get();
    std::vector<std::uint8_t> data;
    wpd::PtpResult result = wpd::ptpCommandReadData(device, ptp::kOpGetStorageIDs, {}, data);
    if (!result.succeeded()) return ptpFailure(result);
    for (std::uint32_t storage : u32Array(data)) {
        std::vector<std::uint8_t> handleData;
        // Every object of the storage, of every format, whatever folder it is in.
        result = wpd::ptpCommandReadData(device, ptp::kOpGetObjectHandles, {storage, 0, 0}, handleData);
        if (!result.succeeded()) return ptpFailure(result);
        struct Entry {
            std::uint32_t handle;
            ObjectInfoSummary info;
        };
        // The map below points into these entries, so the vector must be complete before the first
        // pointer is taken: growing it would move the entries and leave the pointers dangling.
        std::vector<Entry> entries;
        std::map<std::uint32_t, const ObjectInfoSummary*> folders;
        for (std::uint32_t handle : u32Array(handleData)) {
            std::vector<std::uint8_t> dataset;
            result = wpd::ptpCommandReadData(device, ptp::kOpGetObjectInfo, {handle}, dataset);
            if (!result.succeeded()) return ptpFailure(result);
            // An ObjectInfo that cannot be read leaves out that one object, while a failed command
            // ends the whole listing.
            if (std::optional<ObjectInfoSummary> info = readObjectInfo(dataset)) entries.push_back({handle, *info});
        }
        // Folders are collected in a pass of their own because a picture's handle may be listed
        // before that of its folder.
        for (const Entry& entry : entries) {
            if (entry.info.format == ptp::kFormatAssociation) folders[entry.handle] = &entry.info;
        }
        for (const Entry& entry : entries) {
            if (entry.info.format == ptp::kFormatAssociation) continue;
            std::string folder;
            std::uint32_t parent = entry.info.parent;
            // Builds the path from the innermost folder outwards: with parent 7 named "A", whose
            // parent 3 is "DCIM" with parent 0, it goes from "A" to "DCIM/A". A parent that is no
            // known folder ends the climb, as does the depth limit when folders form a loop; the
            // picture is still delivered with the path gathered so far.
            for (int depth = 0; parent != 0 && depth <= kMaxDepth; ++depth) {
                const auto found = folders.find(parent);
                if (found == folders.end()) break;
                const std::string& name = found->second->name;
                folder = folder.empty() ? name : name + '/' + folder;
                parent = found->second->parent;
            }
            // Reached once every ObjectInfo of this storage has been fetched, so a command failing
            // in this storage delivers none of its pictures, though those of earlier storages have
            // already gone out.
            each({events::hex32(entry.handle), entry.info.name, entry.info.size, folder});
        }
    }
    return std::nullopt;
}

}  // namespace objects
