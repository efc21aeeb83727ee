/*
 * Collects a download under a temporary name and swaps it in on success. mFd at -1 means no file
 * is open, and a non-empty mPartial names a file still to be removed; discard resets both and may
 * run repeatedly.
 */
#include "transport/DownloadFile.h"

#include "io/Path.h"
#include "io/unix/WriteAll.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sl::transport {

DownloadFile::DownloadFile(std::string target)
    : mTarget(std::move(target))
{
}

DownloadFile::~DownloadFile()
{
    discard();
}

hx::ErrorID DownloadFile::open()
{
    discard();
    hx::ErrorID made = hx::io::Path(mTarget, true).CreatePath();
    if (made != hx::NoError)
        return made;
    std::string pattern = mTarget + ".XXXXXX";
    // mkostemp replaces the six X characters in place, so it needs a writable, terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    mFd = ::mkostemp(name.data(), O_CLOEXEC);
    if (mFd < 0)
        return hx::hx_CouldNotOpenFile;
    mPartial = name.data();
    mFailed = false;
    return hx::NoError;
}

bool DownloadFile::write(void const* data, size_t size)
{
    if (mFd < 0 || mFailed)
        return false;
    if (size > 0 && !hx::io::writeAll(mFd, static_cast<char const*>(data), size))
        mFailed = true;
    return !mFailed;
}

hx::ErrorID DownloadFile::commit()
{
    if (mFd < 0)
        return hx::hx_CouldNotWriteFile;
    bool done = !mFailed && ::fchmod(mFd, 0644) == 0;
    // close stands first so that the descriptor is released even after an earlier failure; its own
    // error counts, as it can report a delayed write failure.
    done = ::close(mFd) == 0 && done;
    mFd = -1;
    done = done && std::rename(mPartial.c_str(), mTarget.c_str()) == 0;
    if (!done) {
        discard();
        return hx::hx_CouldNotWriteFile;
    }
    mPartial.clear();
    return hx::NoError;
}

void DownloadFile::discard()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    if (!mPartial.empty())
        ::unlink(mPartial.c_str());
    mPartial.clear();
}

} // namespace sl::transport
