/*
 * Moves entries between minizip handles and files or buffers. Extraction goes through
 * extractCurrent, which checks the current entry's name, type and size before anything is created,
 * or through the buffer form of unzipFile; both let readEntry pump the bytes into a target, ToFile
 * or IntoSlices. The functions work on the handle's current entry, which unzip and contains move,
 * so a caller walking an archive loses its place when it calls them. Adding a file opens, fills
 * and closes one entry on the zip handle.
 */
#include "deflate/Zip.h"

#include "io/Confinement.h"
#include "io/File.h"
#include "io/Path.h"
#include "io/unix/WriteAll.h"
#include "mem/MemoryAtomList.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <utility>

namespace hx::deflate {

namespace {

constexpr uint32_t cChunk = 64 * 1024;
// The file type is the top four bits of the 16-bit Unix mode, and its values share bits, so it has
// to be masked and compared whole rather than tested bit by bit.
constexpr unsigned long cUnixTypeMask = 0170000;
constexpr unsigned long cUnixLinkType = 0120000;

struct Entry {
    unz_file_info64 info {};
    std::string name;
};

int currentEntry(unzFile archive, Entry& entry)
{
    // The first call passes no name buffer and only learns the name's length; the second fetches
    // the name.
    int result = unzGetCurrentFileInfo64(archive, &entry.info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (result != UNZ_OK)
        return result;
    // Room for the whole name, however long: a cut name would lead somewhere else.
    std::vector<char> name(entry.info.size_filename + 1, '\0');
    result = unzGetCurrentFileInfo64(archive, &entry.info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0);
    entry.name.assign(name.data(), entry.info.size_filename);
    return result;
}

bool executableMode(uLong externalAttributes)
{
    // The upper 16 bits hold the Unix mode: 0x81ED0000 shifts down to 0100755, and 0111 picks the
    // execute bits of owner, group and others, any one of which is enough.
    return (externalAttributes >> 16) & 0111;
}

bool isLinkEntry(Entry const& entry)
{
    return ((entry.info.external_fa >> 16) & cUnixTypeMask) == cUnixLinkType;
}

// Reads the whole current entry (`size` bytes) into the places a target hands out:
// target.room() -> (where, how many fit) for the next bytes, target.filled(n) -> bool once n bytes
// were read there.
template <class Target> int readEntry(unzFile archive, uint64_t size, Target& target)
{
    int result = unzOpenCurrentFile(archive);
    if (result != UNZ_OK)
        return result;
    uint64_t done = 0;
    while (done < size) {
        auto [where, room] = target.room();
        // Never asks for more than the declared size still lacks, so the size checked against the
        // caps also bounds what is written. An entry of 150000 bytes read in full chunks takes
        // 65536, 65536 and 18928. A target must offer room here, since a read of 0 bytes counts as
        // an early end.
        unsigned want = unsigned(std::min<uint64_t>(room, size - done));
        int got = unzReadCurrentFile(archive, where, want);
        if (got < 0) {
            result = got;
            break;
        }
        if (got == 0) {
            result = hx::hx_CouldNotReadFile; // the entry ends before its declared size
            break;
        }
        if (!target.filled(unsigned(got))) {
            result = hx::hx_CouldNotWriteFile;
            break;
        }
        done += unsigned(got);
    }
    // Closed on every way out of the loop. minizip compares the checksum here, once all bytes were
    // read, so a mismatch shows only in this result; an earlier error takes precedence.
    int closed = unzCloseCurrentFile(archive);
    return result != UNZ_OK ? result : closed;
}

// Bytes read through a chunk into a descriptor.
class ToFile {
public:
    explicit ToFile(int fd)
        : mFd(fd)
        , mChunk(cChunk)
    {
    }
    std::pair<char*, unsigned> room() { return { mChunk.data(), cChunk }; }
    bool filled(unsigned n) { return hx::io::writeAll(mFd, mChunk.data(), n); }

private:
    int mFd;
    std::vector<char> mChunk;
};

// Bytes read straight into the slices of a buffer claimed whole beforehand.
class IntoSlices {
public:
    explicit IntoSlices(hx::mem::MemoryAtomList& bytes)
        : mAtom(bytes.mHead.get())
    {
    }
    std::pair<char*, unsigned> room()
    {
        // Steps over full slices. The slices together hold exactly the entry's size, so while
        // readEntry still wants bytes there is one with room left.
        while (mOffset == mAtom->mLen && mAtom->mRight) {
            mAtom = mAtom->mRight.get();
            mOffset = 0;
        }
        return { reinterpret_cast<char*>(mAtom->mData) + mOffset, unsigned(mAtom->mLen - mOffset) };
    }
    bool filled(unsigned n)
    {
        mOffset += n;
        return true;
    }

private:
    hx::mem::MemoryAtom* mAtom;
    uint32_t mOffset = 0;
};

int extractCurrent(
    std::string const& folder, unzFile archive, bool createPath, bool overwrite, uint64_t maxEntry, uint64_t* budget)
{
    Entry entry;
    if (int result = currentEntry(archive, entry); result != UNZ_OK)
        return result;
    // These checks come before the folder creation and the open below, so a refused entry leaves
    // nothing on disk.
    if (!hx::io::staysInside(entry.name) || isLinkEntry(entry) || !hx::io::noLinkOnTheWay(folder, entry.name))
        return hx::hx_WrongName;
    bool isFolder = entry.name.back() == '/';
    hx::io::Path target(folder + entry.name, !isFolder);
    std::string const base = hx::io::Path(folder, false).GetCanonicalPath();
    if (target.GetCanonicalPath().compare(0, base.size(), base) != 0)
        return hx::hx_WrongName;
    // An existing target counts as success and returns before the budget is charged.
    if (!overwrite && (target.getAttributes() & (hx::io::ATTR_FILE | hx::io::ATTR_DIRECTORY)))
        return 0;
    if (createPath) {
        if (hx::ErrorID made = target.CreatePath(); made != hx::NoError)
            return made;
    }
    if (isFolder)
        return 0;
    uint64_t size = entry.info.uncompressed_size;
    // The total is charged with the declared size before writing and is not given back if the
    // extraction then fails.
    if (size > maxEntry || (budget != nullptr && size > *budget))
        return hx::hx_OutOfRessource;
    if (budget != nullptr)
        *budget -= size;
    std::string const name = target.getPath();
    // O_NOFOLLOW makes the open fail if the last part of the path is a link. O_TRUNC drops the old
    // content at once, so when an overwrite fails later, the previous file is gone too.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return hx::hx_CouldNotWriteFile;
    ToFile sink(fd);
    int result = size == 0 ? 0 : readEntry(archive, size, sink);
    // Some write errors surface only at close, so its result counts, but it does not replace an
    // earlier failure.
    if (::close(fd) != 0 && result == 0)
        result = hx::hx_CouldNotWriteFile;
    if (result != 0) {
        // No half-written file is left to pass for the entry.
        ::unlink(name.c_str());
        return result;
    }
    if (executableMode(entry.info.external_fa))
        return hx::io::File::setExecutableFlag(name);
    return 0;
}

} // namespace

int unzipFile(hx::mem::MemoryAtomList& out, void* const& archive)
{
    Entry entry;
    if (int result = currentEntry(archive, entry); result != UNZ_OK)
        return result;
    uint64_t size = entry.info.uncompressed_size;
    // Leaves before IntoSlices, which needs at least one slice to start from.
    if (size == 0)
        return 0;
    // The second test keeps the buffer's total within 32 bits: with 3500000000 bytes already in
    // out, 794967295 are left, so an entry of 900000000 is refused although it is below the cap.
    if (size > cMaxEntryBytes || size > UINT32_MAX - out.size())
        return hx::hx_OutOfRessource;
    // Storage of the declared size, claimed once; the entry is inflated straight into its slices.
    hx::mem::MemoryAtomList bytes;
    if (!bytes.push_back(uint32_t(size)))
        return hx::hx_OutOfRessource;
    IntoSlices slices(bytes);
    int result = readEntry(archive, size, slices);
    // A checksum mismatch is reported, but the bytes are handed over as read.
    if (result == UNZ_OK || result == UNZ_CRCERROR)
        out.push_back(bytes);
    return result;
}

int unzipFile(std::string const& folder, void* const& archive, bool createPath, bool overwrite)
{
    return extractCurrent(folder, archive, createPath, overwrite, cMaxEntryBytes, nullptr);
}

int unzip(std::string const& folder, void* const& archive, bool, bool overwrite)
{
    return unzip(folder, archive, overwrite, cMaxEntryBytes, cMaxArchiveBytes);
}

int unzip(
    std::string const& folder, void* const& archive, bool overwrite, uint64_t maxEntryBytes, uint64_t maxTotalBytes)
{
    if (unzGoToFirstFile(archive) != UNZ_OK)
        return 0;
    uint64_t budget = maxTotalBytes;
    int first = 0;
    do {
        // One budget runs through all entries, and a refused entry does not use it up. With a
        // total of 100 and entries of 60, 50 and 30, the first leaves 40, the second is refused,
        // the third still goes out and leaves 10; the result is hx_OutOfRessource.
        int result = extractCurrent(folder, archive, true, overwrite, maxEntryBytes, &budget);
        if (first == 0)
            first = result;
    } while (unzGoToNextFile(archive) == UNZ_OK);
    return first;
}

bool isExecutable(unz_file_info_s& info)
{
    return executableMode(info.external_fa);
}

bool contains(void* const& archive, std::string const& name)
{
    if (unzGoToFirstFile(archive) != UNZ_OK)
        return false;
    do {
        Entry entry;
        // The names are compared whole and case-sensitively, including the trailing slash of a
        // folder entry.
        if (currentEntry(archive, entry) == UNZ_OK && entry.name == name)
            return true;
    } while (unzGoToNextFile(archive) == UNZ_OK);
    return false;
}

int zipFile(void* const& archive, std::string const& prefix, std::string const& sourcePath)
{
    hx::io::Path source(sourcePath, true);
    if (!(source.getAttributes() & (hx::io::ATTR_FILE | hx::io::ATTR_DIRECTORY)))
        return hx::hx_FileDoesNotExists;
    // Opened before the entry begins, so a file that cannot be read leaves no open entry behind.
    std::unique_ptr<FILE, decltype(&fclose)> in(
        std::fopen(source.GetCanonicalPath_wo_Separator().c_str(), "rbe"), &fclose);
    if (!in)
        return hx::hx_CouldNotOpenFile;
    zip_fileinfo info {};
    tm const& date = source.getModificationDate();
    info.tmz_date.tm_sec = uInt(date.tm_sec);
    info.tmz_date.tm_min = uInt(date.tm_min);
    info.tmz_date.tm_hour = uInt(date.tm_hour);
    info.tmz_date.tm_mday = uInt(date.tm_mday);
    info.tmz_date.tm_mon = uInt(date.tm_mon);
    // tm_year counts from 1900 and the zip date from 1980: 2024 is 124 and becomes 44. The month
    // stays as it is, since both sides count from 0.
    info.tmz_date.tm_year = uInt(date.tm_year - 80);
    // Nothing is put between the two parts, so a prefix meant as a folder has to end with its own
    // slash.
    std::string const name = prefix + source.GetFile();
    int result = zipOpenNewFileInZip(
        archive, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
    if (result != ZIP_OK)
        return result;
    std::vector<char> chunk(cChunk);
    int failure = ZIP_OK;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), in.get())) > 0) {
        if (int written = zipWriteInFileInZip(archive, chunk.data(), unsigned(n)); written != ZIP_OK) {
            failure = written;
            break;
        }
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (failure == ZIP_OK && std::ferror(in.get()))
        failure = hx::hx_CouldNotReadFile;
    // The entry is closed after a failure as well, so the handle can take the next one; what was
    // written of it stays in the archive.
    int closed = zipCloseFileInZip(archive);
    return failure != ZIP_OK ? failure : closed;
}

std::string getCommentString(void* const& archive)
{
    if (archive == nullptr)
        return {};
    unz_global_info info {};
    if (unzGetGlobalInfo(archive, &info) != UNZ_OK)
        return {};
    std::vector<char> comment(info.size_comment + 1, '\0');
    if (unzGetGlobalComment(archive, comment.data(), uLong(comment.size())) < 0)
        return {};
    // Built as a C string, so the text ends at the first zero byte; the extra byte above
    // guarantees that there is one.
    return std::string(comment.data());
}

bool isZipContainer(hx::mem::MemoryAtomList const& buffer)
{
    unsigned char head[4];
    // The bytes are looked at only after the copy succeeded. An archive without entries begins
    // with its end record instead (50 4B 05 06) and gives false.
    return buffer.copy_front(head, 4) && head[0] == 0x50 && head[1] == 0x4B && head[2] == 0x03 && head[3] == 0x04;
}

} // namespace hx::deflate
