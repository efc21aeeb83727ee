#include "io/File.h"

#include "FullLog.h"
#include "io/Path.h"
#include "mem/MemoryAtomList.h"
#include "plumo_rand.h"
#include "threading/ThreadObj.h"
#include "threading/UserToken.h"
#include "time/Time.h"

#include <cstring>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace hx::io {

namespace {

constexpr size_t cModeRoom = 16;

// Removes the character after `letter` when it is a cache marker; answers whether it was.
bool takeCacheMarker(char* mode, char* letter)
{
    if (letter[1] == '#' || letter[1] == '*') {
        RemoveChar(mode, letter + 1, int(cModeRoom));
        return true;
    }
    return false;
}

} // namespace

void RemoveChar(char* buffer, char const* at, int size)
{
    char* target = buffer + (at - buffer);
    char* end = buffer + size;
    if (target >= end)
        return;
    std::memmove(target, target + 1, size_t(end - target - 1));
}

bool EnumRessources(char const*, char*)
{
    return true;
}

File::File(std::string const& name, char const* mode)
{
    Open(name.c_str(), mode);
}

File::File(std::string const& name, SmartPtr<hx::UserToken>& token, char const* mode)
{
    Open(name, token, mode);
}

File::~File()
{
    Close();
}

bool File::Open(std::string const& name, char const* mode)
{
    return Open(name.c_str(), mode);
}

bool File::Open(std::string const& name, SmartPtr<hx::UserToken>& token, char const* mode)
{
    if (token)
        token->ImpersonateToken();
    bool opened = Open(name.c_str(), mode);
    if (token)
        token->RevertToSelf();
    return opened;
}

bool File::Open(char const* name, char const* mode)
{
    if (mode == nullptr || mode[0] == '\0' || name == nullptr)
        return false;
    // A stream still held would be lost, with whatever it had buffered.
    if (mStream != nullptr)
        Close();
    char work[cModeRoom] = {};
    std::strncpy(work, mode, cModeRoom - 1);
    bool cached = false;
    if (char* r = std::strchr(work, 'r'))
        cached = takeCacheMarker(work, r) || cached;
    if (char* h = std::strchr(work, 'h')) {
        *h = 'r';
        cached = takeCacheMarker(work, h) || cached;
    }
    uint64_t registered = 0;
    if (std::strchr(work, 'r') != nullptr)
        registered = LocalFile::Exists(name);
    bool locked = false;
    if (char* e = std::strchr(work, 'e')) {
        RemoveChar(work, e, int(cModeRoom));
        locked = true;
    }
    if (char* n = std::strchr(work, 'n'))
        RemoveChar(work, n, int(cModeRoom));

    std::string used = name;
    FileLock* lock = locked ? new FileLock : nullptr;
    FILE* stream = fopen(used.c_str(), work, lock);
    if (stream == nullptr && cached) {
        std::string fallback = Path::mTempDirectory + Path(name, true).GetFile();
        if (Path(fallback, true).Length() == registered) {
            used = fallback;
            stream = fopen(used.c_str(), work, lock);
        }
    }
    if (stream == nullptr) {
        releaseLock(lock);
        return false;
    }
    mStream = stream;
    mLock = lock;
    mName = used;
    return true;
}

ErrorID File::LazyOpen(char const* name, char const* mode, int attempts, int maxWaitMs)
{
    auto random = hx::plumo_rand::createWithSeed(hx::time::time_qs() ^ uint64_t(getpid()));
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (Open(name, mode))
            return NoError;
        hx::threading::Sleep(maxWaitMs > 0 ? unsigned(random.getRand() % uint64_t(maxWaitMs)) : 0);
        // Waiting on a file whose folder is not there cannot help.
        if (attempt == 0 && !(Path(name, true).GetParent().getAttributes() & ATTR_DIRECTORY))
            return hx_CouldNotOpenFile;
    }
    HX_LOG(LogError) << "could not open : \"" << name << "\"" << std::endl;
    return hx_CouldNotOpenFile;
}

bool File::Close()
{
    bool closed = true;
    if (mStream != nullptr && std::fclose(mStream) != 0) {
        HX_LOG(LogError) << "can't close file '" << mName << "'" << std::endl;
        closed = false;
    }
    Detach();
    return closed;
}

void File::Detach()
{
    mStream = nullptr;
    releaseLock(mLock);
}

size_t File::Read(void* buffer, size_t n)
{
    if (n == 0 || mStream == nullptr)
        return 0;
    size_t got = std::fread(buffer, 1, n, mStream);
    if (got < n && std::ferror(mStream))
        HX_LOG(LogError) << "Read error on file '" << mName << "'" << std::endl;
    return got;
}

size_t File::Read(hx::mem::MemoryAtomList& list, size_t n)
{
    if (mStream == nullptr)
        return 0;
    n = std::min<size_t>(n, UINT32_MAX - list.size());
    uint32_t before = list.size();
    if (n == 0 || !list.push_back(uint32_t(n)))
        return 0;
    // Read straight into the claimed room, slice by slice.
    auto it = list.begin();
    it += before;
    size_t total = 0;
    while (total < n) {
        it += 0; // onto the next slice once this one is full
        uint32_t room = std::min<uint64_t>(n - total, it.mAtom->mLen - it.mOffset);
        if (room == 0)
            break;
        size_t got = Read(it.mAtom->mData + it.mOffset, room);
        total += got;
        it += uint32_t(got);
        if (got < room)
            break;
    }
    list.pop_back(uint32_t(n - total));
    return total;
}

size_t File::Write(void const* data, size_t n)
{
    if (n == 0 || mStream == nullptr)
        return 0;
    size_t written = std::fwrite(data, 1, n, mStream);
    if (written < n)
        HX_LOG(LogError) << "Write error on file '" << mName << "'" << std::endl;
    return written;
}

size_t File::Write(char const* text)
{
    return Write(text, std::strlen(text));
}

size_t File::Write(hx::mem::MemoryAtomList const& list)
{
    size_t total = 0;
    for (auto const* atom = list.mHead.get(); atom != nullptr; atom = atom->mRight.get()) {
        if (atom->mLen == 0)
            continue;
        size_t written = Write(atom->mData, atom->mLen);
        total += written;
        if (written < atom->mLen)
            break;
    }
    return total;
}

bool File::Flush()
{
    if (mStream == nullptr)
        return true;
    if (std::fflush(mStream) != 0) {
        HX_LOG(LogError) << "failed to flush the file '" << mName << "'" << std::endl;
        return false;
    }
    return true;
}

long File::Tell() const
{
    if (mStream == nullptr)
        return -1;
    long position = std::ftell(mStream);
    if (position < 0) {
        HX_LOG(LogError) << "Can't find current position in file '" << mName << "'" << std::endl;
        return -1;
    }
    return position;
}

bool File::Seek(long offset, SEEK_MODE mode)
{
    return mStream != nullptr && std::fseek(mStream, offset, int(mode)) == 0;
}

bool File::Truncate()
{
    if (mStream == nullptr)
        return false;
    Flush();
    long position = Tell();
    return position >= 0 && ::ftruncate(fileno(mStream), position) == 0;
}

long File::Length() const
{
    long position = Tell();
    if (position < 0 || std::fseek(mStream, 0, SEEK_END) != 0)
        return -1;
    long length = Tell();
    std::fseek(mStream, position, SEEK_SET);
    return length;
}

bool File::Eof() const
{
    return mStream != nullptr && std::feof(mStream) != 0;
}

bool File::Error() const
{
    return mStream != nullptr && std::ferror(mStream) != 0;
}

ErrorID File::setModificationDate(tm const& when)
{
    tm utc = when;
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[1].tv_sec = timegm(&utc);
    times[1].tv_usec = 0;
    return ::utimes(mName.c_str(), times) == 0 ? NoError : getLastError();
}

ErrorID File::setExecutableFlag(std::string const& path)
{
    return ::chmod(path.c_str(), 0755) == 0 ? NoError : hx_CouldNotWriteFile;
}

void LocalFile::Init()
{
    isInitialized = true;
}

namespace {

std::string upperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}

} // namespace

uint64_t LocalFile::Exists(std::string const& name)
{
    Init();
    auto found = g_fileNames.find(upperAscii(name));
    return found == g_fileNames.end() ? 0 : found->second.second;
}

std::pair<FILE*, std::string> LocalFile::Cache(std::string const&, bool)
{
    return { nullptr, std::string() };
}

ErrorID LocalFile::Open(std::string const& name)
{
    Init();
    std::string key = upperAscii(name);
    auto found = g_fileNames.find(key);
    if (found == g_fileNames.end())
        return hx_CouldNotOpenFile;
    mData = found->second.first;
    mSize = found->second.second;
    mPosition = 0;
    mName = key;
    mOpen = true;
    return NoError;
}

size_t LocalFile::Read(void* buffer, size_t n)
{
    if (!mOpen || mPosition < 0 || uint64_t(mPosition) >= mSize)
        return 0;
    size_t count = size_t(std::min<uint64_t>(n, mSize - uint64_t(mPosition)));
    std::memcpy(buffer, mData + mPosition, count);
    mPosition += int64_t(count);
    return count;
}

ErrorID LocalFile::Seek(long offset, SEEK_MODE mode)
{
    int64_t position = mPosition;
    if (mode == SEEK_FROM_BEGIN)
        position = offset;
    else if (mode == SEEK_FROM_CURRENT)
        position = mPosition + offset;
    else if (mode == SEEK_FROM_END)
        position = int64_t(mSize) + offset;
    if (position < 0)
        return hx_InvalidOffset;
    mPosition = position;
    return NoError;
}

} // namespace hx::io
