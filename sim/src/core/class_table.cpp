// The table of the platform's COM classes.
#include "core/class_table.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim::detail {
namespace {

// Holds the registered classes in a vector searched from the front, with one mutex around each
// access. A CLSID appears at most once because add looks for it first.
class ClassTable {
public:
    void add(const CLSID& clsid, const char* name, ClassFactory create) {
        std::lock_guard lock(mutex_);
        for (ClassEntry& entry : entries_) {
            if (entry.clsid == clsid) {
                // Replacing in place keeps the class at its old position in the order that all
                // returns.
                entry = {clsid, name, create};
                return;
            }
        }
        entries_.push_back({clsid, name, create});
    }

    bool find(const CLSID& clsid, ClassEntry& found) const {
        std::lock_guard lock(mutex_);
        for (const ClassEntry& entry : entries_) {
            if (entry.clsid == clsid) {
                // The entry is copied out, so the caller can use it after the lock is gone, even
                // if the class is replaced meanwhile.
                found = entry;
                return true;
            }
        }
        return false;
    }

    std::vector<ClassEntry> all() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<ClassEntry> entries_;
};

// Never destroyed: platform threads may still make calls while statics are torn down at exit.
ClassTable& classTable() {
    static ClassTable& table = *std::make_unique<ClassTable>().release();
    return table;
}

}  // namespace

void registerAllClasses() {
    // The registration functions run inside call_once and so must not call findClass or
    // allClasses, which would wait for this same once flag. registerClass goes straight to the
    // table.
    static std::once_flag once;
    std::call_once(once, [] {
        registerCoreClasses();
        registerDeviceClasses();
    });
}

bool findClass(const CLSID& clsid, ClassEntry& found) {
    registerAllClasses();
    return classTable().find(clsid, found);
}

std::vector<ClassEntry> allClasses() {
    registerAllClasses();
    return classTable().all();
}

void registerClass(const CLSID& clsid, const char* name, ClassFactory create) { classTable().add(clsid, name, create); }

// Replaced by the device side's definition (see class_table.h).
__attribute__((weak)) void registerDeviceClasses() {}

}  // namespace sim::detail
