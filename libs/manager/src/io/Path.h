// hx::io::Path: how every file and folder is named. A path is a root prefix ("/" or empty) and a
// list of components, each directory component ending in a separator, plus a flag telling whether
// the last component names a file. Text forms (canonical, relative, parent, file name) are pure
// text work: nothing needs to exist and links are not resolved; only a relative path's canonical
// form reads the working directory.
//
// A path also caches what the file system said about it at the last refresh (attributes, size,
// dates) and calls change receivers when a refresh finds a new modification date. Operations that
// change the file system (folders, removal, copies, moves, the trash, listing, scans, temporary
// names) are members too.
//
// A path is a value used by one thread at a time; only its receiver map has a lock. The class
// statics (well-known folders, command line) are written once by Init() at start-up, before other
// threads run, and read without a lock afterwards.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::io {

class Icon;

// What a refresh found; also the permission changes setAttributes writes.
enum Attribute : uint32_t {
    ATTR_NONE = 0,
    ATTR_EXISTS = 0x1,
    ATTR_FILE = 0x2,
    ATTR_DIRECTORY = 0x4,
    ATTR_READONLY = 0x10, // the owner may not write
    ATTR_EXECUTABLE = 0x20, // some execute bit is set
    ATTR_ALL_ACCESS = 0x200, // all nine permission bits are set
};
constexpr Attribute operator|(Attribute a, Attribute b)
{
    return Attribute(uint32_t(a) | uint32_t(b));
}
constexpr Attribute operator&(Attribute a, Attribute b)
{
    return Attribute(uint32_t(a) & uint32_t(b));
}
constexpr Attribute operator~(Attribute a)
{
    return Attribute(~uint32_t(a));
}
inline Attribute& operator|=(Attribute& a, Attribute b)
{
    return a = a | b;
}

// The kind of change reported to a receiver; a path reports NOTIFY_CHANGED only.
enum Notify : int32_t {
    NOTIFY_CHANGED = 0,
};

// Receives the changes a path's refresh finds. Receivers are not owned: unregister before dying.
class NotifyInterface {
public:
    virtual ~NotifyInterface() = default;
    // Called on the refreshing thread, with the path's receiver lock held.
    virtual void onChange(Notify kind) = 0;
};

// Copy and move options; other bits have no effect.
enum CopyMoveFlags : uint32_t {
    COPY_MOVE_DEFAULT = 0,
    COPY_MOVE_NO_OVERWRITE = 0x2, // fail when the destination exists
};

class Path {
public:
    // What fileEquals compares.
    enum CMP_PROPERTIES : uint32_t {
        CMP_NAME = 0x1, // file names, case-blind
        CMP_PATH = 0x2, // only the canonical paths
        CMP_SIZE = 0x4,
        CMP_MODIFICATION_DATE = 0x8,
        CMP_CREATION_DATE = 0x10, // status-change dates
        CMP_VERSION = 0x20, // module versions
    };

    struct Progress;
    // (caller's value, progress, result, final report) -> ignored answer
    using ProgressCallback = std::function<bool(void*, Progress const&, ErrorID, bool)>;
    struct Progress {
        uint64_t mTotalBytes = 0;
        uint64_t mCopiedBytes = 0;
        ProgressCallback mCallback;
        void* mUserData = nullptr;
    };

    struct ScanResult {
        uint32_t mDirectories = 0;
        uint32_t mFiles = 0;
        uint64_t mBytes = 0;
        Attribute mAttributesPresent = ATTR_NONE; // ATTR_READONLY once an entry lacks owner write
        Attribute mAttributesAbsent = ATTR_NONE; // ATTR_READONLY once an entry has owner write
    };
    // (caller's value, totals so far, final report) -> false cancels
    using ScanCallback = std::function<bool(void*, ScanResult const&, bool)>;

    Path();
    Path(std::string const& text, bool isFile);
    // Copies everything except the change receivers: each path keeps its own, so a receiver
    // registered with one path is never called through a copy it does not know about.
    Path(Path const& other);
    Path& operator=(Path const& other);
    ~Path();

    // Replaces the whole path by the parse of the text.
    void Set(std::string const& text, bool isFile);
    // Clears the flags, the size, the attributes and the dates; keeps prefix and components.
    void init();
    void invalidateCache() const;

    // ---- text forms
    // Prefix and components as stored.
    std::string getPath() const;
    // Absolute, without ".", "..", empty or doubled components; directories end with "/".
    std::string GetCanonicalPath() const;
    // The same without the final separator (the root stays "/").
    std::string GetCanonicalPath_wo_Separator() const;
    std::string GetOSIndependentName_with_Separator() const;
    std::string GetOSIndependentName_wo_Separator() const;
    // Prefix and components without the file name of a file path.
    std::string GetDirectory() const;
    // The last component without its separator.
    std::string GetFile() const;
    // What follows the file name's last "."; empty without one.
    std::string GetEnding() const;
    // The last component as stored.
    std::string back() const;
    Path GetParent() const;
    // The relative text leading from this path to the target; hx_WrongParameter under other roots.
    ErrorID GetRelativePathTo(Path const& target, std::string& out) const;
    bool isUNC() const;
    // Every component but a file's last ends with a separator.
    bool CheckPathFormat() const;

    // ---- editing (each clears the cached status)
    // Removes and returns the last component; a file path becomes a directory path.
    std::string PopBack();
    // Replaces a file path's name, or appends the name and makes this a file path.
    void SetFile(std::string const& name);
    // Appends a component: as is with isFile (and makes this a file path), else as a directory.
    void AppendDir(std::string const& text, bool isFile);
    // Appends the other path's components and takes its file flag.
    void AppendPath(Path const& other);

    // ---- statics of the text side
    static std::string const& GetSeparatorChars();
    static Path GetWorkingDirectory();
    static bool CheckPathFormat(std::string const& text);
    // A text ending in a separator becomes canonical without it; other texts stay.
    static std::string StripFinalSeparator(std::string const& text);

    // ---- status (refreshed on first use, cached until an edit or invalidateCache)
    void refreshFlags() const;
    Attribute getAttributes() const;
    // All ones when the status could not be read; 0 for a directory.
    uint64_t Length() const;
    tm const& getModificationDate() const;
    tm const& getCreationDate() const;
    ErrorID setAttributes(Attribute attributes);
    ErrorID setModificationDate(tm when);
    bool fileEquals(std::string const& other, uint32_t properties) const;
    static bool FileEqualsWildcard(std::string const& name, std::string const& pattern);
    // Receivers are called when a refresh finds a modification date other than the last one seen.
    void registerNotify(NotifyInterface* receiver, Notify kind);
    void unregisterNotify(NotifyInterface* receiver);

    // ---- buffer form: file flag byte, then the stored text with its 4-byte length
    void serialize(mem::MemoryAtomList& buffer) const;
    // sl_DataContentError (nothing taken, path unchanged) when the buffer holds less than a form.
    ErrorID deserialize(mem::MemoryAtomList& buffer);

    // ---- file-system operations
    // Creates the folder (or a file path's folders) with every missing parent.
    ErrorID CreatePath() const;
    ErrorID CreatePathWithNetConnect() const;
    // Removes the file, or the folder with everything below it; adds the removals to *counter.
    ErrorID Remove(int32_t* counter, int32_t depth);
    static ErrorID copyFile(std::string const& destination, std::string const& source, ProgressCallback const& callback,
        void* userData, CopyMoveFlags flags);
    static ErrorID moveFile(std::string const& destination, std::string const& source, ProgressCallback const& callback,
        void* userData, CopyMoveFlags flags);
    // Moves the object into the user's trash, with the entry a desktop's trash view reads.
    ErrorID MoveToTrash();
    // Appends the entry names (not "." or "..") in the order the system gives them.
    ErrorID ListDirectory(std::list<std::string>& list) const;
    static ErrorID ListRootDirectories(std::list<std::string>& list);
    ErrorID scanDirectory(ScanCallback const& callback, void* userData, uint32_t intervalMs) const;
    static bool scanDirectory(std::string const& folder, ScanCallback const& callback, void* userData,
        uint64_t& lastReportMs, uint32_t intervalMs, ScanResult& result);
    // A fresh unguessable name in the temporary folder; nothing is created.
    static std::string GetTemporaryFileName();
    static bool GetTemporaryFileName(std::string& out);
    static std::string GetTemporaryPathName();

    // ---- well-known folders and the command line, filled by Init()
    static void Init();
    // The halves of Init: the folders from the environment, and the program's place and command
    // line from its argument vector.
    static void InitWellKnownFolders();
    static void InitProgramPaths(int argc, char const* const* argv);
    static void Exit();
    static void setLogFileName(std::string name);

    static inline std::string mLogFileName;
    static inline std::string mTempDirectory;
    static inline std::string mInternetCacheDirectory;
    static inline std::string mProcessPathWithName;
    static inline std::string mApplicationDirectory;
    static inline std::string mLocalApplicationStorageDirectory;
    // The machine's folder for root and, once it holds mMachineOrganisation's folder, for everybody;
    // else the user's data folder.
    static inline std::string mCommonApplicationStorageDirectory;
    // Set by start-up before Init: the organisation folder an installed service leaves there.
    static inline std::string mMachineOrganisation;
    static inline std::string mApplicationStorageDirectory;
    static inline std::string mDesktopDirectory;
    static inline std::string mRecentDocumentsDirectory;
    static inline std::string mDocumentsDirectory;
    static inline std::string mUserDirectory;
    static inline std::string mCommandLineArgs;
    static inline std::string mCommandLine;
    // The same arguments one by one: the log file's head is cleaned per argument, since a value
    // (a password) may hold blanks, dashes or line breaks that the joined line cannot tell apart.
    static inline std::vector<std::string> mArguments;

    std::string mPrefix;
    std::deque<std::string> mComponents;
    bool mIsAbsolute = false;
    // The status is a cache that const readers fill on first use.
    mutable bool mIsFile = false;
    mutable bool mStatusValid = false;
    mutable uint64_t mSize = 0;
    mutable Attribute mAttributes = ATTR_NONE;
    mutable tm mModificationDate {};
    mutable tm mNotifiedDate {};
    mutable tm mCreationDate {};
    hx::threading::CreateLockableType<std::map<NotifyInterface*, Notify>> mReceivers;
    // The icon of the named file, made on the first GetIcon (io/Icon.cpp).
    SmartPtr<Icon> mIcon;

    SmartPtr<Icon> GetIcon();

private:
    void refreshIfNeeded() const;
    void tryNotify() const;
};

std::ostream& operator<<(std::ostream& out, Path const& path);

// Every separator replaced by "/".
std::string toOSIndependent(std::string const& text);
// Every separator replaced by the primary separator.
std::string toOSDependent(std::string const& text);
std::string getShortPathName(std::string const& text);
// Environment references stay as they are on this platform.
std::string expandEnvironmentStrings(std::string const& text);
// Trims blanks and quotes, turns backslashes into "/" and collapses "//" (not in "://", not at the
// very start).
std::string unifyPath(std::string const& text);
// (directory with its final "/", file name) of the unified, trimmed text.
std::pair<std::string, std::string> splitPath(std::string const& text);

// Refreshed Path(text, false) names a file or a folder.
bool exist(std::string const& text);
bool fileEquals(std::string const& a, std::string const& b, uint32_t properties);

ErrorID CreatePath(std::string const& text, bool isFile);
ErrorID removeFile(Path& path);
ErrorID Remove(std::string const& text, bool isFile, int32_t* counter);

// Lets other users read a file and its folder (0644 and 0755; the folder is made when missing).
// Nothing is made writable for others.
void allowRdWrAccessByEverybody(std::string const& text, bool isFile);
void allowRdAccessByEverybody(std::string const& text, bool isFile);

} // namespace hx::io
