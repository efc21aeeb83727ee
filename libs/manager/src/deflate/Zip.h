// Zip archives over minizip: extracting entries into a folder or a buffer, adding files, looking
// entries up, reading the archive comment, recognising an archive in a buffer, and MemUnZip, the
// minizip file functions over a copy of a buffer, so an archive received in memory opens without
// a file. Archives are minizip handles (unzFile, zipFile) that the callers open and close.
//
// Extraction never writes outside its folder: entry names that are absolute, climb with "..", or
// lead through a link are refused, as are link entries; entry sizes and the total of an archive
// are capped; a short read of an entry is an error. Stateless apart from the handles; one thread
// per handle.
#pragma once

#include "ErrorID.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::deflate {

// Largest entry extracted, and largest sum of entries one unzip() extracts.
inline constexpr uint64_t cMaxEntryBytes = uint64_t(1) << 30;
inline constexpr uint64_t cMaxArchiveBytes = uint64_t(4) << 30;

// Results are 0, minizip's (negative) codes, or hx::ErrorID values: hx_WrongName for a refused
// name or link entry, hx_OutOfRessource for an entry over the caps, hx_CouldNotReadFile for an
// entry that ends early, hx_CouldNotWriteFile, hx_CouldNotOpenFile, hx_FileDoesNotExists.

// Appends the current entry's bytes to out.
int unzipFile(hx::mem::MemoryAtomList& out, void* const& archive);
// Extracts the current entry below folder (which ends with a separator).
int unzipFile(std::string const& folder, void* const& archive, bool createPath, bool overwrite);
// Extracts every entry below folder, creating folders as needed; every entry is tried and the
// first failure is the result (0 for an archive without entries). `flag` has no effect.
int unzip(std::string const& folder, void* const& archive, bool flag, bool overwrite);
// The same with caps of the caller's own (an entry, and the sum of all entries extracted).
int unzip(
    std::string const& folder, void* const& archive, bool overwrite, uint64_t maxEntryBytes, uint64_t maxTotalBytes);
// The entry's Unix mode has an execute bit.
bool isExecutable(unz_file_info_s& info);
// Whether an entry is named exactly `name`; leaves the archive on that entry.
bool contains(void* const& archive, std::string const& name);
// Adds the file under prefix + its name, deflated, with its modification date.
int zipFile(void* const& archive, std::string const& prefix, std::string const& sourcePath);
// The global comment; empty for a null archive or an unreadable comment.
std::string getCommentString(void* const& archive);
// Begins with a local file header signature (50 4B 03 04).
bool isZipContainer(hx::mem::MemoryAtomList const& buffer);

// minizip file functions over a copy of a buffer's bytes; must outlive the handle opened on it:
//   MemUnZip source(buffer); unzFile archive = unzOpen2("fromMemory", &source);
class MemUnZip : public zlib_filefunc_def {
public:
    explicit MemUnZip(hx::mem::MemoryAtomList const& buffer);
    MemUnZip(MemUnZip const&) = delete;
    MemUnZip& operator=(MemUnZip const&) = delete;

    // Back to the start; the bytes stay.
    void init();

    static voidpf ZCALLBACK open_file(voidpf opaque, char const* name, int mode);
    static uLong ZCALLBACK read_file(voidpf opaque, voidpf stream, void* buf, uLong size);
    static uLong ZCALLBACK write_file(voidpf opaque, voidpf stream, void const* buf, uLong size);
    static long ZCALLBACK tell_file(voidpf opaque, voidpf stream);
    // -1 for an unknown origin (position kept) or a position past the end (position stored).
    static long ZCALLBACK seek_file(voidpf opaque, voidpf stream, uLong offset, int origin);
    static int ZCALLBACK close_file(voidpf opaque, voidpf stream);
    static int ZCALLBACK testerror_file(voidpf opaque, voidpf stream);

    uint32_t mPosition = 0;
    std::vector<unsigned char> mBytes;
};

} // namespace hx::deflate
