/*
 * Serves a stream's block operations from one file on disk through POSIX calls. The descriptor mFd
 * says whether the device is open, and mPosition alone says where the next read, write or truncate
 * acts, since the kernel's own file offset is never used. Change reporting runs beside this: it
 * looks the file up by path, so it works whether or not the device is open.
 */
#include "FileBlockDevice.h"

#include "mem/MemoryAtomList.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace file_stream_test {

namespace {

constexpr uint64_t cMaxPosition = 0xFFFFFFFFu;

} // namespace

FileBlockDevice::FileBlockDevice(std::string path)
    : mPath(std::move(path))
{
    // The baseline for inspectChanges: only differences from the file's state at construction are
    // reported.
    mSeen = status();
}

FileBlockDevice::~FileBlockDevice()
{
    close();
}

bool FileBlockDevice::isOpened() const
{
    return mFd >= 0;
}

hx::ErrorID FileBlockDevice::open(hx::io::File::AccessMode mode)
{
    close();
    bool const read = (mode & 1) != 0;
    bool const write = (mode & 2) != 0;
    // With neither access bit set the file opens read-only. Mode 7 (1, 2 and 4) gives O_RDWR with
    // O_CREAT.
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (mode & 4)
        flags |= O_CREAT;
    // O_TRUNC without write access is unspecified in POSIX, so bit 8 counts only together with bit
    // 2.
    if ((mode & 8) && write)
        flags |= O_TRUNC;
    mFd = ::open(mPath.c_str(), flags, 0600);
    mPosition = 0;
    if (mFd >= 0)
        return hx::NoError;
    // With O_CREAT, ENOENT means that a directory of the path is missing, not the file itself.
    if (errno == ENOENT)
        return (mode & 4) ? hx::hx_CouldNotCreateFile : hx::hx_FileDoesNotExists;
    return hx::hx_CouldNotOpenFile;
}

hx::ErrorID FileBlockDevice::close()
{
    if (mFd < 0)
        return hx::NoError;
    int const result = ::close(mFd);
    // Reset even when ::close fails, so that the same descriptor number is never closed twice.
    mFd = -1;
    return result == 0 ? hx::NoError : hx::hx_CouldNotWriteFile;
}

hx::ErrorID FileBlockDevice::flush()
{
    return hx::NoError;
}

unsigned int FileBlockDevice::read(hx::mem::MemoryAtomList& data, unsigned int size)
{
    if (mFd < 0 || size == 0)
        return 0;
    std::vector<uint8_t> bytes(size);
    size_t done = 0;
    // pread may deliver less than asked, so it repeats until size is reached, the file ends or an
    // error comes; the bytes got before that still count.
    while (done < size) {
        ssize_t const got = ::pread(mFd, bytes.data() + done, size - done, off_t(mPosition + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    mPosition += done;
    data.push_back(bytes.data(), unsigned(done));
    return unsigned(done);
}

unsigned int FileBlockDevice::write(hx::mem::MemoryAtomList const& data)
{
    if (mFd < 0 || data.empty())
        return 0;
    std::vector<uint8_t> bytes(data.size());
    data.copy_front(bytes.data(), unsigned(bytes.size()));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t const put = ::pwrite(mFd, bytes.data() + done, bytes.size() - done, off_t(mPosition + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += size_t(put);
    }
    mPosition += done;
    return unsigned(done);
}

hx::ErrorID FileBlockDevice::truncate()
{
    if (mFd < 0)
        return hx::hx_FileNotOpen;
    // Cuts a longer file at the position and extends a shorter one with zeros up to it.
    return ::ftruncate(mFd, off_t(mPosition)) == 0 ? hx::NoError : hx::hx_CouldNotWriteFile;
}

hx::ErrorID FileBlockDevice::seek(int offset, hx::io::SEEK_MODE mode)
{
    if (mFd < 0)
        return hx::hx_FileNotOpen;
    // From the start the offset is taken as unsigned, so -1 means 4294967295, the highest
    // position; the other modes keep the sign.
    int64_t target = int64_t(uint32_t(offset));
    if (mode == hx::io::SEEK_FROM_CURRENT)
        target = int64_t(mPosition) + offset;
    else if (mode == hx::io::SEEK_FROM_END)
        target = int64_t(length()) + offset;
    if (target < 0 || uint64_t(target) > cMaxPosition)
        return hx::hx_WrongParameter;
    mPosition = uint64_t(target);
    return hx::NoError;
}

uint32_t FileBlockDevice::length() const
{
    struct stat info { };
    int const result = mFd >= 0 ? ::fstat(mFd, &info) : ::stat(mPath.c_str(), &info);
    if (result != 0 || info.st_size < 0)
        return 0;
    return uint64_t(info.st_size) > cMaxPosition ? uint32_t(cMaxPosition) : uint32_t(info.st_size);
}

void FileBlockDevice::registerNotify(hx::io::NotifyInterface* receiver, hx::io::Notify kind)
{
    std::lock_guard lock(mReceiversLock);
    // Registering a receiver again replaces its kind. The pointer is not owned, so a receiver must
    // unregister before it is destroyed.
    mReceivers[receiver] = kind;
}

void FileBlockDevice::unregisterNotify(hx::io::NotifyInterface* receiver)
{
    std::lock_guard lock(mReceiversLock);
    mReceivers.erase(receiver);
}

void FileBlockDevice::inspectChanges()
{
    Status const now = status();
    std::lock_guard lock(mReceiversLock);
    if (now == mSeen)
        return;
    // Stored before the calls, so each difference is reported once. The lock is held during
    // onChange, so a receiver must not register or unregister from there.
    mSeen = now;
    for (auto const& [receiver, kind] : mReceivers)
        receiver->onChange(kind);
}

FileBlockDevice::Status FileBlockDevice::status() const
{
    struct stat info { };
    if (::stat(mPath.c_str(), &info) != 0)
        return Status();
    return { int64_t(info.st_size), int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        uint64_t(info.st_ino) };
}

} // namespace file_stream_test
