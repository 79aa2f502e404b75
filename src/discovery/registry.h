// The one list of known cameras, in the order their devices were first seen, and the lock
// that guards it, every record in it and every call made through a record's device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "wpd/com_ptr.h"

namespace discovery {

// One known camera. Move-only: moving it (as the list does when it grows or closes a gap)
// hands the session handles over without touching their reference counts. Sessions are
// closed explicitly (closeSession) before a record is removed; the owners here only make
// sure nothing leaks on any other path.
struct CameraRecord {
    std::string id;              // WPD device id in UTF-8; the camera_id of its lines
    std::string name;            // friendly name as announced (may be empty)
    bool isCanon = false;        // id holds "vid_04a9"; set when the record is made
    bool isSony = false;         // id holds "vid_054c"; set when the record is made
    bool wantConnected = false;  // the host asked for a session
    wpd::ComPtr<IPortableDevice> device;                   // set exactly while a session is open
    wpd::ComPtr<IPortableDeviceEventCallback> eventSink;   // registered with Advise
    wpd::TaskString eventCookie;                           // Advise's cookie, for Unadvise
    // Protocol 2: the Sony property data last written for this session, so that a poll
    // bringing the same data again writes nothing.
    std::vector<std::uint8_t> lastPropData;
};

// Every operation requires registryMutex, except the final walk after the monitor
// thread has ended. A pointer or iterator into the list stays valid only while the lock is
// held and nothing is appended or removed.
class CameraRegistry {
public:
    using iterator = std::vector<CameraRecord>::iterator;
    using const_iterator = std::vector<CameraRecord>::const_iterator;

    // The record becomes the last one.
    void append(CameraRecord record);
    // Erases the record at pos and returns the position of the one that followed it.
    iterator remove(iterator pos);

    // The first record whose id equals id byte for byte (letter case matters), or null.
    CameraRecord* findCamera(std::string_view id);
    const CameraRecord* findCamera(std::string_view id) const;

    // The record a command is for: the exact match, else the only record when there is
    // exactly one (whatever id was given), else null.
    CameraRecord* selectCamera(std::string_view id);

    iterator begin() { return records_.begin(); }
    iterator end() { return records_.end(); }
    const_iterator begin() const { return records_.begin(); }
    const_iterator end() const { return records_.end(); }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }

private:
    std::vector<CameraRecord> records_;
};

// Process-wide; taken before outputMutex, never twice by one thread.
std::mutex& registryMutex();

}  // namespace discovery
