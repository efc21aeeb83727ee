#include "domainmodel/impl/private/SettingsFileCopy.h"

#include "SettingsPersister.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using application::dm::SettingsFileCopy;
namespace fs = std::filesystem;

namespace {

class SettingsFileCopyTest : public ::testing::Test {
protected:
    // Long enough for a file to grow old.
    static constexpr int cOldMs = int(SettingsFileCopy::cYoungNs / 1000000) + 200;

    std::string file() const { return (mTemp.path() / "vorna.ini").string(); }

    // Another writer's change, by a temporary renamed over the file or in place; with `sameTimes`
    // the file then shows the times it had before, as a change within one tick of a coarse clock does.
    void change(std::string const& text, bool inPlace, bool sameTimes)
    {
        struct stat before { };
        bool const existed = ::stat(file().c_str(), &before) == 0;
        std::string const target = inPlace ? file() : file() + ".tmp";
        hx::test::writeFile(target, text);
        if (!inPlace)
            fs::rename(target, file());
        if (sameTimes && existed) {
            timespec const times[2] = { before.st_atim, before.st_mtim };
            ASSERT_EQ(::utimensat(AT_FDCWD, file().c_str(), times, 0), 0);
        }
    }
    static std::string valueOf(SettingsFileCopy const& copy) { return copy.store()->valueAsString("key", "(none)"); }

    hx::test::TempDir mTemp;
};

// The file is old when the copy is taken, so that only its identity tells the change.
TEST_F(SettingsFileCopyTest, AChangeTheSizeAndTimeDoNotShowIsRead)
{
    struct Case {
        char const* what;
        bool inPlace;
    } const cases[] = { { "a temporary renamed over it", false }, { "rewritten in place", true } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file());
        change("[General]\nkey=aaa\n", c.inPlace, false);
        hx::test::sleepMs(cOldMs);
        SettingsFileCopy copy(file());
        EXPECT_EQ(valueOf(copy), "aaa");
        EXPECT_FALSE(copy.look()) << "nothing changed";
        change("[General]\nkey=bbb\n", c.inPlace, true);
        EXPECT_TRUE(copy.look());
        EXPECT_EQ(valueOf(copy), "bbb");
    }
}

TEST_F(SettingsFileCopyTest, ARemovedFileHasNoValuesAndANewOneIsRead)
{
    change("[General]\nkey=aaa\n", false, false);
    SettingsFileCopy copy(file());
    EXPECT_EQ(valueOf(copy), "aaa");
    fs::remove(file());
    EXPECT_TRUE(copy.look());
    EXPECT_EQ(valueOf(copy), "(none)");
    change("[General]\nkey=bbb\n", false, false);
    EXPECT_TRUE(copy.look());
    EXPECT_EQ(valueOf(copy), "bbb");
}

// A young file may still change within the tick of its times: it is read again at each look until
// a copy was taken of it grown old; from then on a look reads nothing and leaves the copy alone.
TEST_F(SettingsFileCopyTest, AFileIsReadAgainUntilOldThenLeftAlone)
{
    change("[General]\nkey=aaa\n", false, false);
    SettingsFileCopy copy(file());
    EXPECT_TRUE(copy.look()) << "still young";
    hx::test::sleepMs(cOldMs);
    EXPECT_TRUE(copy.look()) << "the last copy was taken young";
    std::string const copied = copy.store()->fileName().toStdString();
    struct stat before { };
    ASSERT_EQ(::stat(copied.c_str(), &before), 0);
    EXPECT_FALSE(copy.look());
    EXPECT_FALSE(copy.look());
    struct stat after { };
    ASSERT_EQ(::stat(copied.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(valueOf(copy), "aaa");
}

TEST_F(SettingsFileCopyTest, AFileTooLargeKeepsTheLastValuesLoggedOnce)
{
    change("[General]\nkey=aaa\n", false, false);
    SettingsFileCopy copy(file());
    std::string const large = "[General]\nkey=" + std::string(SettingsFileCopy::cLargestFile, 'x') + "\n";
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        change(large, false, false);
        EXPECT_FALSE(copy.look());
        EXPECT_FALSE(copy.look());
    });
    EXPECT_EQ(hx::test::occurrences(log, "kept the last values"), 1u) << log;
    EXPECT_EQ(valueOf(copy), "aaa");
    change("[General]\nkey=bbb\n", false, false);
    EXPECT_TRUE(copy.look());
    EXPECT_EQ(valueOf(copy), "bbb");
}

// The copy is in memory: nothing of it lies in a folder another process or a cleaner of the
// temporary folder could change or remove, and it goes with the object.
TEST_F(SettingsFileCopyTest, TheCopyIsInMemoryOnlyAndGoesWithIt)
{
    change("[General]\nkey=aaa\n", false, false);
    auto const entries = [](fs::path const& folder) {
        std::vector<std::string> found;
        for (fs::directory_entry const& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    fs::path const temporary = fs::temp_directory_path();
    std::vector<std::string> const before = entries(temporary);
    std::string copied;
    {
        SettingsFileCopy copy(file());
        copied = copy.store()->fileName().toStdString();
        EXPECT_EQ(fs::read_symlink(copied).string().rfind("/memfd:", 0), 0u) << copied;
        EXPECT_EQ(entries(temporary), before);
        EXPECT_EQ(entries(mTemp.path()), std::vector<std::string> { "vorna.ini" });
        EXPECT_EQ(valueOf(copy), "aaa");
    }
    std::error_code gone;
    EXPECT_NE(fs::read_symlink(copied, gone).string().rfind("/memfd:settings-copy", 0), 0u) << "still open";
    EXPECT_EQ(hx::test::readFile(file()), "[General]\nkey=aaa\n") << "the file itself is not written";
}

} // namespace
