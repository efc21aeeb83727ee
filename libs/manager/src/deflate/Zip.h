// Zip archives over minizip: extracting entries into a folder or a buffer, adding files, looking
// entries up, reading the archive comment, recognising an archive in a buffer. Archives are minizip
// handles (unzFile, zipFile) that the callers open and close, passed here as void*; minizip's own
// header is included by the callers that open them (MemUnZip.h opens one over a buffer).
//
// Extraction never writes outside its folder: entry names that are absolute, climb with "..", or
// lead through a link are refused, as are link entries; entry sizes and the total of an archive
// are capped; a short read of an entry is an error. Stateless apart from the handles; one thread
// per handle.
#pragma once

#include "ErrorID.h"

#include <cstdint>
#include <string>

struct unz_file_info_s;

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

} // namespace hx::deflate
