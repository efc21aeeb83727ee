#include "io/Path.h"

#include "FullLog.h"
#include "str_utils.h"
#include "time/Time.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::io {

namespace {

constexpr int32_t cMaxRemoveDepth = 32;

// A new folder is readable by others only where its parent is, and never writable by them:
// under a shared scratch folder such as /tmp it stays private.
mode_t newFolderMode(std::string const& parent)
{
    struct stat st;
    if (::stat(parent.c_str(), &st) != 0)
        return 0700;
    bool othersRead = (st.st_mode & 0005) == 0005;
    bool othersWrite = (st.st_mode & 0022) != 0;
    return othersRead && !othersWrite ? 0755 : 0700;
}

bool isDirectory(std::string const& name)
{
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLink(std::string const& name)
{
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

template <class Visit> bool forEachEntry(std::string const& folder, Visit visit)
{
    DirHandle dir(opendir(folder.c_str()));
    if (!dir)
        return false;
    while (dirent* entry = readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            visit(name);
    }
    return true;
}

bool isDirectoryPath(Path const& path)
{
    return (path.getAttributes() & ATTR_DIRECTORY) != ATTR_NONE;
}

bool existsAsFileOrFolder(Path const& path)
{
    return (path.getAttributes() & (ATTR_FILE | ATTR_DIRECTORY)) != ATTR_NONE;
}

// The destination of a copy or move: into an existing folder under the source's name.
Path destinationFor(std::string const& destination, Path const& source)
{
    Path target(destination, true);
    if (isDirectoryPath(target))
        return Path(target.GetCanonicalPath_wo_Separator() + "/" + source.GetFile(), true);
    return target;
}

void reportProgress(Path::Progress const& progress, ErrorID result)
{
    if (progress.mCallback)
        progress.mCallback(progress.mUserData, progress, result, true);
}

} // namespace

ErrorID Path::CreatePath() const
{
    if (mComponents.empty())
        return hx_IsNoDirectory;
    refreshIfNeeded();
    if (existsAsFileOrFolder(*this) && !mIsFile)
        return NoError;
    invalidateCache();
    Path parent = GetParent();
    ErrorID result = parent.mComponents.empty() ? NoError : parent.CreatePath();
    if (mIsFile)
        return result;
    if (result != NoError) {
        HX_LOG(LogError) << "could not create path '" << GetCanonicalPath() << "' due to: " << result << std::endl;
        return result;
    }
    errno = 0;
    std::string folder = GetCanonicalPath_wo_Separator();
    if (::mkdir(folder.c_str(), newFolderMode(parent.GetCanonicalPath_wo_Separator())) != 0) {
        int error = errno;
        // Made by someone else meanwhile: the folder is there, which is all that was asked.
        if (error == EEXIST && isDirectory(folder))
            return NoError;
        ErrorID failure = getVornaErrorId(uint32_t(error));
        HX_LOG(LogError) << "ACE could not create path '" << folder << "' due to: " << failure << std::endl;
        return failure;
    }
    return NoError;
}

ErrorID Path::CreatePathWithNetConnect() const
{
    return CreatePath();
}

ErrorID CreatePath(std::string const& text, bool isFile)
{
    return Path(text, isFile).CreatePath();
}

ErrorID removeFile(Path& path)
{
    std::string name = path.GetCanonicalPath_wo_Separator();
    if (::unlink(name.c_str()) == 0)
        return NoError;
    ErrorID error = getLastError();
    if (error != hx_AccessDenied)
        return error;
    path.setAttributes(path.getAttributes() & ~ATTR_READONLY);
    return ::unlink(name.c_str()) == 0 ? NoError : getLastError();
}

ErrorID Path::Remove(int32_t* counter, int32_t depth)
{
    if (depth >= cMaxRemoveDepth) {
        HX_LOG(LogError) << "given path (\"" << getPath() << "\") is deeper than supported!" << std::endl;
        return hx_PathNameToLong;
    }
    int32_t removed = 0;
    ErrorID result = NoError;
    // A link is removed itself; what it points to is not part of this tree.
    if (mIsFile || isLink(GetCanonicalPath_wo_Separator())) {
        result = removeFile(*this);
        removed += result == NoError ? 1 : 0;
    } else {
        std::list<std::string> entries;
        if (ErrorID listing = ListDirectory(entries); listing != NoError)
            return listing;
        std::string base = GetCanonicalPath();
        for (std::string const& name : entries) {
            Path child(base + name, false);
            if (!isLink(base + name) && isDirectoryPath(child)) {
                result = child.Remove(counter, depth + 1);
            } else {
                result = removeFile(child);
                removed += result == NoError ? 1 : 0;
            }
        }
        if (::rmdir(GetCanonicalPath_wo_Separator().c_str()) == 0)
            ++removed;
        else
            result = getLastError();
    }
    if (counter != nullptr)
        *counter += removed;
    invalidateCache();
    return result;
}

ErrorID Remove(std::string const& text, bool isFile, int32_t* counter)
{
    errno = 0;
    return Path(text, isFile).Remove(counter, 0);
}

ErrorID Path::copyFile(std::string const& destination, std::string const& source, ProgressCallback const& callback,
    void* userData, CopyMoveFlags flags)
{
    Path from(source, true);
    Progress progress { 0, 0, callback, userData };
    if (from.fileEquals(destination, CMP_NAME | CMP_PATH | CMP_SIZE | CMP_MODIFICATION_DATE | CMP_CREATION_DATE))
        return NoError;
    Path to = destinationFor(destination, from);
    if (!existsAsFileOrFolder(from)) {
        reportProgress(progress, hx_FileDoesNotExists);
        return hx_FileDoesNotExists;
    }
    progress.mTotalBytes = from.Length();
    if ((flags & COPY_MOVE_NO_OVERWRITE) && existsAsFileOrFolder(to))
        return hx_CouldNotWriteFile;
    std::unique_ptr<FILE, decltype(&fclose)> in(
        std::fopen(from.GetCanonicalPath_wo_Separator().c_str(), "rbe"), &fclose);
    if (!in)
        return hx_CouldNotOpenFile;
    // Like fopen "wb", but never through a link planted at the destination.
    int fd = ::open(to.getPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (out == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return hx_CouldNotWriteFile;
    }
    ErrorID result = NoError;
    char chunk[1024];
    while (!std::feof(in.get())) {
        size_t n = std::fread(chunk, 1, sizeof chunk, in.get());
        if (std::ferror(in.get())) {
            result = hx_CouldNotReadFile;
            break;
        }
        if (std::fwrite(chunk, 1, n, out) < n) {
            result = hx_CouldNotWriteFile;
            break;
        }
        progress.mCopiedBytes += n;
    }
    // Bytes still buffered can fail on the way out (a full disk): that is a failed copy too.
    if (std::fclose(out) != 0 && result == NoError)
        result = hx_CouldNotWriteFile;
    in.reset();
    Path copy(to.getPath(), true);
    copy.setAttributes(from.getAttributes());
    struct stat st;
    if (::stat(from.GetCanonicalPath_wo_Separator().c_str(), &st) == 0) {
        timespec times[2] = { st.st_atim, st.st_mtim };
        ::utimensat(AT_FDCWD, to.getPath().c_str(), times, 0);
    }
    reportProgress(progress, result);
    return result;
}

ErrorID Path::moveFile(std::string const& destination, std::string const& source, ProgressCallback const& callback,
    void* userData, CopyMoveFlags flags)
{
    Path from(source, true);
    Progress progress { 0, 0, callback, userData };
    Path to = destinationFor(destination, from);
    if (!existsAsFileOrFolder(from)) {
        reportProgress(progress, hx_DoesNotExists);
        return hx_DoesNotExists;
    }
    bool noOverwrite = (flags & COPY_MOVE_NO_OVERWRITE) != 0;
    if (noOverwrite && existsAsFileOrFolder(to))
        return hx_CouldNotWriteFile;
    errno = 0;
    std::string const oldName = from.GetCanonicalPath_wo_Separator();
    std::string const newName = to.getPath();
    // Without overwriting, a destination made meanwhile must not be replaced either.
    int moved = noOverwrite ? ::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE)
                            : ::rename(oldName.c_str(), newName.c_str());
    if (moved != 0 && noOverwrite && errno == EINVAL)
        moved = ::rename(oldName.c_str(), newName.c_str());
    ErrorID result = moved == 0 ? NoError : hx_CouldNotWriteFile;
    reportProgress(progress, result);
    return result;
}

ErrorID Path::ListDirectory(std::list<std::string>& list) const
{
    refreshIfNeeded();
    if (!isDirectoryPath(*this)) {
        refreshFlags();
        if (!isDirectoryPath(*this))
            return hx_IsNoDirectory;
    }
    bool opened = forEachEntry(GetCanonicalPath(), [&](std::string const& name) { list.push_back(name); });
    return opened ? NoError : hx_CouldNotOpenDirectory;
}

ErrorID Path::ListRootDirectories(std::list<std::string>& list)
{
    list.push_back("/");
    return NoError;
}

ErrorID Path::scanDirectory(ScanCallback const& callback, void* userData, uint32_t intervalMs) const
{
    refreshIfNeeded();
    if (!isDirectoryPath(*this)) {
        refreshFlags();
        if (!isDirectoryPath(*this))
            return hx_IsNoDirectory;
    }
    ScanResult result;
    uint64_t lastReport = hx::time::time_ms();
    if (!scanDirectory(GetCanonicalPath_wo_Separator(), callback, userData, lastReport, intervalMs, result))
        return hx_UserCanceldAction;
    if (callback)
        callback(userData, result, true);
    return NoError;
}

bool Path::scanDirectory(std::string const& folder, ScanCallback const& callback, void* userData,
    uint64_t& lastReportMs, uint32_t intervalMs, ScanResult& result)
{
    std::string const base = folder == "/" ? std::string() : folder;
    bool cancelled = false;
    forEachEntry(folder, [&](std::string const& name) {
        if (cancelled)
            return;
        std::string entry = base + "/" + name;
        // Links are not followed: a link to a folder elsewhere (or to an ancestor) is not this tree.
        struct stat st;
        if (::lstat(entry.c_str(), &st) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            ++result.mDirectories;
            if (!scanDirectory(entry, callback, userData, lastReportMs, intervalMs, result)) {
                cancelled = true;
                return;
            }
        } else if (S_ISREG(st.st_mode)) {
            ++result.mFiles;
            result.mBytes += uint64_t(st.st_size);
        }
        if (st.st_mode & 0x80)
            result.mAttributesAbsent |= ATTR_READONLY;
        else
            result.mAttributesPresent |= ATTR_READONLY;
    });
    if (cancelled)
        return false;
    uint64_t now = hx::time::time_ms();
    if (now > lastReportMs + intervalMs) {
        lastReportMs = now;
        return callback ? callback(userData, result, false) : true;
    }
    return true;
}

std::string Path::GetTemporaryFileName()
{
    std::string folder = mTempDirectory.empty() ? std::string("/tmp/") : mTempDirectory;
    // Unguessable (the kernel's random source): whoever creates the file still does so exclusively.
    return folder + std::createUID("~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~") + ".tmp";
}

bool Path::GetTemporaryFileName(std::string& out)
{
    out = GetTemporaryFileName();
    return true;
}

std::string Path::GetTemporaryPathName()
{
    return GetTemporaryFileName() + "/";
}

void allowRdWrAccessByEverybody(std::string const& text, bool isFile)
{
    Path path(text, isFile);
    Path folder = isFile ? path.GetParent() : path;
    if (isFile)
        ::chmod(path.GetCanonicalPath_wo_Separator().c_str(), 0644);
    if (!existsAsFileOrFolder(folder))
        CreatePath(folder.GetCanonicalPath(), false);
    // A folder others may already write to (a scratch folder such as /tmp) is left as it is.
    std::string name = folder.GetCanonicalPath_wo_Separator();
    struct stat st;
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && !(st.st_mode & 0002))
        ::chmod(name.c_str(), 0755);
}

void allowRdAccessByEverybody(std::string const&, bool)
{
}

} // namespace hx::io
