/*
 * Checks what Path and its free helper functions do to the real file system: creating, removing,
 * copying, moving, trashing, listing and scanning. Apart from the temporary-name test, the tests
 * build their objects in TempDir folders, run the operation, then look at the result through
 * std::filesystem, modeOf and readFile rather than through Path itself. Copy, move and scan also
 * report through a callback with a user pointer; the Report and Seen structs record those calls so
 * that their number and last values can be compared. Steps inside a test build on each other, so
 * their order matters.
 */
#include "io/Path.h"
#include "time/Time.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hx::io::Path;
using hx::test::modeOf;
using hx::test::readFile;
using hx::test::TempDir;
using hx::test::writeFile;
namespace fs = std::filesystem;

TEST(PathFileSystem, CreatesFolderChainsWithPrivateRights)
{
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // The second argument says whether the last component is a file. With false the whole chain a,
    // b, c is created. The parent's mode was set explicitly just before because it decides the
    // mode of the new folders.
    EXPECT_EQ(Path(dir.dir() + "a/b/c/", false).CreatePath(), hx::NoError);
    EXPECT_TRUE(fs::is_directory(dir.dir() + "a/b/c"));
    // Below a folder others may read, new folders are readable (never writable) by them.
    EXPECT_EQ(modeOf(dir.dir() + "a") & 0777, 0755u & ~0022u);

    // Here the last component is a file, so only x and y are created and f.txt itself must not
    // appear.
    EXPECT_EQ(Path(dir.dir() + "x/y/f.txt", true).CreatePath(), hx::NoError);
    EXPECT_TRUE(fs::is_directory(dir.dir() + "x/y"));
    EXPECT_FALSE(fs::exists(dir.dir() + "x/y/f.txt"));
    EXPECT_EQ(Path(dir.dir() + "a/b/", false).CreatePath(), hx::NoError) << "existing folder";
    // An empty path has no folder to create and is an error, not a silent success.
    EXPECT_EQ(Path().CreatePath(), hx::hx_IsNoDirectory);
    // The free function takes plain text; q becomes a folder because of the flag, although the
    // text has no final separator.
    EXPECT_EQ(hx::io::CreatePath(dir.dir() + "p/q", false), hx::NoError);
    EXPECT_TRUE(fs::is_directory(dir.dir() + "p/q"));

    // Below a folder everybody may write to, new folders stay private.
    TempDir shared;
    ::chmod(shared.path().c_str(), 01777);
    // Mode 01777 is that of a shared scratch folder such as /tmp. The same call that gave 0755
    // above must give 0700 here, so the rights depend on the parent and not on a fixed mode.
    EXPECT_EQ(Path(shared.dir() + "mine/", false).CreatePath(), hx::NoError);
    EXPECT_EQ(modeOf(shared.dir() + "mine") & 0777, 0700u);

    // A file in the way makes the chain fail.
    writeFile(dir.dir() + "blocker", "x");
    // Only failure is required; which error code comes back is left open.
    EXPECT_NE(Path(dir.dir() + "blocker/sub/", false).CreatePath(), hx::NoError);
}

TEST(PathFileSystem, RemovesTreesAndCounts)
{
    TempDir dir;
    fs::create_directories(dir.dir() + "t/sub");
    writeFile(dir.dir() + "t/one", "1");
    writeFile(dir.dir() + "t/two", "2");
    writeFile(dir.dir() + "t/sub/three", "3");
    int32_t counter = 0;
    EXPECT_EQ(Path(dir.dir() + "t/", false).Remove(&counter, 0), hx::NoError);
    // Folders count as well as files: one, two and three, then sub and t itself, make 5.
    EXPECT_EQ(counter, 5);
    EXPECT_FALSE(fs::exists(dir.dir() + "t"));

    writeFile(dir.dir() + "single", "x");
    // Reset so that the next value shows what this one call adds.
    counter = 0;
    EXPECT_EQ(hx::io::Remove(dir.dir() + "single", true, &counter), hx::NoError);
    EXPECT_EQ(counter, 1);
    // The file is already gone, so a second removal is an error. The counter is optional and may
    // be null.
    EXPECT_NE(hx::io::Remove(dir.dir() + "single", true, nullptr), hx::NoError);
}

TEST(PathFileSystem, RemoveStopsAtDepthThirtyTwo)
{
    TempDir dir;
    std::string deep = dir.dir() + "d";
    // Folder d is entered at depth 0 and the k-th n at depth k. With 33 of them the limit of 32 is
    // reached while one more folder and the leaf still lie below it.
    for (int i = 0; i < 33; ++i)
        deep += "/n";
    fs::create_directories(deep);
    writeFile(deep + "/leaf", "x");
    int32_t counter = 0;
    // The innermost call refuses; the folders above it then cannot go either.
    EXPECT_NE(Path(dir.dir() + "d/", false).Remove(&counter, 0), hx::NoError);
    // The second argument is the starting depth. Passing 32 meets the limit at once and shows the
    // error code that belongs to it.
    EXPECT_EQ(Path(deep + "/", false).Remove(&counter, 32), hx::hx_PathNameToLong);
    EXPECT_TRUE(fs::exists(deep + "/leaf")) << "nothing below the limit is removed";
    // The counter is shared by both calls and still 0: contents go before their folder, so a
    // refusal at the bottom means nothing on the way up was removed or counted.
    EXPECT_EQ(counter, 0);
}

TEST(PathFileSystem, RemoveTakesLinksNotTheirTargets)
{
    TempDir dir;
    fs::create_directories(dir.dir() + "outside");
    writeFile(dir.dir() + "outside/keep", "precious");
    fs::create_directories(dir.dir() + "tree");
    // Two positions are covered: a link met while walking a tree, and a link that is itself the
    // path to remove. Following either would delete the file in outside.
    fs::create_directory_symlink(dir.dir() + "outside", dir.dir() + "tree/link");
    fs::create_directory_symlink(dir.dir() + "outside", dir.dir() + "toplink");
    EXPECT_EQ(Path(dir.dir() + "tree/", false).Remove(nullptr, 0), hx::NoError);
    // The final separator matters: the system resolves a link name ending in a slash to its
    // target, yet the link itself has to go.
    EXPECT_EQ(Path(dir.dir() + "toplink/", false).Remove(nullptr, 0), hx::NoError);
    EXPECT_FALSE(fs::exists(dir.dir() + "tree"));
    // is_symlink looks at the link itself. exists would follow it and also say false for a link
    // left dangling.
    EXPECT_FALSE(fs::is_symlink(dir.dir() + "toplink"));
    EXPECT_EQ(readFile(dir.dir() + "outside/keep"), "precious");
}

// Collects what a progress callback was told. calls adds up, while the other fields keep only the
// values of the latest call; result starts at -1 so that an untouched report does not pass for a
// real answer.
struct Report {
    int calls = 0;
    hx::ErrorID result = hx::ErrorID(-1);
    bool final = false;
    uint64_t total = 0, copied = 0;
};

// The returned lambda captures nothing and finds its state through user, so it has to be passed
// together with the address of a Report that outlives the operation.
Path::ProgressCallback recorder()
{
    return [](void* user, Path::Progress const& progress, hx::ErrorID result, bool final) {
        auto* report = static_cast<Report*>(user);
        ++report->calls;
        report->result = result;
        report->final = final;
        report->total = progress.mTotalBytes;
        report->copied = progress.mCopiedBytes;
        return true;
    };
}

TEST(PathFileSystem, CopiesFiles)
{
    TempDir dir;
    // The fixed seed yields the same 5000 bytes in each run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::string const content = hx::test::randomBytes(rng, 5000);
    std::string const source = dir.dir() + "src.bin";
    writeFile(source, content);
    ::chmod(source.c_str(), 0750);

    Report report;
    // The destination comes first and the source second, here and in moveFile.
    EXPECT_EQ(
        Path::copyFile(dir.dir() + "dst.bin", source, recorder(), &report, hx::io::COPY_MOVE_DEFAULT), hx::NoError);
    EXPECT_EQ(readFile(dir.dir() + "dst.bin"), content);
    // A file this small brings no interim report, just the final one.
    EXPECT_EQ(report.calls, 1);
    EXPECT_TRUE(report.final);
    EXPECT_EQ(report.result, hx::NoError);
    EXPECT_EQ(report.total, 5000u);
    EXPECT_EQ(report.copied, 5000u);
    EXPECT_TRUE(modeOf(dir.dir() + "dst.bin") & 0100) << "the source's executable bit goes along";
    EXPECT_EQ(fs::last_write_time(dir.dir() + "dst.bin"), fs::last_write_time(source));

    // Copying a file onto itself succeeds without doing anything, hence no callback either.
    Report self;
    EXPECT_EQ(Path::copyFile(source, source, recorder(), &self, hx::io::COPY_MOVE_DEFAULT), hx::NoError);
    EXPECT_EQ(self.calls, 0);

    // When the destination is an existing folder, the file goes into it under its own name: into
    // becomes into/src.bin.
    fs::create_directory(dir.dir() + "into");
    EXPECT_EQ(Path::copyFile(dir.dir() + "into", source, nullptr, nullptr, hx::io::COPY_MOVE_DEFAULT), hx::NoError);
    EXPECT_EQ(readFile(dir.dir() + "into/src.bin"), content);

    writeFile(dir.dir() + "existing", "old");
    // A refused overwrite is told by the return value alone. The callback is not called, unlike
    // for a missing source below.
    Report refused;
    EXPECT_EQ(Path::copyFile(dir.dir() + "existing", source, recorder(), &refused, hx::io::COPY_MOVE_NO_OVERWRITE),
        hx::hx_CouldNotWriteFile);
    EXPECT_EQ(readFile(dir.dir() + "existing"), "old");
    EXPECT_EQ(refused.calls, 0);

    // A missing source is reported twice: through the return value and through one callback
    // carrying the same error.
    Report missing;
    EXPECT_EQ(Path::copyFile(dir.dir() + "x", dir.dir() + "none", recorder(), &missing, hx::io::COPY_MOVE_DEFAULT),
        hx::hx_FileDoesNotExists);
    EXPECT_EQ(missing.calls, 1);
    EXPECT_EQ(missing.result, hx::hx_FileDoesNotExists);

    // With no bytes to transfer the destination must still be created.
    writeFile(dir.dir() + "empty", "");
    Report empty;
    EXPECT_EQ(
        Path::copyFile(dir.dir() + "empty.copy", dir.dir() + "empty", recorder(), &empty, hx::io::COPY_MOVE_DEFAULT),
        hx::NoError);
    EXPECT_TRUE(fs::exists(dir.dir() + "empty.copy"));
    EXPECT_EQ(empty.total, 0u);
    EXPECT_EQ(empty.copied, 0u);
}

TEST(PathFileSystem, CopiesDoNotWriteThroughPlantedLinks)
{
    TempDir dir;
    writeFile(dir.dir() + "victim", "keep");
    writeFile(dir.dir() + "src", "new");
    // The destination name already exists as a link to victim. Opening it for writing in the usual
    // way would follow the link and replace the victim's content, so the copy has to fail even in
    // the default mode.
    fs::create_symlink(dir.dir() + "victim", dir.dir() + "dst");
    EXPECT_EQ(Path::copyFile(dir.dir() + "dst", dir.dir() + "src", nullptr, nullptr, hx::io::COPY_MOVE_DEFAULT),
        hx::hx_CouldNotWriteFile);
    EXPECT_EQ(readFile(dir.dir() + "victim"), "keep");
}

TEST(PathFileSystem, MovesFiles)
{
    TempDir dir;
    writeFile(dir.dir() + "a", "content");
    Report report;
    EXPECT_EQ(
        Path::moveFile(dir.dir() + "b", dir.dir() + "a", recorder(), &report, hx::io::COPY_MOVE_DEFAULT), hx::NoError);
    EXPECT_EQ(readFile(dir.dir() + "b"), "content");
    EXPECT_FALSE(fs::exists(dir.dir() + "a"));
    // A move sends one report, like a small copy.
    EXPECT_EQ(report.calls, 1);
    EXPECT_EQ(report.result, hx::NoError);

    // As with copyFile, an existing folder as destination receives the file under its old name.
    fs::create_directory(dir.dir() + "folder");
    EXPECT_EQ(Path::moveFile(dir.dir() + "folder", dir.dir() + "b", nullptr, nullptr, hx::io::COPY_MOVE_DEFAULT),
        hx::NoError);
    EXPECT_EQ(readFile(dir.dir() + "folder/b"), "content");

    writeFile(dir.dir() + "c", "other");
    // The source c is intact and the destination folder/b exists, so only the no-overwrite flag
    // causes this error.
    EXPECT_EQ(Path::moveFile(dir.dir() + "folder/b", dir.dir() + "c", nullptr, nullptr, hx::io::COPY_MOVE_NO_OVERWRITE),
        hx::hx_CouldNotWriteFile);
    EXPECT_EQ(readFile(dir.dir() + "folder/b"), "content");

    // For a missing source moveFile answers hx_DoesNotExists, whereas copyFile answers
    // hx_FileDoesNotExists. Callers that compare codes must keep the two apart.
    Report missing;
    EXPECT_EQ(Path::moveFile(dir.dir() + "z", dir.dir() + "none", recorder(), &missing, hx::io::COPY_MOVE_DEFAULT),
        hx::hx_DoesNotExists);
    EXPECT_EQ(missing.result, hx::hx_DoesNotExists);
}

TEST(PathFileSystem, MovesToTheUsersTrashWithAnInfoEntry)
{
    TempDir home;
    // Redirects the trash into the temporary folder, so the user's real trash stays untouched. The
    // data folder does not exist yet, so MoveToTrash has to create the chain.
    hx::test::ScopedEnv data("XDG_DATA_HOME", (home.dir() + "data").c_str());
    writeFile(home.dir() + "old report.txt", "x");
    writeFile(home.dir() + "second", "y");
    Path p(home.dir() + "old report.txt", true);
    // ASSERT ends the test here on failure, since everything below reads what this call wrote.
    ASSERT_EQ(p.MoveToTrash(), hx::NoError);
    std::string const trash = home.dir() + "data/Trash/";
    EXPECT_EQ(readFile(trash + "files/old report.txt"), "x");
    std::string info = readFile(trash + "info/old report.txt.trashinfo");
    std::smatch entry;
    // regex_match needs the whole file to fit, so extra lines fail too. The class from ! to ~ is
    // printable ASCII without the blank.
    ASSERT_TRUE(std::regex_match(info, entry,
        std::regex("\\[Trash Info\\]\nPath=([!-~]+)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
    // The path is percent-encoded: printable ASCII without blanks, and decoded the file's old place.
    std::string decoded;
    std::string const path = entry[1];
    for (size_t i = 0; i < path.size(); ++i) {
        // An escape needs two more characters after the percent sign. For %20 the digits 20 are
        // read as hexadecimal, giving 32, a blank; i then skips both digits.
        if (path[i] == '%' && i + 2 < path.size()) {
            decoded += char(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += path[i];
        }
    }
    EXPECT_EQ(decoded, home.dir() + "old report.txt");
    EXPECT_NE(path.find("old%20report.txt"), std::string::npos) << path;
    EXPECT_EQ(modeOf(trash) & 0777, 0700u);

    // The same name again gets a name of its own.
    writeFile(home.dir() + "old report.txt", "z");
    ASSERT_EQ(Path(home.dir() + "old report.txt", true).MoveToTrash(), hx::NoError);
    // The number follows the complete name, ending included, and the info entry carries the same
    // number so that the pair stays matched.
    EXPECT_EQ(readFile(trash + "files/old report.txt.2"), "z");
    EXPECT_TRUE(fs::exists(trash + "info/old report.txt.2.trashinfo"));
    EXPECT_EQ(Path(home.dir() + "gone", true).MoveToTrash(), hx::hx_DoesNotExists);
}

TEST(PathFileSystem, ListsFolders)
{
    TempDir dir;
    writeFile(dir.dir() + "f1", "");
    fs::create_directory(dir.dir() + "d1");
    // An entry present beforehand shows that ListDirectory appends to the list and does not clear
    // it.
    std::list<std::string> entries = { "kept" };
    EXPECT_EQ(Path(dir.dir(), false).ListDirectory(entries), hx::NoError);
    // The system returns folder entries in no fixed order, so they are sorted before the
    // comparison.
    entries.sort();
    EXPECT_EQ(entries, std::list<std::string>({ "d1", "f1", "kept" }));
    std::list<std::string> none;
    EXPECT_EQ(Path(dir.dir() + "f1", true).ListDirectory(none), hx::hx_IsNoDirectory);
    EXPECT_EQ(Path(dir.dir() + "missing/", false).ListDirectory(none), hx::hx_IsNoDirectory);
    std::list<std::string> roots;
    EXPECT_EQ(Path::ListRootDirectories(roots), hx::NoError);
    EXPECT_EQ(roots, std::list<std::string>({ "/" }));
}

TEST(PathFileSystem, ScansTreesWithReports)
{
    TempDir dir;
    fs::create_directories(dir.dir() + "s/a/b");
    writeFile(dir.dir() + "s/one", "123");
    writeFile(dir.dir() + "s/a/two", "4567");
    writeFile(dir.dir() + "s/a/b/three", "89");
    ::chmod((dir.dir() + "s/a/b/three").c_str(), 0444);
    // This link points back to the top of the tree. A scan that followed it would count objects
    // repeatedly or never end.
    fs::create_directory_symlink(dir.dir() + "s", dir.dir() + "s/a/loop");

    // Records scan callbacks. answer is what the callback returns, so one lambda serves both the
    // full and the cancelled scan.
    struct Seen {
        int interim = 0, final = 0;
        Path::ScanResult last;
        bool answer = true;
    } seen;
    auto callback = [](void* user, Path::ScanResult const& result, bool final) {
        auto* s = static_cast<Seen*>(user);
        (final ? s->final : s->interim) += 1;
        s->last = result;
        return s->answer;
    };
    // The report interval is far longer than this scan takes, so only the final report arrives.
    EXPECT_EQ(Path(dir.dir() + "s/", false).scanDirectory(callback, &seen, 1000000), hx::NoError);
    EXPECT_EQ(seen.final, 1);
    EXPECT_EQ(seen.interim, 0);
    // The start folder and the link are not counted: a and b make 2 folders, and the files add up
    // to 3 + 4 + 2 = 9 bytes.
    EXPECT_EQ(seen.last.mDirectories, 2u);
    EXPECT_EQ(seen.last.mFiles, 3u);
    EXPECT_EQ(seen.last.mBytes, 9u);
    // Present means at least one object has the attribute, absent means at least one lacks it.
    // Since only three is read-only, both hold at once.
    EXPECT_EQ(seen.last.mAttributesPresent, hx::io::ATTR_READONLY);
    EXPECT_EQ(seen.last.mAttributesAbsent, hx::io::ATTR_READONLY);

    EXPECT_EQ(Path(dir.dir() + "s/one", true).scanDirectory(callback, &seen, 0), hx::hx_IsNoDirectory);

    // A callback saying no to an interim report ends the scan without a final one.
    Seen cancel;
    cancel.answer = false;
    // The time is taken before the pause, and the interval passed below is 0, so an interim report
    // is due as soon as the scan checks the clock.
    uint64_t lastReport = hx::time::time_ms();
    ::usleep(3000);
    Path::ScanResult totals;
    // This static form returns false when the callback stops it, and the caller owns the time of
    // the last report and the totals.
    EXPECT_FALSE(Path::scanDirectory(dir.dir() + "s", callback, &cancel, lastReport, 0, totals));
    EXPECT_EQ(cancel.interim, 1);
    EXPECT_EQ(cancel.final, 0);
}

TEST(PathFileSystem, TemporaryNamesAreFreshAndWellFormed)
{
    // mTempDirectory is static and shared by the whole process. It is put back before the checks
    // so that later tests see the old value.
    std::string saved = Path::mTempDirectory;
    Path::mTempDirectory = "/tmp/";
    std::string a = Path::GetTemporaryFileName();
    std::string b;
    EXPECT_TRUE(Path::GetTemporaryFileName(b));
    Path::mTempDirectory = saved;
    // The groups have 8, 4, 4, 4 and 12 characters; the third starts with a literal 4 and the
    // fourth with a literal y. The others may use all letters, not just hexadecimal digits.
    std::regex const form("/tmp/[0-9a-z]{8}-[0-9a-z]{4}-4[0-9a-z]{3}-y[0-9a-z]{3}-[0-9a-z]{12}\\.tmp");
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_TRUE(std::regex_match(b, form)) << b;
    EXPECT_NE(a, b);
    std::string folder = Path::GetTemporaryPathName();
    EXPECT_EQ(folder.back(), '/');
}

TEST(PathFileSystem, OpensToReadersButNeverToWriters)
{
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // With false the call also creates the missing folders of the chain.
    hx::io::allowRdWrAccessByEverybody(dir.dir() + "new/folder/", false);
    EXPECT_EQ(modeOf(dir.dir() + "new/folder"), 0755u);
    writeFile(dir.dir() + "new/folder/f", "x");
    ::chmod((dir.dir() + "new/folder/f").c_str(), 0600);
    hx::io::allowRdWrAccessByEverybody(dir.dir() + "new/folder/f", true);
    // Despite the function's name others gain only reading: 0600 becomes 0644, not 0666.
    EXPECT_EQ(modeOf(dir.dir() + "new/folder/f"), 0644u);

    TempDir scratch;
    ::chmod(scratch.path().c_str(), 01777);
    writeFile(scratch.dir() + "g", "x");
    // The call concerns g, but its parent folder is what is checked: the mode 01777 must survive,
    // sticky bit included.
    hx::io::allowRdWrAccessByEverybody(scratch.dir() + "g", true);
    EXPECT_EQ(modeOf(scratch.path()), 01777u) << "a shared scratch folder is left alone";
}

} // namespace
