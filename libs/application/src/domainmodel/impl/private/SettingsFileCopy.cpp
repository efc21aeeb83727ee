#include "domainmodel/impl/private/SettingsFileCopy.h"

#include "FullLog.h"
#include "SettingsPersister.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace application::dm {

namespace {

bool sameTime(timespec const& one, timespec const& other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

int64_t nanoseconds(timespec const& time)
{
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The file's bytes, at most `largest` + 1 of them; none when it cannot be opened or read.
std::optional<std::string> readAtMost(int descriptor, size_t largest)
{
    std::string bytes;
    char buffer[16384];
    while (bytes.size() <= largest) {
        ssize_t const got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    return bytes;
}

bool writeAll(int descriptor, std::string const& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const put = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += size_t(put);
    }
    return true;
}

} // namespace

bool SettingsFileCopy::Identity::operator==(Identity const& other) const
{
    return device == other.device && inode == other.inode && size == other.size && sameTime(modified, other.modified)
        && sameTime(changed, other.changed);
}

SettingsFileCopy::SettingsFileCopy(std::string const& file)
    : mFile(file)
{
    mDescriptor = ::memfd_create("settings-copy", MFD_CLOEXEC);
    if (mDescriptor >= 0) {
        mCopy = "/proc/self/fd/" + std::to_string(mDescriptor);
        look();
        if (::access(mCopy.c_str(), R_OK) != 0) {
            ::close(mDescriptor);
            mDescriptor = -1;
        }
    }
    if (mDescriptor < 0)
        HX_LOG(LogError) << "[SettingsFileCopy] no copy of '" << mFile
                         << "' in memory, reading the file itself: " << hx::hx_CouldNotCreateFile << std::endl;
    mStore = SettingsPersister::createOverFile(mDescriptor >= 0 ? mCopy : mFile);
}

SettingsFileCopy::~SettingsFileCopy()
{
    mStore.reset();
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

std::optional<SettingsFileCopy::Identity> SettingsFileCopy::identityOf(std::string const& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    Identity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = status.st_mtim;
    identity.changed = status.st_ctim;
    return identity;
}

bool SettingsFileCopy::look()
{
    if (mDescriptor < 0) {
        mStore->sync();
        return true;
    }
    // Taken before the read: a change that lands while it reads shows at the next look.
    std::optional<Identity> const now = identityOf(mFile);
    if (!mMustCopy && now == mCopied)
        return false;
    if (!copy(now.has_value()))
        return false;
    mCopied = now;
    // The change time only the system sets; a file changed within cYoungNs of the copy may change
    // again within the same tick of its times, unseen by them.
    timespec clock {};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    mMustCopy = now && nanoseconds(clock) - std::max(nanoseconds(now->modified), nanoseconds(now->changed)) < cYoungNs;
    if (mStore)
        mStore->sync();
    return true;
}

bool SettingsFileCopy::copy(bool exists)
{
    std::string bytes;
    if (exists) {
        int const descriptor = ::open(mFile.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0 && errno != ENOENT) {
            logRefusal("could not open it, errno " + std::to_string(errno), hx::hx_CouldNotOpenFile);
            return false;
        }
        if (descriptor >= 0) {
            std::optional<std::string> const read = readAtMost(descriptor, cLargestFile);
            ::close(descriptor);
            if (!read) {
                logRefusal("could not read it", hx::hx_CouldNotReadFile);
                return false;
            }
            if (read->size() > cLargestFile) {
                logRefusal("larger than " + std::to_string(cLargestFile) + " bytes", hx::hx_CouldNotReadFile);
                return false;
            }
            bytes = *read;
        }
    }
    // A time of its own, one more at each copy of any in this process: the store, which remembers
    // a file by its name, size and time, never takes a new copy for an old one, also where a later
    // copy gets the descriptor number of an earlier one.
    static std::atomic<time_t> generations { ::time(nullptr) };
    time_t const generation = ++generations;
    timespec const times[2] = { { generation, 0 }, { generation, 0 } };
    bool const written = ::ftruncate(mDescriptor, 0) == 0 && ::lseek(mDescriptor, 0, SEEK_SET) == 0
        && writeAll(mDescriptor, bytes) && ::futimens(mDescriptor, times) == 0;
    if (!written) {
        logRefusal("could not write the copy", hx::hx_CouldNotWriteFile);
        return false;
    }
    if (mRefused)
        HX_LOG(LogInfo) << "[SettingsFileCopy] read '" << mFile << "' again" << std::endl;
    mRefused = false;
    return true;
}

void SettingsFileCopy::logRefusal(std::string const& why, hx::ErrorID error)
{
    if (!mRefused)
        HX_LOG(LogError) << "[SettingsFileCopy] kept the last values of '" << mFile << "', " << why << ": " << error
                         << std::endl;
    mRefused = true;
}

} // namespace application::dm
