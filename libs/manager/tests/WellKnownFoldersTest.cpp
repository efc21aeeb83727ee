#include "io/Console.h"
#include "io/FileLimit.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"

#include "hx_test/FileLimitRefusal.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

using hx::io::Path;
using hx::test::ScopedEnv;
using hx::test::TempDir;

// Puts the statics back after a test that filled them from a made-up environment.
class WellKnownFolders : public ::testing::Test {
protected:
    ~WellKnownFolders() override { Path::InitWellKnownFolders(); }
};

TEST_F(WellKnownFolders, FollowTheUsersEnvironment)
{
    TempDir home;

    ScopedEnv h("HOME", home.path().c_str());
    ScopedEnv d("XDG_DATA_HOME", nullptr);
    ScopedEnv c("XDG_CONFIG_HOME", nullptr);
    ScopedEnv t("TMPDIR", nullptr);
    ScopedEnv s("HX_SHARED_DATA_DIR", nullptr);
    testing::internal::CaptureStdout();
    Path::Init();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::string const u = home.dir();
    EXPECT_EQ(Path::mUserDirectory, u);
    EXPECT_EQ(Path::mDesktopDirectory, u + "Desktop/");
    EXPECT_EQ(Path::mDocumentsDirectory, u);
    EXPECT_EQ(Path::mApplicationStorageDirectory, u + ".local/share/");
    EXPECT_EQ(Path::mLocalApplicationStorageDirectory, u + ".local/share/");
    EXPECT_EQ(Path::mTempDirectory, "/tmp/");
    EXPECT_EQ(Path::mInternetCacheDirectory, "/tmp/");
    EXPECT_EQ(Path::mCommonApplicationStorageDirectory, geteuid() == 0 ? "/var/lib/" : u + ".local/share/");
}

TEST_F(WellKnownFolders, RootsMoveWithTheirVariables)
{
    TempDir home;
    std::filesystem::create_directories(home.path() / "cfg");
    hx::test::writeFile(home.path() / "cfg/user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    ScopedEnv h("HOME", home.path().c_str());
    ScopedEnv d("XDG_DATA_HOME", (home.dir() + "data").c_str());
    ScopedEnv c("XDG_CONFIG_HOME", (home.dir() + "cfg").c_str());
    ScopedEnv t("TMPDIR", (home.dir() + "tmp").c_str());
    ScopedEnv s("HX_SHARED_DATA_DIR", (home.dir() + "shared").c_str());
    Path::Init();
    EXPECT_EQ(Path::mDesktopDirectory, home.dir() + "Schreibtisch/");
    EXPECT_EQ(Path::mDocumentsDirectory, "/srv/docs/");
    EXPECT_EQ(Path::mApplicationStorageDirectory, home.dir() + "data/");
    EXPECT_EQ(Path::mTempDirectory, home.dir() + "tmp/");
    EXPECT_EQ(Path::mCommonApplicationStorageDirectory, home.dir() + "shared/");

    // Relative values are ignored, as the folder rules say.
    ScopedEnv relative("XDG_DATA_HOME", "data");
    Path::Init();
    EXPECT_EQ(Path::mApplicationStorageDirectory, home.dir() + ".local/share/");
}

TEST_F(WellKnownFolders, WithoutHomeEverythingLivesInTmp)
{
    ScopedEnv h("HOME", nullptr);
    ScopedEnv d("XDG_DATA_HOME", nullptr);
    testing::internal::CaptureStdout();
    Path::Init();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Could not figure out home directory, using /tmp\n"), std::string::npos) << out;
    EXPECT_NE(out.find("): P-T: $"), std::string::npos) << "written like a log line: " << out;
    EXPECT_EQ(Path::mUserDirectory, "/tmp/");
    EXPECT_EQ(Path::mDesktopDirectory, "/tmp/Desktop/");
}

class ProgramPaths : public ::testing::Test {
protected:
    ~ProgramPaths() override
    {
        Path::mApplicationDirectory = mSavedDirectory;
        Path::mProcessPathWithName = mSavedPath;
        Path::mCommandLine = mSavedLine;
        Path::mArguments = mSavedArguments;
    }
    std::string mSavedDirectory = Path::mApplicationDirectory;
    std::string mSavedPath = Path::mProcessPathWithName;
    std::string mSavedLine = Path::mCommandLine;
    std::vector<std::string> mSavedArguments = Path::mArguments;
};

TEST_F(ProgramPaths, FromTheArgumentVector)
{
    TempDir cwd;
    auto const old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    std::string const w = std::filesystem::current_path().string();
    struct Case {
        std::vector<char const*> argv;
        std::string directory, path, line, printed;
    } const cases[] = {
        { { "/opt/app/bin/prog", "-x", nullptr }, "/opt/app/bin/", "/opt/app/bin/prog", "/opt/app/bin/prog -x ", "" },
        { { "/opt/app/../app/prog", nullptr }, "/opt/app/../app/", "/opt/app/prog", "/opt/app/../app/prog ", "" },
        { { "./prog", nullptr }, w + "/", w + "/prog", "./prog ", "mProcessPathWithName " + w + "/prog\n" },
        { { "../bin/prog", nullptr }, w + "/../bin/", w + "/../bin/prog", "../bin/prog ",
            "mProcessPathWithName " + w + "/../bin/prog\n" },
    };
    for (auto const& c : cases) {
        testing::internal::CaptureStdout();
        Path::InitProgramPaths(int(c.argv.size()) - 1, c.argv.data());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(Path::mApplicationDirectory, c.directory) << c.argv[0];
        EXPECT_EQ(Path::mProcessPathWithName, c.path) << c.argv[0];
        EXPECT_EQ(Path::mCommandLine, c.line) << c.argv[0];
        EXPECT_EQ(Path::mArguments, std::vector<std::string>(c.argv.begin(), c.argv.end() - 1)) << c.argv[0];
        EXPECT_EQ(out.empty() ? std::string() : out.substr(out.find(" : ") + 3), c.printed) << c.argv[0];
    }

    // Started by name through the search path: the executable's real place, not the working folder.
    char const* byName[] = { "manager_tests", nullptr };
    testing::internal::CaptureStdout();
    Path::InitProgramPaths(1, byName);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Path::mProcessPathWithName, std::filesystem::read_symlink("/proc/self/exe").string());

    testing::internal::CaptureStdout();
    Path::InitProgramPaths(0, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WARNING, argc not saved"), std::string::npos);
    EXPECT_NE(out.find("Could not figure out program path, setting it to " + w), std::string::npos);
    EXPECT_EQ(Path::mApplicationDirectory, w + "/");
    EXPECT_EQ(Path::mProcessPathWithName, "");
    std::filesystem::current_path(old);
}

TEST(ModuleVersion, ScriptsAndPrograms)
{
    TempDir dir;
    hx::test::writeFile(dir.path() / "a.sh", "#!/bin/sh\n# #version=1.2\necho hi\n#version=1.3\r\n");
    hx::test::writeFile(dir.path() / "none.sh", "#!/bin/sh\n");
    EXPECT_EQ(hx::io::getModuleVersion(dir.dir() + "a.sh"), "1.3\r");
    EXPECT_EQ(hx::io::getModuleVersion(dir.dir() + "none.sh"), "");
    EXPECT_EQ(hx::io::getModuleVersion(dir.dir() + "missing.sh"), "");
    EXPECT_EQ(hx::io::getModuleVersion("/usr/bin/anything"), HX_MODULE_VERSION);
    EXPECT_EQ(hx::io::getModuleVersion("sh"), HX_MODULE_VERSION);
}

TEST(LogFileName, IsKeptCanonical)
{
    std::string saved = Path::mLogFileName;
    Path::setLogFileName("/var//log/./x/../app.log");
    EXPECT_EQ(Path::mLogFileName, "/var/log/app.log");
    Path::mLogFileName = saved;
}

TEST(Console, IsNotThereOnThisPlatform)
{
    EXPECT_EQ(hx::io::Console::alloc(), hx::vorna_NotImplemented);
    EXPECT_EQ(hx::io::Console::attach(42), hx::vorna_NotImplemented);
    EXPECT_EQ(hx::io::Console::detach(), hx::vorna_NotImplemented);
}

// Limits can only be lowered for good, so each case runs in a child process.
rlim_t softLimitAfterFix(rlim_t soft, rlim_t hard)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return 0;
    pid_t child = fork();
    if (child == 0) {
        rlimit limits { soft, hard };
        setrlimit(RLIMIT_NOFILE, &limits);
        hx::FixFileLimit();
        getrlimit(RLIMIT_NOFILE, &limits);
        ssize_t ignored = write(pipeFds[1], &limits.rlim_cur, sizeof limits.rlim_cur);
        (void)ignored;
        _exit(0);
    }
    rlim_t result = 0;
    close(pipeFds[1]);
    if (read(pipeFds[0], &result, sizeof result) != sizeof result)
        result = 0;
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return result;
}

TEST(FileLimit, RaisesTheSoftLimitUpToTwoThousand)
{
    rlimit current;
    getrlimit(RLIMIT_NOFILE, &current);
    if (current.rlim_max != RLIM_INFINITY && current.rlim_max < 10240)
        GTEST_SKIP() << "needs a hard limit of at least 10240";
    EXPECT_EQ(softLimitAfterFix(256, 10240), 2000u);
    EXPECT_EQ(softLimitAfterFix(256, 1024), 1024u);
    EXPECT_EQ(softLimitAfterFix(4096, 10240), 4096u) << "never lowered";
}

// What the fix writes on standard output when the system refuses the change, and the soft limit
// after it; in a child process whose limit changes are refused.
std::pair<std::string, rlim_t> refusedFix()
{
    int outFds[2];
    int limitFds[2];
    if (pipe(outFds) != 0 || pipe(limitFds) != 0)
        return {};
    pid_t const child = fork();
    if (child == 0) {
        rlimit limits;
        getrlimit(RLIMIT_NOFILE, &limits);
        limits.rlim_cur = 256;
        setrlimit(RLIMIT_NOFILE, &limits);
        dup2(outFds[1], STDOUT_FILENO);
        if (!hx::test::refuseFileLimitChanges())
            _exit(1);
        hx::FixFileLimit();
        std::cout.flush();
        getrlimit(RLIMIT_NOFILE, &limits);
        ssize_t ignored = write(limitFds[1], &limits.rlim_cur, sizeof limits.rlim_cur);
        (void)ignored;
        _exit(0);
    }
    close(outFds[1]);
    close(limitFds[1]);
    rlim_t soft = 0;
    if (read(limitFds[0], &soft, sizeof soft) != sizeof soft)
        soft = 0;
    std::string printed;
    char buffer[256];
    for (ssize_t got; (got = read(outFds[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, size_t(got));
    close(outFds[0]);
    close(limitFds[0]);
    waitpid(child, nullptr, 0);
    return { printed, soft };
}

TEST(FileLimit, RefusedChangeIsOneLineOnStandardOutput)
{
    rlimit current;
    getrlimit(RLIMIT_NOFILE, &current);
    if (current.rlim_max != RLIM_INFINITY && current.rlim_max <= 256)
        GTEST_SKIP() << "needs a hard limit above 256";
    auto const [printed, soft] = refusedFix();
    EXPECT_EQ(printed, "setrlimit failed!!\n");
    EXPECT_EQ(soft, 256u);
}

} // namespace
