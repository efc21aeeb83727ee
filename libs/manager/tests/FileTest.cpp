#include "io/File.h"
#include "io/Path.h"
#include "mem/MemoryAtomList.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using hx::io::File;
using hx::test::readFile;
using hx::test::TempDir;
using hx::test::writeFile;
namespace fs = std::filesystem;

TEST(File, EmptyModesOpenNothing)
{
    TempDir dir;
    writeFile(dir.path() / "a", "x");
    File f;
    ASSERT_TRUE(f.Open(dir.dir() + "a", "rb"));
    f.Close();
    EXPECT_FALSE(f.Open(dir.dir() + "b", ""));
    EXPECT_EQ(f.getName(), dir.dir() + "a");
    EXPECT_FALSE(f.isOpen());
}

TEST(File, ReopeningClosesTheHeldStreamFirst)
{
    TempDir dir;
    File f(dir.dir() + "first", "wb");
    ASSERT_TRUE(f.isOpen());
    f.Write("buffered");
    ASSERT_TRUE(f.Open(dir.dir() + "second", "wb"));
    EXPECT_EQ(readFile(dir.path() / "first"), "buffered") << "written out, not lost";
    EXPECT_EQ(f.getName(), dir.dir() + "second");
}

TEST(File, ModeLettersOfOurOwn)
{
    TempDir dir;
    writeFile(dir.path() / "a", "abc");
    for (char const* mode : { "hb", "r#", "r*b", "rn", "h*" }) {
        File f(dir.dir() + "a", mode);
        ASSERT_TRUE(f.isOpen()) << mode;
        char buffer[4] = {};
        EXPECT_EQ(f.Read(buffer, 3), 3u) << mode;
        EXPECT_STREQ(buffer, "abc") << mode;
        EXPECT_EQ(f.Write("zz", 2), 0u) << mode << " opens for reading only";
    }
}

TEST(File, CacheMarkersFallBackToAnEmptyFileInTheTemporaryFolder)
{
    TempDir temp, dir;
    std::string saved = hx::io::Path::mTempDirectory;
    hx::io::Path::mTempDirectory = temp.dir();
    writeFile(temp.path() / "cached.bin", "");
    File f(dir.dir() + "cached.bin", "r#b");
    EXPECT_TRUE(f.isOpen());
    EXPECT_EQ(f.getName(), temp.dir() + "cached.bin");
    writeFile(temp.path() / "full.bin", "not empty");
    EXPECT_FALSE(File(dir.dir() + "full.bin", "r#b").isOpen());
    EXPECT_FALSE(File(dir.dir() + "cached.bin", "rb").isOpen()) << "only with the marker";
    hx::io::Path::mTempDirectory = saved;
}

TEST(File, ExclusiveOpensHoldALockFile)
{
    TempDir dir;
    std::string const name = dir.dir() + "log.txt";
    auto first = std::make_unique<File>(name, "we");
    ASSERT_TRUE(first->isOpen());
    EXPECT_TRUE(fs::exists(name + ".lock"));
    File second(name, "we");
    EXPECT_FALSE(second.isOpen()) << "the same process is refused too";
    EXPECT_TRUE(fs::exists(name + ".lock")) << "a refused open leaves the holder's lock file";
    first->Write("one");
    first.reset();
    EXPECT_FALSE(fs::exists(name + ".lock"));
    File third(name, "ae");
    EXPECT_TRUE(third.isOpen());
    third.Write("two");
    third.Close();
    EXPECT_EQ(readFile(name), "onetwo");

    EXPECT_FALSE(File(dir.dir() + "missing", "re").isOpen());
    EXPECT_FALSE(fs::exists(dir.dir() + "missing.lock"));
}

TEST(File, StaleLockFilesAreTakenOver)
{
    TempDir dir;
    std::string const name = dir.dir() + "data";
    writeFile(name + ".lock", "");
    File f(name, "we");
    EXPECT_TRUE(f.isOpen());
    f.Close();
    EXPECT_FALSE(fs::exists(name + ".lock"));
}

TEST(File, LocksHeldByALiveProcessBlockAndDieWithIt)
{
    TempDir dir;
    std::string const name = dir.dir() + "shared";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        File f(name, "we");
        char ok = f.isOpen() ? 'y' : 'n';
        ssize_t ignored = write(ready[1], &ok, 1);
        (void)ignored;
        pause();
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');
    EXPECT_FALSE(File(name, "we").isOpen());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(fs::exists(name + ".lock")) << "a crash leaves the lock file behind";
    File after(name, "we");
    EXPECT_TRUE(after.isOpen());
}

TEST(File, ReadsAndWritesBuffers)
{
    TempDir dir;
    std::mt19937 rng(11);
    std::string const content = hx::test::randomBytes(rng, 20000);
    writeFile(dir.path() / "in", content);
    File in(dir.dir() + "in", "rb");
    hx::mem::MemoryAtomList list("head", 4);
    EXPECT_EQ(in.Read(list, 19970), 19970u);
    EXPECT_EQ(in.Read(list, 100), 30u);
    EXPECT_EQ(list.size(), 4u + 20000u);
    EXPECT_TRUE(in.Eof());
    EXPECT_FALSE(in.Error());
    std::string back;
    list.peek(back);
    EXPECT_EQ(back, "head" + content);

    File out(dir.dir() + "out", "wb");
    EXPECT_EQ(out.Write(hx::mem::MemoryAtomList()), 0u);
    EXPECT_EQ(out.Write(list), list.size());
    out.Close();
    EXPECT_EQ(readFile(dir.path() / "out"), back);
}

TEST(File, PositionsLengthAndTruncation)
{
    TempDir dir;
    std::string const name = dir.dir() + "p";
    writeFile(name, "0123456789");
    File f(name, "ab");
    EXPECT_EQ(f.Length(), 10);
    f.Write("xy");
    EXPECT_EQ(f.Tell(), 12);
    EXPECT_EQ(f.Length(), 12);
    EXPECT_EQ(f.Tell(), 12);
    f.Close();

    File g(name, "r+b");
    EXPECT_TRUE(g.Seek(4, hx::io::SEEK_FROM_BEGIN));
    EXPECT_TRUE(g.Seek(-1, hx::io::SEEK_FROM_CURRENT));
    EXPECT_EQ(g.Tell(), 3);
    EXPECT_TRUE(g.Truncate());
    g.Close();
    EXPECT_EQ(readFile(name), "012");

    File closed;
    EXPECT_EQ(closed.Tell(), -1);
    EXPECT_EQ(closed.Length(), -1);
    EXPECT_FALSE(closed.Truncate());
    EXPECT_TRUE(closed.Flush());
    EXPECT_TRUE(closed.Close());
}

TEST(File, RetriedOpens)
{
    TempDir dir;
    writeFile(dir.path() / "there", "x");
    File f;
    EXPECT_EQ(f.LazyOpen((dir.dir() + "there").c_str(), "rb", 3, 10), hx::NoError);
    File g;
    EXPECT_EQ(g.LazyOpen((dir.dir() + "there").c_str(), "rb", 0, 10), hx::hx_CouldNotOpenFile);
    EXPECT_FALSE(g.isOpen());
    File h;
    EXPECT_EQ(h.LazyOpen((dir.dir() + "no/such/folder/f").c_str(), "wb", 1000, 1), hx::hx_CouldNotOpenFile);
    // Waiting for a lock that is released meanwhile.
    auto holder = std::make_unique<File>(dir.dir() + "locked", "we");
    File waiter;
    EXPECT_EQ(waiter.LazyOpen((dir.dir() + "locked").c_str(), "we", 2, 1), hx::hx_CouldNotOpenFile);
    holder.reset();
    EXPECT_EQ(waiter.LazyOpen((dir.dir() + "locked").c_str(), "we", 2, 1), hx::NoError);
}

TEST(File, DatesAndExecutableFlags)
{
    TempDir dir;
    std::string const name = dir.dir() + "prog";
    writeFile(name, "#!/bin/sh\n");
    EXPECT_EQ(File::setExecutableFlag(name), hx::NoError);
    EXPECT_EQ(hx::test::modeOf(name), 0755u);
    EXPECT_EQ(File::setExecutableFlag(dir.dir() + "missing"), hx::hx_CouldNotWriteFile);
    File f(name, "rb");
    tm when {};
    when.tm_year = 100;
    when.tm_mday = 2;
    EXPECT_EQ(f.setModificationDate(when), hx::NoError);
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 946771200);
}

TEST(File, StreamsAreNotInheritedByChildren)
{
    TempDir dir;
    writeFile(dir.path() / "f", "x");
    File f(dir.dir() + "f", "rb");
    ASSERT_TRUE(f.isOpen());
    // Every descriptor naming the file must carry close-on-exec.
    for (auto const& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) == fs::path(dir.dir() + "f")) {
            int fd = std::stoi(entry.path().filename().string());
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        }
    }
}

TEST(LocalFile, RegistryLookupsReadsAndSeeks)
{
    hx::io::LocalFile unopened;
    char buffer[8] = {};
    EXPECT_EQ(unopened.Read(buffer, 4), 0u);
    EXPECT_EQ(unopened.Open("nothing"), hx::hx_CouldNotOpenFile);
    EXPECT_EQ(hx::io::LocalFile::Exists("nothing"), 0u);
    auto cached = hx::io::LocalFile::Cache("x", true);
    EXPECT_EQ(cached.first, nullptr);

    static unsigned char const bytes[] = { 'h', 'e', 'l', 'l', 'o' };
    hx::io::LocalFile::g_fileNames["RES.BIN"] = { bytes, sizeof bytes };
    EXPECT_EQ(hx::io::LocalFile::Exists("res.Bin"), 5u);
    hx::io::LocalFile file;
    ASSERT_EQ(file.Open("Res.bin"), hx::NoError);
    EXPECT_EQ(file.mName, "RES.BIN");
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(file.Seek(-1, hx::io::SEEK_FROM_BEGIN), hx::hx_InvalidOffset);
    EXPECT_EQ(file.mPosition, 3);
    EXPECT_EQ(file.Seek(-1, hx::io::SEEK_FROM_END), hx::NoError);
    EXPECT_EQ(file.Read(buffer, 8), 1u);
    EXPECT_EQ(buffer[0], 'o');
    EXPECT_EQ(file.Seek(10, hx::io::SEEK_FROM_CURRENT), hx::NoError);
    EXPECT_EQ(file.Read(buffer, 8), 0u);
    hx::io::LocalFile::g_fileNames.clear();
}

TEST(File, RemoveCharShiftsTheRest)
{
    char buffer[5] = { 'a', 'b', 'c', 'd', 'e' };
    hx::io::RemoveChar(buffer, buffer + 1, 5);
    EXPECT_EQ(std::string(buffer, 5), "acdee");
    hx::io::RemoveChar(buffer, buffer + 4, 5);
    EXPECT_EQ(std::string(buffer, 5), "acdee");
}

} // namespace
