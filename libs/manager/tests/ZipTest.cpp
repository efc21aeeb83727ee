/*
 * Runs archives through extraction, packing and inspection, and checks result codes as well as
 * what ends up on disk or in a buffer. Expected results come from the zip and unzip command line
 * tools or from odd archives that craft has a Python script make. treeOf turns a folder into a
 * map, so two extractions compare as one value. InMemory opens the same archives from bytes, so
 * the file route and the memory route into minizip meet the same expectations. Tests write into
 * their own temporary folder, while the crafted archives are shared and only read.
 */
#include "deflate/Zip.h"
#include "deflate/MemUnZip.h"
#include "mem/MemoryAtomList.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <map>
#include <sys/stat.h>

namespace {

using hx::test::readFile;
using hx::test::runTool;
using hx::test::TempDir;
using hx::test::writeFile;
namespace fs = std::filesystem;

// The odd archives, made once per test program by one run of the crafting script.
std::string craft(std::string const& kind)
{
    // Declared before made because the script writes into this folder. Being static, it outlives
    // the single run, so later calls still find the archives.
    static TempDir folder;
    // The initialiser runs on the first call only. If the script fails, made stays false and each
    // later call reports it again instead of retrying.
    static bool made = [] {
        std::vector<std::string> command { "python3", HX_TEST_SOURCE_DIR "/zipcraft.py", folder.dir() };
        for (std::string const& each : hx::test::words("escapes link huge short crc three comment modes"))
            command.push_back(each);
        return runTool(command).status == 0;
    }();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a string.
    EXPECT_TRUE(made);
    return folder.dir() + kind + ".zip";
}

// The archive's bytes, opened from memory.
struct InMemory {
    // The file is read twice, for the pointer and for the length; both temporaries live until
    // source has been built.
    explicit InMemory(std::string const& file)
        : source(hx::mem::MemoryAtomList(readFile(file).data(), uint32_t(readFile(file).size())))
        , archive(unzOpen2("fromMemory", &source))
    {
    }
    ~InMemory()
    {
        // The handle is null when minizip refused the bytes. The destructor body runs before the
        // members go, so closing can still call into source.
        if (archive != nullptr)
            unzClose(archive);
    }
    // Must stay above archive: members are built in this order, and opening the archive already
    // reads through source.
    hx::deflate::MemUnZip source;
    unzFile archive;
};

// What counts as equal between two extractions. A folder keeps the defaults for content and
// executable, so it is compared by its presence alone.
struct Node {
    bool folder = false;
    std::string content;
    bool executable = false;
    friend bool operator==(Node const&, Node const&) = default;
};

// Keys are paths relative to root, such as "bin/run.sh", so trees under different roots can be
// equal. A missing root makes the iterator throw, which fails the test.
std::map<std::string, Node> treeOf(fs::path const& root)
{
    std::map<std::string, Node> tree;
    for (auto const& item : fs::recursive_directory_iterator(root)) {
        Node node;
        node.folder = item.is_directory();
        if (!node.folder) {
            node.content = readFile(item.path());
            // Only the owner's execute bit is kept; the other permission bits do not take part in
            // the comparison.
            node.executable = (fs::status(item.path()).permissions() & fs::perms::owner_exec) != fs::perms::none;
        }
        tree[fs::relative(item.path(), root).string()] = node;
    }
    return tree;
}

// The expected tree is what unzip produced, not the source folder, so packing effects are the same
// on both sides. The archive is then extracted once from the file and once from memory.
TEST(Zip, ExtractsWhatTheZipToolPackedLikeTheUnzipTool)
{
    TempDir dir;
    fs::create_directories(dir.path() / "src/bin");
    fs::create_directories(dir.path() / "src/deep/x/y");
    fs::create_directories(dir.path() / "src/emptydir");
    // A fixed seed gives the same bytes on every run. Random data hardly shrinks, while the 3000
    // equal letters do, so both kinds of content pass through.
    std::mt19937 rng(5);
    writeFile(dir.path() / "src/a.txt", std::string(3000, 'a') + "\n");
    writeFile(dir.path() / "src/bin/data.bin", hx::test::randomBytes(rng, 150000));
    writeFile(dir.path() / "src/bin/run.sh", "#!/bin/sh\necho hi\n");
    ::chmod((dir.dir() + "src/bin/run.sh").c_str(), 0755);
    writeFile(dir.path() / "src/empty.txt", "");
    writeFile(dir.path() / "src/deep/x/y/z.txt", "deep");
    // Running inside src stores names without a "src/" prefix, and writing to the parent folder
    // keeps the archive out of its own content.
    ASSERT_EQ(runTool({ "zip", "-qr", "../packed.zip", "." }, { .folder = dir.path() / "src" }).status, 0);
    ASSERT_EQ(runTool({ "unzip", "-q", dir.dir() + "packed.zip", "-d", dir.dir() + "reference" }).status, 0);
    auto const expected = treeOf(dir.path() / "reference");
    // Guards against comparing two nearly empty trees. The source has ten entries: five files and
    // the folders bin, deep, deep/x, deep/x/y and emptydir.
    ASSERT_GE(expected.size(), 9u);

    unzFile fromFile = unzOpen((dir.dir() + "packed.zip").c_str());
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(hx::deflate::unzip(dir.dir() + "ours/", fromFile, false, true), 0);
    unzClose(fromFile);
    EXPECT_EQ(treeOf(dir.path() / "ours"), expected);

    InMemory memory(dir.dir() + "packed.zip");
    ASSERT_NE(memory.archive, nullptr);
    EXPECT_EQ(hx::deflate::unzip(dir.dir() + "memory/", memory.archive, false, true), 0);
    EXPECT_EQ(treeOf(dir.path() / "memory"), expected);

    // One entry into a buffer.
    ASSERT_TRUE(hx::deflate::contains(memory.archive, "bin/data.bin"));
    // Names match with their case. The lookup after this one puts the handle on the entry again,
    // since unzipFile takes no name and reads the entry the handle stands on.
    EXPECT_FALSE(hx::deflate::contains(memory.archive, "BIN/data.bin"));
    ASSERT_TRUE(hx::deflate::contains(memory.archive, "bin/data.bin"));
    // Starts with one byte to show that unzipFile appends: the result is "x" followed by the
    // 150000 bytes of the entry.
    hx::mem::MemoryAtomList out("x", 1);
    EXPECT_EQ(hx::deflate::unzipFile(out, memory.archive), 0);
    std::string bytes;
    out.peek(bytes);
    EXPECT_EQ(bytes, "x" + expected.at("bin/data.bin").content);
}

// Entries whose names point outside the target make the result hx_WrongName, yet the good entries
// before and after them are still written.
TEST(Zip, RefusesEntriesThatLeaveTheFolder)
{
    TempDir dir;
    std::string const archiveFile = craft("escapes");
    // The target sits two levels down, so a name climbing one level would show up in t and one
    // climbing two levels in dir, where the checks below look.
    fs::create_directories(dir.path() / "t/target");
    std::string const target = dir.dir() + "t/target/";
    unzFile archive = unzOpen(archiveFile.c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(hx::deflate::unzip(target, archive, false, true), hx::hx_WrongName);
    unzClose(archive);
    EXPECT_EQ(readFile(target + "first.txt"), "one");
    EXPECT_EQ(readFile(target + "last.txt"), "two") << "every entry is tried";
    // The three are the folder target and the files first.txt and last.txt.
    EXPECT_EQ(treeOf(dir.path() / "t").size(), 3u) << "nothing but the good entries";
    EXPECT_FALSE(fs::exists("/abs"));
    EXPECT_FALSE(fs::exists(dir.path() / "y"));
    EXPECT_FALSE(fs::exists(dir.path() / "t/x"));
}

// Two ways a link could redirect a write: the archive carries one itself, or one already stands in
// the target folder. Both give hx_WrongName.
TEST(Zip, RefusesLinksInTheArchiveAndOnTheWay)
{
    TempDir dir;
    unzFile archive = unzOpen(craft("link").c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(hx::deflate::unzip(dir.dir() + "t/", archive, false, true), hx::hx_WrongName);
    unzClose(archive);
    EXPECT_FALSE(fs::exists(dir.path() / "t/ln"));
    EXPECT_TRUE(fs::exists(dir.path() / "t/plain.txt"));

    // A folder of the target that is a link to elsewhere is not followed.
    fs::create_directories(dir.path() / "outside");
    fs::create_directories(dir.path() / "u");
    // The link has to exist before extraction. The archive's own entry sub/f is an ordinary file;
    // only the path to it in the target runs through the link.
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "u/sub");
    fs::create_directories(dir.path() / "pack/sub");
    writeFile(dir.path() / "pack/sub/f", "evil\n");
    ASSERT_EQ(runTool({ "zip", "-qr", "../via.zip", "sub" }, { .folder = dir.path() / "pack" }).status, 0);
    archive = unzOpen((dir.dir() + "via.zip").c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(hx::deflate::unzip(dir.dir() + "u/", archive, false, true), hx::hx_WrongName);
    unzClose(archive);
    EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
}

// An entry read into a buffer lands in storage of its declared size, claimed at once: whole blocks
// and one rest, not a chain grown read by read.
TEST(Zip, EntryInMemoryIsReadIntoStorageOfItsSize)
{
    TempDir dir;
    std::mt19937 rng(9);
    // One byte, exactly one block, and a large size, so that the smallest entry and an exact fit
    // are both covered.
    for (size_t size : { size_t(1), size_t(hx::mem::cBlockSize), size_t(300001) }) {
        std::string const content = hx::test::randomBytes(rng, size);
        writeFile(dir.path() / "entry.bin", content);
        // The zip tool adds to an archive that already exists, so each round starts without one.
        // Removing a missing file is no error in the first round.
        std::filesystem::remove(dir.path() / "one.zip");
        ASSERT_EQ(runTool({ "zip", "-q", "one.zip", "entry.bin" }, { .folder = dir.path() }).status, 0);
        InMemory memory(dir.dir() + "one.zip");
        ASSERT_TRUE(hx::deflate::contains(memory.archive, "entry.bin"));
        hx::mem::MemoryAtomList out;
        ASSERT_EQ(hx::deflate::unzipFile(out, memory.archive), 0) << size;
        std::string bytes;
        out.peek(bytes);
        EXPECT_EQ(bytes, content) << size;
        std::vector<iovec> slices;
        // The bound for one byte is 0 + 2 segments and for exactly one block 1 + 2.
        size_t const wholeBlocks = size / hx::mem::cBlockSize;
        // The rest may straddle the end of the thread's current block.
        EXPECT_LE(out.get_data_segments(slices, -1).first, wholeBlocks + 2) << size;
    }
}

// Each crafted archive has one expected code, which must come out the same when extracting to a
// folder and when reading the first entry into a buffer.
TEST(Zip, CapsAndShortEntries)
{
    TempDir dir;
    struct Case {
        char const* kind;
        int result;
    } const cases[] = {
        { "huge", hx::hx_OutOfRessource },
        { "short", hx::hx_CouldNotReadFile },
        { "crc", UNZ_CRCERROR },
    };
    for (auto const& c : cases) {
        std::string const target = dir.dir() + c.kind + "/";
        std::string const file = craft(c.kind);
        unzFile archive = unzOpen(file.c_str());
        ASSERT_NE(archive, nullptr) << c.kind;
        EXPECT_EQ(hx::deflate::unzip(target, archive, false, true), c.result) << c.kind;
        unzClose(archive);
        // Both names are tried for each archive, so one loop serves all three kinds.
        for (char const* name : { "big", "bad" })
            EXPECT_FALSE(fs::exists(target + name)) << c.kind << ": no half-written entry is left";
        // The entry is checked only when it was written, but then it must be complete.
        if (fs::exists(target + "after.txt")) {
            EXPECT_EQ(readFile(target + "after.txt"), "after");
        }

        InMemory memory(file);
        ASSERT_EQ(unzGoToFirstFile(memory.archive), UNZ_OK);
        hx::mem::MemoryAtomList out;
        EXPECT_EQ(hx::deflate::unzipFile(out, memory.archive), c.result) << c.kind;
        // A checksum mismatch is reported with the bytes as read; the others hand over nothing.
        EXPECT_EQ(out.size(), c.result == UNZ_CRCERROR ? 11u : 0u) << c.kind;
    }

    // Caps of the caller's own: the third entry of 1000 bytes is over a total of 2500.
    unzFile archive = unzOpen(craft("three").c_str());
    // Two entries make 2000, the third would make 3000. Entries of exactly 1000 pass, so the cap
    // on a single entry is inclusive.
    EXPECT_EQ(hx::deflate::unzip(dir.dir() + "three/", archive, true, 1000, 2500), hx::hx_OutOfRessource);
    EXPECT_TRUE(fs::exists(dir.path() / "three/1"));
    EXPECT_TRUE(fs::exists(dir.path() / "three/2"));
    EXPECT_FALSE(fs::exists(dir.path() / "three/3"));
    // Now the cap on one entry decides: 1000 is over 999, while all three together stay below
    // 10000.
    EXPECT_EQ(hx::deflate::unzip(dir.dir() + "three-b/", archive, true, 999, 10000), hx::hx_OutOfRessource);
    // is_empty throws for a missing path, so this also needs the target folder to have been
    // created.
    EXPECT_TRUE(fs::is_empty(dir.path() / "three-b"));
    unzClose(archive);
}

TEST(Zip, ModesOverwritingAndSingleEntries)
{
    TempDir dir;
    unzFile archive = unzOpen(craft("modes").c_str());
    ASSERT_NE(archive, nullptr);
    std::string const target = dir.dir() + "t/";
    EXPECT_EQ(hx::deflate::unzip(target, archive, false, true), 0);
    // 0111 masks the execute bits of owner, group and others: all three are set for run.sh, none
    // for read.me.
    EXPECT_EQ(hx::test::modeOf(target + "run.sh") & 0111, 0111u);
    EXPECT_EQ(hx::test::modeOf(target + "read.me") & 0111, 0u);

    writeFile(target + "read.me", "mine");
    // The last argument is false here, so the existing file is skipped, and skipping still counts
    // as success.
    EXPECT_EQ(hx::deflate::unzip(target, archive, false, false), 0);
    EXPECT_EQ(readFile(target + "read.me"), "mine") << "kept without overwrite";

    unz_file_info info {};
    // The first entry is run.sh; the single-entry calls below rely on the handle standing there.
    ASSERT_EQ(unzGoToFirstFile(archive), UNZ_OK);
    // Null buffers with length zero tell minizip to fill only info and leave out name, extra field
    // and comment.
    ASSERT_EQ(unzGetCurrentFileInfo(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0), UNZ_OK);
    EXPECT_TRUE(hx::deflate::isExecutable(info));

    // Without creating folders, an entry whose folder is missing cannot be written.
    EXPECT_EQ(hx::deflate::unzipFile(dir.dir() + "missing/", archive, false, true), hx::hx_CouldNotWriteFile);
    EXPECT_EQ(hx::deflate::unzipFile(dir.dir() + "made/", archive, true, true), 0);
    EXPECT_TRUE(fs::exists(dir.path() / "made/run.sh"));

    // The first failing entry is the result, also when a later one succeeds.
    fs::create_directories(target + "block/run.sh");
    // A folder already has the name run.sh, so that file cannot be written; read.me comes later
    // and is still extracted.
    EXPECT_NE(hx::deflate::unzip(target + "block/", archive, false, true), 0);
    EXPECT_TRUE(fs::exists(target + "block/read.me"));
    unzClose(archive);
}

TEST(Zip, AddsFilesThatTheUnzipToolReads)
{
    TempDir dir;
    std::mt19937 rng(9);
    std::string const content = hx::test::randomBytes(rng, 70000);
    writeFile(dir.path() / "payload.bin", content);
    zipFile archive = zipOpen((dir.dir() + "made.zip").c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(hx::deflate::zipFile(archive, "pre/", dir.dir() + "payload.bin"), ZIP_OK);
    // A missing source file must leave the archive usable, which the integrity test at the end
    // confirms.
    EXPECT_EQ(hx::deflate::zipFile(archive, "pre/", dir.dir() + "absent.bin"), hx::hx_FileDoesNotExists);
    // Closing writes the central directory, without which unzip could not read the file.
    zipClose(archive, nullptr);
    // With -p the entry's bytes go to standard output. The stored name is the prefix plus the bare
    // file name, without the source folder.
    auto listed = runTool({ "unzip", "-p", dir.dir() + "made.zip", "pre/payload.bin" });
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, content);
    auto tested = runTool({ "unzip", "-tq", dir.dir() + "made.zip" });
    EXPECT_EQ(tested.status, 0) << tested.out;
}

TEST(Zip, CommentsAndSignatures)
{
    TempDir dir;
    unzFile archive = unzOpen(craft("comment").c_str());
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(hx::deflate::getCommentString(archive), "version=1.2.3");
    unzClose(archive);
    EXPECT_EQ(hx::deflate::getCommentString(nullptr), "");

    // Three bytes are too few for the four-byte signature. "PK\5\6", which starts an archive
    // without entries, is not accepted either.
    EXPECT_FALSE(hx::deflate::isZipContainer(hx::mem::MemoryAtomList("PK\3", 3)));
    EXPECT_TRUE(hx::deflate::isZipContainer(hx::mem::MemoryAtomList("PK\3\4whatever", 12)));
    EXPECT_FALSE(hx::deflate::isZipContainer(hx::mem::MemoryAtomList("PK\5\6", 4)));
}

// Calls the minizip callbacks directly and follows one read position through reads, seeks and a
// write.
TEST(MemUnZip, FileFunctionsOverTheCopy)
{
    hx::mem::MemoryAtomList bytes("0123456789", 10);
    hx::deflate::MemUnZip m(bytes);
    void* stream = m.zopen_file(m.opaque, "ignored", 0);
    EXPECT_EQ(stream, &m);
    char out[16] = {};
    EXPECT_EQ(m.zread_file(m.opaque, stream, out, 4), 4u);
    EXPECT_EQ(m.ztell_file(m.opaque, stream), 4);
    EXPECT_EQ(m.zseek_file(m.opaque, stream, 0, ZLIB_FILEFUNC_SEEK_END), 0);
    EXPECT_EQ(m.mPosition, 10u);
    EXPECT_EQ(m.zread_file(m.opaque, stream, out, 4), 0u);
    // One past the end is refused, whereas seeking to the end itself, position 10, succeeded.
    EXPECT_EQ(m.zseek_file(m.opaque, stream, 1, ZLIB_FILEFUNC_SEEK_END), -1);
    EXPECT_EQ(m.zread_file(m.opaque, stream, out, 4), 0u) << "nothing past the end";
    // 7 is none of the three seek origins.
    EXPECT_EQ(m.zseek_file(m.opaque, stream, 3, 7), -1);
    EXPECT_EQ(m.zseek_file(m.opaque, stream, 2, ZLIB_FILEFUNC_SEEK_SET), 0);
    EXPECT_EQ(m.zseek_file(m.opaque, stream, 3, ZLIB_FILEFUNC_SEEK_CUR), 0);
    EXPECT_EQ(m.mPosition, 5u);
    // The seek reports -1, but the position still moves to 14. The write then fills bytes 10 to 13
    // with zeros and ends at 16.
    EXPECT_EQ(m.zseek_file(m.opaque, stream, 14, ZLIB_FILEFUNC_SEEK_SET), -1);
    EXPECT_EQ(m.zwrite_file(m.opaque, stream, "ab", 2), 2u);
    ASSERT_EQ(m.mBytes.size(), 16u);
    // The length is given because the zeros would otherwise end the literal after ten characters.
    EXPECT_EQ(std::string(m.mBytes.begin(), m.mBytes.end()), std::string("0123456789\0\0\0\0ab", 16));
    EXPECT_EQ(m.zclose_file(m.opaque, stream), 0);
    EXPECT_EQ(m.zerror_file(m.opaque, stream), 0);
    m.init();
    EXPECT_EQ(m.mPosition, 0u);
}

} // namespace
