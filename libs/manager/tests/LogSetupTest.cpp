/*
 * Checks how the log options of a parsed command line turn into the arguments handed to child
 * processes, the log directory and the file name, and with which rights the directory is created.
 * The first two tests only compare strings from tables of command lines; the last one works in a
 * temporary directory. Defaults and rights depend on whether the tests run as root, so the
 * expected values are chosen at run time.
 */
#include "FullLog.h"

// Before any Qt header (Qt's "slots" macro).
#include "command_line/commandLineInterface.h"

#include "hx_test/TestSupport.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <unistd.h>

using hx::commandLineInterface;
using hx::FullLog;

namespace {

std::string defaultDirectory()
{
    return geteuid() == 0 ? "/var/log/Tavolux/vorna/Logging/"
                          : hx::io::Path::mApplicationStorageDirectory + "Tavolux/vorna/Logging/";
}

TEST(LogSetup, StartArgumentsForChildren)
{
    struct Case {
        char const* commandLine;
        std::string argument;
    };
    // The log option is passed on only if it is complete and its target is not 0: `2` alone and `0
    // 1` both give nothing. Its text ends with a blank and the path option begins with one, hence
    // the two blanks between them.
    Case const cases[] = {
        { "--enableLog 2 32 --sessionLogPath /tmp/logs", " --enableLog 2 32  --sessionLogPath \"/tmp/logs\"" },
        { "--enableLog 4 8", " --enableLog 4 8 " },
        { "--suppressAssert --enableLog 0 1", " --suppressAssert" },
        { "--enableLog 2", "" },
        { "", "" },
    };
    for (auto const& c : cases) {
        commandLineInterface parser(c.commandLine);
        EXPECT_EQ(FullLog::getStartArgument(parser), c.argument) << c.commandLine;
    }
}

TEST(LogSetup, DirectoryAndFileFromTheOptions)
{
    struct Case {
        char const* commandLine;
        std::string directory;
        std::string file;
    };
    // `--sessionLogPath` overrides the directory of a given file but keeps its name. It comes back
    // as written, without a final slash, whereas a directory taken from a file keeps its slash.
    Case const cases[] = {
        { "--enableLog 2 32 /tmp/x/my.log", "/tmp/x/", "my.log" },
        { "--enableLog 2 32 --sessionLogPath /tmp/logs", "/tmp/logs", FullLog::getLogFile("") },
        { "--enableLog 4 32 /tmp/x/my.log --sessionLogPath /tmp/logs", "/tmp/logs", "my.log" },
        { "--enableLog 2 32 my.log", defaultDirectory(), "my.log" },
        { "--enableLog 2", defaultDirectory(), "" }, // refused: the level has no default
        { "", defaultDirectory(), "" },
    };
    for (auto const& c : cases) {
        commandLineInterface parser(c.commandLine);
        EXPECT_EQ(FullLog::getLogDirectory(parser), c.directory) << c.commandLine;
        EXPECT_EQ(FullLog::getLogFile(parser), c.file) << c.commandLine;
    }
    EXPECT_EQ(FullLog::mergeDefaultDirectory("/given"), "/given");
    EXPECT_EQ(FullLog::mergeDefaultDirectory(""), defaultDirectory());
}

TEST(LogSetup, LogDirectoryIsCreatedWithTheLeastRights)
{
    hx::test::TempDir dir;
    // None of the three levels exists yet; the parents created on the way must get the same
    // restricted mode as the last one.
    std::filesystem::path const deep = dir.path() / "a" / "b" / "Logging";
    FullLog::prepareLogDirectory(deep.string() + "/");
    ASSERT_TRUE(std::filesystem::is_directory(deep));
    unsigned const expected = geteuid() == 0 ? 0750u : 0700u;
    EXPECT_EQ(hx::test::modeOf(deep), expected);
    EXPECT_EQ(hx::test::modeOf(dir.path() / "a"), expected);

    std::filesystem::create_directory(dir.path() / "kept");
    // 0711 is neither of the modes used for new directories, so finding it again proves that an
    // existing directory keeps its rights.
    std::filesystem::permissions(dir.path() / "kept", std::filesystem::perms(0711));
    FullLog::prepareLogDirectory((dir.path() / "kept").string());
    EXPECT_EQ(hx::test::modeOf(dir.path() / "kept"), 0711u);
}

} // namespace
