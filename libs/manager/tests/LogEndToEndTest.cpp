// Runs a small program with log options and reads the log file and the session list it leaves.
#include "LogCleaner.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <vector>

namespace fs = std::filesystem;
using hx::test::readFile;
using hx::test::TempDir;

namespace {

// What the expected lines contain in place of each password.
std::string const Removed(hx::cReplacement);

// Runs the program with the arguments and the all-users folder moved into `shared`;
// answers its exit status and process id.
std::pair<int, pid_t> runProgram(std::vector<std::string> const& arguments, fs::path const& shared)
{
    std::vector<char*> argv;
    // `execv` wants pointers to writable characters, hence the copies of the program name and the
    // arguments. Neither may change once its pointers are in `argv`.
    std::string program = HX_LOG_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t const child = fork();
    if (child == 0) {
        // Set in the child only, so the environment of the test process and of later runs stays as
        // it was.
        setenv("HX_SHARED_DATA_DIR", shared.c_str(), 1);
        execv(program.c_str(), argv.data());
        // Reached only if the program could not be started. `_exit` leaves without running the
        // exit handlers or flushing the buffers inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A program ended by a signal has no exit status and yields -1; one that could not be started
    // yields 127. Both fail the callers' check for 0.
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, child };
}

// Splits at `\n` only, so a time line keeps its `\r`, which `cTimeLine` expects. Empty lines are
// kept, but a final line break adds none.
std::vector<std::string> lines(std::string const& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::regex const cTimeLine(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}, )"
                           R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d:\d{3}Z , \d+ \r)");

// The statement's line: level head, source, process and thread prefix, text.
std::string const cPrefix = R"(\S+log_end_to_end\.cpp\(\d+\): P-T: \$[0-9a-f]+-\$0x[0-9a-f]+ : )";

TEST(LogEndToEnd, FileTargetWritesCleanedCommandLineTimeLinesLevelHeadsAndSessionRecords)
{
    TempDir logs;
    TempDir shared;
    // The passwords differ in form: one with a blank, one in quotes and one of 200 characters.
    // Each of the three options must have its whole value replaced.
    std::vector<std::string> const arguments
        = { "--enableLog", "2", "32", "--sessionLogPath", logs.path().string(), "--net.ProxyPassword", "proxy secret",
              "--setAccessPassword", "\"quoted secret\"", "--setSettingsDialogPassword", std::string(200, 's') };
    auto const [status, pid] = runProgram(arguments, shared.path());
    ASSERT_EQ(status, 0);

    std::vector<fs::path> files;
    for (auto const& entry : fs::directory_iterator(logs.path()))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 2u);
    // A directory is listed in no particular order, so the log is whichever of the two files is
    // not the session list.
    fs::path const log = files[0].filename() == "sessions.txt" ? files[1] : files[0];
    std::string const name = log.filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("log .* " + std::to_string(pid) + "\\.txt"))) << name;
    EXPECT_EQ(name.find(':'), std::string::npos);

    std::string const text = readFile(log);
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    // This word is not among the arguments, so it could only come from the program's own
    // statements.
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    EXPECT_EQ(text.find(std::string(200, 's')), std::string::npos);
    auto const all = lines(text);
    ASSERT_GT(all.size(), 3u) << text;
    // Everything but the passwords stays readable and in order, each argument followed by a blank.
    EXPECT_EQ(all[0],
        std::string(HX_LOG_PROGRAM) + " --enableLog 2 32 --sessionLogPath " + logs.path().string()
            + " --net.ProxyPassword " + Removed + " --setAccessPassword " + Removed + " --setSettingsDialogPassword "
            + Removed + " ");
    EXPECT_TRUE(std::regex_match(all[1], cTimeLine)) << all[1];

    // Each statement with its head and counter; a time line before the first line of a second.
    std::vector<std::string> const expected = {
        "LogError:0: " + cPrefix + "first error",
        "LogInfo:0: " + cPrefix + "an info",
        "LogVerbose:1: " + cPrefix + "a verbose line",
        "LogError:1: " + cPrefix + "second error",
        "TIME",
        "LogWarning:0: " + cPrefix + "in the next second",
        "LogInfo:2: secure: --setAccessPassword " + std::string(hx::cReplacement) + " --x",
        "plain text",
        R"(\?\?:-1: a level without a name)",
    };
    // What comes before the first error is not compared line by line. If nothing is found, `at`
    // equals the number of lines and the assertion below stops the test.
    size_t at = std::find_if(all.begin(), all.end(), [](auto const& l) { return l.find("first error") != l.npos; })
        - all.begin();
    ASSERT_LT(at, all.size()) << text;
    // The lines must follow each other without a gap, so a surplus line fails as much as a missing
    // one. The number after a level's name grows separately for each level: `LogError` goes from 0
    // to 1 although other levels come between.
    for (auto const& pattern : expected) {
        ASSERT_LT(at, all.size()) << pattern;
        // `TIME` is a marker for the time line pattern, not a pattern itself.
        if (pattern == "TIME")
            EXPECT_TRUE(std::regex_match(all[at], cTimeLine)) << all[at];
        else
            EXPECT_TRUE(std::regex_match(all[at], std::regex(pattern))) << pattern << "\n" << all[at];
        ++at;
    }
    // The banner came first: two profile statements.
    std::string const rule(85, '=');
    // The searches for the banner's parts start at this position.
    size_t const banner = text.find("LogProfile:0: \n");
    ASSERT_NE(banner, std::string::npos) << text;
    EXPECT_NE(text.find("\n\n\n" + rule + "\n", banner), std::string::npos) << text;
    EXPECT_NE(text.find("build: 4623 (release)\n## Software: ##\n    ", banner), std::string::npos) << text;
    EXPECT_NE(text.find("\nLogProfile:1: " + rule + "\n\n\n", banner), std::string::npos) << text;
    EXPECT_LT(banner, text.find("first error"));
    EXPECT_EQ(hx::test::modeOf(log), geteuid() == 0 ? 0640u : 0600u);

    auto const sessions = lines(readFile(logs.path() / "sessions.txt"));
    ASSERT_EQ(sessions.size(), 2u);
    // Both records must give the same process id and log file name, which ties the session to its
    // log. The elevated mark is optional because the test may run as root or not.
    std::string const description = "; session: SessionId0; user: '/[^']*', process: " + std::to_string(pid)
        + "( elevated)?; build: 4623, \\(release\\); log file: '" + name + "'";
    EXPECT_TRUE(std::regex_match(sessions[0], std::regex("start session: .*" + description))) << sessions[0];
    EXPECT_TRUE(std::regex_match(sessions[1], std::regex("stop session: .*" + description))) << sessions[1];
}

// Passwords that a joined command line cannot tell apart from what follows them: the log file's
// head replaces each whole, and the secure statement leaves nothing of it either.
TEST(LogEndToEnd, PasswordsOfEveryFormLeaveNothingInTheLog)
{
    struct Case {
        std::string password;
        std::vector<std::string> pieces; // none of them may appear in the log
    };
    // Each password has something that could be taken for its end: a blank before a dash, a
    // leading dash, a line break or quotes. The last is merely long, 4 + 96 = 100 characters. The
    // pieces are searched one by one, so a password removed only in part is noticed too.
    Case const cases[] = {
        { "alpha7 -omega7", { "alpha7", "omega7" } },
        { "-xkappa7", { "kappa7" } },
        { "lambda7\nsigma7", { "lambda7", "sigma7" } },
        { "\"theta7 -zeta7\"", { "theta7", "zeta7" } },
        { "rho7 \"-tau7\"", { "rho7", "tau7" } },
        { "psi7" + std::string(96, 'Y'), { "psi7", "YYYY" } },
    };
    for (auto const& c : cases) {
        TempDir logs;
        TempDir shared;
        std::string const file = (logs.path() / "run.log").string();
        // The password is given four times: once by position after the user and the domain, and
        // once for each of three options. The closing `--after kept` shows that the replacement
        // does not swallow what follows.
        std::vector<std::string> const arguments
            = { "--enableLog", "2", "32", file, "someone", "domain", c.password, "--net.ProxyPassword", c.password,
                  "--setSettingsDialogPassword", c.password, "--setAccessPassword", c.password, "--after", "kept" };
        ASSERT_EQ(runProgram(arguments, shared.path()).first, 0) << c.password;
        std::string const text = readFile(file);
        for (auto const& piece : c.pieces)
            EXPECT_EQ(text.find(piece), std::string::npos) << piece << " in\n" << text;
        // Compares only up to the first line break, so one left over from a password would cut the
        // head short and fail.
        EXPECT_EQ(text.substr(0, text.find('\n')),
            std::string(HX_LOG_PROGRAM) + " --enableLog 2 32 " + file + " someone domain " + Removed
                + " --net.ProxyPassword " + Removed + " --setSettingsDialogPassword " + Removed
                + " --setAccessPassword " + Removed + " --after kept ")
            << c.password;
        EXPECT_NE(text.find("secure: --setAccessPassword " + Removed), std::string::npos) << text;
    }
}

TEST(LogEndToEnd, CommandLineWinsOverTheStoredSetting)
{
    TempDir logs;
    TempDir shared;
    // The stored setting asks for the console only; the command line for a file.
    fs::create_directories(shared.path() / "Tavolux");
    // Must be in place before the program starts. Its folder lies below the directory that
    // `runProgram` passes on in the environment.
    hx::test::writeFile(shared.path() / "Tavolux" / "vorna.ini", "[General]\nenableLog=\" 4 1\"\n");
    int const status
        = runProgram({ "--enableLog", "2", "1", "--sessionLogPath", logs.path().string() }, shared.path()).first;
    ASSERT_EQ(status, 0);
    // Stays empty if the stored setting wins, as no log file is then written; the search for the
    // second error would fail.
    std::string log;
    for (auto const& entry : fs::directory_iterator(logs.path())) {
        if (entry.path().filename() != "sessions.txt")
            log = readFile(entry.path());
    }
    // Level 1: errors only.
    EXPECT_NE(log.find("second error"), std::string::npos) << log;
    EXPECT_EQ(log.find("an info"), std::string::npos) << log;
}

TEST(LogEndToEnd, StoredSettingAppliesWithoutTheOption)
{
    // Below /tmp whatever TMPDIR holds: the stored value's words split at blanks.
    TempDir logs { "/tmp" };
    TempDir shared;
    fs::create_directories(shared.path() / "Tavolux");
    // The stored value holds the same words as the option: target, level and file. At level 8 the
    // info is written and the verbose line is not.
    hx::test::writeFile(shared.path() / "Tavolux" / "vorna.ini",
        "[General]\nenableLog=\" 2 8 " + (logs.path() / "stored.log").string() + "\"\n");
    int const status = runProgram({}, shared.path()).first;
    ASSERT_EQ(status, 0);
    std::string const log = readFile(logs.path() / "stored.log");
    EXPECT_NE(log.find("an info"), std::string::npos) << log;
    EXPECT_EQ(log.find("a verbose line"), std::string::npos) << log;
}

} // namespace
