// application::dm::SettingsFileCopy: a settings file that other processes write and this one only
// reads, read through a private copy. The settings library takes a file for unchanged while its size
// and its time to the millisecond stay: a replacement that lands while it reads, or a rewrite of the
// same size within the same clock tick, leaves it with the old values until the file changes again.
// Here each look stats the file once and copies it when its identity (device, inode, size,
// modification and change times to the nanosecond) differs from the one taken before the last copy,
// or when that copy was taken while the file was too young to tell a later rewrite in the same tick
// by its times; the store then reads the copy, which only this object writes and always gives a
// time of its own. A look that finds the file as before reads nothing.
//
// The copy is a file in memory only (memfd), which the store reads by its name in /proc: nothing
// else sees, changes or removes it, and nothing stays behind when the process ends. Without it the
// store reads the file itself. A file that cannot be read or is larger than
// cLargestFile keeps the last values, logged once until it is read again.
// Bound to the thread that made it; not locked.
#pragma once

#include "ErrorID.h"

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

class SettingsPersister;

namespace application::dm {

class SettingsFileCopy {
public:
    static constexpr size_t cLargestFile = 1024 * 1024;
    // A file changed this recently may still be rewritten within the tick of its times.
    static constexpr int64_t cYoungNs = 1000 * 1000 * 1000;

    // Copies `file` for the first time.
    explicit SettingsFileCopy(std::string const& file);
    ~SettingsFileCopy();
    SettingsFileCopy(SettingsFileCopy const&) = delete;
    SettingsFileCopy& operator=(SettingsFileCopy const&) = delete;

    // The INI store over the copy.
    std::shared_ptr<SettingsPersister> const& store() const { return mStore; }
    // One look at the file: true when the store read it again.
    bool look();

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {};
        timespec changed {};
        bool operator==(Identity const& other) const;
    };
    static std::optional<Identity> identityOf(std::string const& path);
    bool copy(bool exists);
    void logRefusal(std::string const& why, hx::ErrorID error);

    std::string mFile;
    int mDescriptor = -1;
    std::string mCopy;
    std::shared_ptr<SettingsPersister> mStore;
    // The file as it was before the last copy: absent, or its identity.
    std::optional<Identity> mCopied;
    // Copied again at the next look whatever its identity: never copied, or copied young.
    bool mMustCopy = true;
    bool mRefused = false;
};

} // namespace application::dm
