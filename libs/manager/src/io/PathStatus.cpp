#include "io/Path.h"

#include "basic_service.h"
#include "io/ModuleVersion.h"

#include <cctype>
#include <sys/stat.h>
#include <sys/time.h>

namespace hx::io {

namespace {

constexpr mode_t cDirectoryType = 0x4000;
constexpr mode_t cRegularType = 0x8000;
constexpr mode_t cOwnerWrite = 0x80;
constexpr mode_t cAnyExecute = 0x49;
constexpr mode_t cAllPermissions = 0x1ff;

bool sameTime(tm const& a, tm const& b)
{
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday
        && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday
        && a.tm_isdst == b.tm_isdst;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

void Path::refreshFlags() const
{
    mAttributes = ATTR_NONE;
    mSize = UINT64_MAX;
    struct stat st;
    if (::stat(GetCanonicalPath_wo_Separator().c_str(), &st) == 0) {
        mAttributes = ATTR_EXISTS;
        if (st.st_mode & cDirectoryType) {
            mAttributes |= ATTR_DIRECTORY;
            mSize = 0;
            mIsFile = false;
        }
        if (st.st_mode & cRegularType) {
            mAttributes |= ATTR_FILE;
            mSize = uint64_t(st.st_size);
            mIsFile = true;
        }
        if (!(st.st_mode & cOwnerWrite))
            mAttributes |= ATTR_READONLY;
        if (st.st_mode & cAnyExecute)
            mAttributes |= ATTR_EXECUTABLE;
        if ((st.st_mode & cAllPermissions) == cAllPermissions)
            mAttributes |= ATTR_ALL_ACCESS;
        gmtime_r(&st.st_ctime, &mCreationDate);
        gmtime_r(&st.st_mtime, &mModificationDate);
    }
    mStatusValid = true;
    tryNotify();
}

void Path::refreshIfNeeded() const
{
    if (!mStatusValid)
        refreshFlags();
}

Attribute Path::getAttributes() const
{
    refreshIfNeeded();
    return mAttributes;
}

uint64_t Path::Length() const
{
    refreshIfNeeded();
    return mSize;
}

tm const& Path::getModificationDate() const
{
    refreshIfNeeded();
    return mModificationDate;
}

tm const& Path::getCreationDate() const
{
    refreshIfNeeded();
    return mCreationDate;
}

ErrorID Path::setAttributes(Attribute attributes)
{
    std::string name = GetCanonicalPath();
    struct stat st;
    if (::stat(name.c_str(), &st) != 0)
        return hx_CouldNotOpenFile;
    mode_t mode = st.st_mode & 07777;
    if (attributes & ATTR_READONLY)
        mode &= 0xf6d;
    else
        mode |= cOwnerWrite;
    if (attributes & ATTR_EXECUTABLE)
        mode |= 0x40;
    else
        mode &= 0xfb6;
    if (attributes & ATTR_ALL_ACCESS)
        mode |= (attributes & ATTR_DIRECTORY) ? 0777 : 0666;
    return ::chmod(name.c_str(), mode) == 0 ? NoError : hx_CouldNotWriteFile;
}

ErrorID Path::setModificationDate(tm when)
{
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[1].tv_sec = timegm(&when);
    times[1].tv_usec = 0;
    if (::utimes(GetCanonicalPath_wo_Separator().c_str(), times) != 0)
        return getLastError();
    return NoError;
}

void Path::registerNotify(NotifyInterface* receiver, Notify kind)
{
    hx::threading::ScopedLock hold(mReceivers);
    mReceivers[receiver] = kind;
}

void Path::unregisterNotify(NotifyInterface* receiver)
{
    hx::threading::ScopedLock hold(mReceivers);
    mReceivers.erase(receiver);
}

void Path::tryNotify() const
{
    if (sameTime(mModificationDate, mNotifiedDate))
        return;
    hx::threading::ScopedLock hold(mReceivers);
    // The first date a path object sees is only recorded.
    if (!sameTime(mNotifiedDate, tm {})) {
        // A receiver may unregister itself (or others) from inside its call: walk a snapshot and
        // skip whoever left meanwhile.
        auto const snapshot = static_cast<std::map<NotifyInterface*, Notify> const&>(mReceivers);
        for (auto const& [receiver, kind] : snapshot) {
            if (mReceivers.count(receiver) != 0)
                receiver->onChange(NOTIFY_CHANGED);
        }
    }
    mNotifiedDate = mModificationDate;
}

bool Path::fileEquals(std::string const& otherText, uint32_t properties) const
{
    Path other(otherText, true);
    if (GetCanonicalPath() == other.GetCanonicalPath())
        return true;
    if (properties & CMP_PATH)
        return false;
    auto isFileObject
        = [](Path const& p) { return (p.getAttributes() & (ATTR_FILE | ATTR_DIRECTORY)) != ATTR_NONE && p.mIsFile; };
    if (!isFileObject(*this) || !isFileObject(other))
        return false;
    if ((properties & CMP_NAME) && upper(GetFile()) != upper(other.GetFile()))
        return false;
    if ((properties & CMP_SIZE) && Length() != other.Length())
        return false;
    if ((properties & CMP_MODIFICATION_DATE) && !sameTime(getModificationDate(), other.getModificationDate()))
        return false;
    if ((properties & CMP_CREATION_DATE) && !sameTime(getCreationDate(), other.getCreationDate()))
        return false;
    if ((properties & CMP_VERSION)
        && getModuleVersion(GetCanonicalPath()) != getModuleVersion(other.GetCanonicalPath()))
        return false;
    return true;
}

bool Path::FileEqualsWildcard(std::string const& name, std::string const& pattern)
{
    return basic_service::EqualsWildcard(name, pattern);
}

bool exist(std::string const& text)
{
    Path path(text, false);
    path.refreshFlags();
    return (path.getAttributes() & (ATTR_FILE | ATTR_DIRECTORY)) != ATTR_NONE;
}

bool fileEquals(std::string const& a, std::string const& b, uint32_t properties)
{
    return Path(a, true).fileEquals(b, properties);
}

} // namespace hx::io
