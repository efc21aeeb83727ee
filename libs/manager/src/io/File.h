// hx::io::File: the system's file, a shared object over a C library stream. Opened by name with an
// fopen mode text that a few letters of our own extend:
//   "e"  hold an exclusive lock for as long as the file is open: a lock on "<name>.lock" that a
//        second opener (another object or process) cannot take; the lock file goes when the lock
//        is released, and one left behind by a process that died is taken over;
//   "h"  the same as "r";  "#" or "*" after "r"/"h": on failure, fall back to an existing empty
//        file of that name in the temporary folder;  "n": no effect.
// Streams are opened close-on-exec, so child processes never inherit them. Every failed read,
// write, flush, position query or close writes one error line. One thread at a time per file.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>

namespace hx {
class UserToken;
namespace mem {
class MemoryAtomList;
}
} // namespace hx

namespace hx::io {

enum SEEK_MODE : int32_t {
    SEEK_FROM_BEGIN = SEEK_SET,
    SEEK_FROM_CURRENT = SEEK_CUR,
    SEEK_FROM_END = SEEK_END,
};

// The held lock of an "e" open: the locked lock file and its name.
struct FileLock {
    int mFd = -1;
    std::string mName;
};

// A registry of named in-memory files that reading opens would consult. Nothing registers files in
// this system, so lookups find nothing; the objects work on whatever data they are given.
class LocalFile {
public:
    static void Init();
    // The registered size for the name (compared without regard to ASCII case); 0 when unknown.
    static uint64_t Exists(std::string const& name);
    // Gives no stream and no name on this platform.
    static std::pair<FILE*, std::string> Cache(std::string const& name, bool);

    ErrorID Open(std::string const& name);
    size_t Read(void* buffer, size_t n);
    // hx_InvalidOffset (position unchanged) for a position before the start.
    ErrorID Seek(long offset, SEEK_MODE mode);

    unsigned char const* mData = nullptr;
    int64_t mPosition = -1;
    uint64_t mSize = 0;
    std::string mName;
    bool mOpen = false;

    static inline std::map<std::string, std::pair<unsigned char const*, uint64_t>> g_fileNames;
    static inline hx::threading::Lockable g_ressourceAccess;
    static inline bool isInitialized = false;
};

// Removes the character at `at` from a buffer of `size` bytes; the last byte keeps its value.
void RemoveChar(char* buffer, char const* at, int size);
bool EnumRessources(char const*, char*);

class File : public hx::smart_ptr::Obj {
public:
    enum AccessMode : uint32_t {
        ACCESS_NONE = 0,
        ACCESS_READ = 1,
        ACCESS_WRITE = 2,
        ACCESS_READ_WRITE = 3,
    };

    File() = default;
    // Opens at once; isOpen() tells the outcome.
    File(std::string const& name, char const* mode);
    File(std::string const& name, SmartPtr<hx::UserToken>& token, char const* mode);
    File(File const&) = delete;
    File& operator=(File const&) = delete;
    ~File() override;

    bool Open(char const* name, char const* mode);
    bool Open(std::string const& name, char const* mode);
    bool Open(std::string const& name, SmartPtr<hx::UserToken>& token, char const* mode);
    // Up to `attempts` opens with a random pause below maxWaitMs after each failure; gives up early
    // when the file's folder does not exist. 0 or hx_CouldNotOpenFile (logged).
    ErrorID LazyOpen(char const* name, char const* mode, int attempts, int maxWaitMs);
    // The C library's open, after taking the lock when one is asked for.
    FILE* fopen(char const* name, char const* mode, FileLock* lock) const;

    bool isOpen() const { return mStream != nullptr; }
    bool Close();
    // Forgets the stream without closing it; releases the lock.
    void Detach();

    size_t Read(void* buffer, size_t n);
    // Appends up to n bytes read from the file to the list; returns how many.
    size_t Read(hx::mem::MemoryAtomList& list, size_t n);
    size_t Write(void const* data, size_t n);
    size_t Write(char const* text);
    size_t Write(hx::mem::MemoryAtomList const& list);
    bool Flush();
    long Tell() const;
    bool Seek(long offset, SEEK_MODE mode);
    // Cuts the file at the current position.
    bool Truncate();
    // The length in bytes, the position unchanged; -1 on failure.
    long Length() const;
    bool Eof() const;
    bool Error() const;
    std::string const& getName() const { return mName; }
    // Modification time (read as UTC) of the named file; access time now.
    ErrorID setModificationDate(tm const& when);
    static ErrorID setExecutableFlag(std::string const& path);

private:
    // Unlocks, removes the lock file and deletes the record; the pointer becomes null.
    static void releaseLock(FileLock*& lock);

    FILE* mStream = nullptr;
    FileLock* mLock = nullptr;
    std::string mName;
};

} // namespace hx::io
