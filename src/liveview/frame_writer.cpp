#include "liveview/frame_writer.h"

#include <filesystem>

#include "events/catalogue.h"
#include "events/event_writer.h"
#include "objects/destination.h"
#include "objects/staged_file.h"

namespace liveview {

FrameWriter::FrameWriter() : thread_([this] { run(); }) {}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void FrameWriter::post(CameraKey camera, FrameLine frame) {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[camera];
    if (slot.pending) ++slot.dropped;
    slot.pending = std::move(frame);
    changed_.notify_all();
}

std::uint64_t FrameWriter::retire(CameraKey camera) {
    std::uint64_t dropped = 0;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return writing_ != camera; });
        if (const auto found = slots_.find(camera); found != slots_.end()) {
            dropped = found->second.dropped + (found->second.pending ? 1 : 0);
            slots_.erase(found);
        }
    }
    // Its last frame line may still wait in the output (taken with this lock released: it is
    // a leaf).
    return dropped + events::retireFrames(camera);
}

void FrameWriter::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        // The cameras' frames in turn, so that one fast stream cannot starve another.
        auto next = slots_.lower_bound(nextTurn_);
        auto pendingFrom = [&](auto from) {
            for (auto it = from; it != slots_.end(); ++it)
                if (it->second.pending) return it;
            return slots_.end();
        };
        auto chosen = pendingFrom(next);
        if (chosen == slots_.end()) chosen = pendingFrom(slots_.begin());
        if (chosen == slots_.end()) {
            if (stopping_) return;
            changed_.wait(lock);
            continue;
        }
        FrameLine frame = std::move(*chosen->second.pending);
        chosen->second.pending.reset();
        writing_ = chosen->first;
        nextTurn_ = chosen->first + 1;
        const CameraKey camera = chosen->first;
        lock.unlock();
        write(camera, frame);
        lock.lock();
        writing_.reset();
        changed_.notify_all();
    }
}

void FrameWriter::write(CameraKey camera, const FrameLine& frame) {
    namespace lines = events::lines;
    if (frame.path.empty()) {
        events::emitFrame(camera, lines::liveViewFrame(frame.cameraId, frame.seq, frame.frameTime, frame.width,
                                                       frame.height, frame.jpeg));
        return;
    }
    // The file is always one whole frame: each is put in place only once it is whole. A
    // frame that cannot be written is no line, and is not kept elsewhere: the next one comes
    // soon. Nor does it wait for a viewer that holds the file, since this thread writes every
    // camera's frames: it is dropped at once.
    const std::optional<std::filesystem::path> target = objects::destinationPath(frame.path);
    if (!target) return;
    objects::StagedFile file(*target);
    if (!file.write(frame.jpeg) || !file.commit(objects::files::IfHeld::FailAtOnce)) return;
    events::emitFrame(camera, lines::liveViewFrameFile(frame.cameraId, frame.seq, frame.frameTime, frame.width,
                                                       frame.height, frame.path, frame.jpeg.size()));
}

std::optional<std::pair<int, int>> jpegSize(const std::vector<std::uint8_t>& jpeg) {
    std::size_t at = 2;
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (at + 9 > jpeg.size()) return std::nullopt;
            const int height = jpeg[at + 5] << 8 | jpeg[at + 6];
            const int width = jpeg[at + 7] << 8 | jpeg[at + 8];
            return std::pair{width, height};
        }
        if (marker == 0xDA || length < 2) return std::nullopt;  // the scan came first
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace liveview
