// The tool runner: arguments reach the program verbatim (no shell), input and output pass whole,
// and nothing it does can hang the test; nor can a child that will not end on SIGTERM.
#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using hx::test::runTool;
using hx::test::ToolResult;
using hx::test::ToolRun;

namespace {

TEST(ToolRunner, RunsProgramsAsAskedWithoutAShell)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir.path() / "here.txt", "found");
    // A runner that wrote all the input before reading any output would deadlock on this with cat:
    // cat blocks on its full output pipe and stops reading, and the runner then blocks on the
    // input.
    std::string const big(300000, 'x'); // more than a pipe holds
    struct Case {
        char const* what;
        std::vector<std::string> arguments;
        ToolRun how;
        int status;
        std::string out;
    };
    // printf repeats its format for every argument, so each word shows up closed by a bar; a shell
    // in between would have expanded $HOME and *. Status -1 stands both for a program that could
    // not start and for one a signal ended, neither of which is a timeout.
    Case const cases[] = {
        { "words reach it verbatim", { "printf", "%s|", "a b", "'q'", "$HOME", ";", "*" }, {}, 0,
            "a b|'q'|$HOME|;|*|" },
        { "input passes through, bytes and all", { "cat" }, { .input = std::string("a\0b\n", 4) }, 0,
            std::string("a\0b\n", 4) },
        { "large input and output", { "cat" }, { .input = big }, 0, big },
        { "exit code", { "sh", "-c", "exit 3" }, {}, 3, "" },
        { "errors stay out", { "sh", "-c", "echo e >&2; echo o" }, {}, 0, "o\n" },
        { "errors joined", { "sh", "-c", "echo e >&2" }, { .errorsToOut = true }, 0, "e\n" },
        { "working folder", { "cat", "here.txt" }, { .folder = dir.path() }, 0, "found" },
        { "no such program", { "hx-no-such-program" }, {}, -1, "" },
        { "killed by a signal", { "sh", "-c", "kill -9 $$" }, {}, -1, "" },
    };
    for (Case const& c : cases) {
        ToolResult const result = runTool(c.arguments, c.how);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_FALSE(result.timedOut) << c.what;
    }
    EXPECT_EQ(runTool({}).status, -1);
}

TEST(ToolRunner, AProgramPastItsDeadlineIsKilled)
{
    // The second program has already written output when the deadline comes. Its exec turns the
    // shell into the sleep, so there is one process to kill and no child left holding the pipe.
    for (std::vector<std::string> const& arguments : { std::vector<std::string> { "sleep", "30" },
             std::vector<std::string> { "sh", "-c", "echo part; exec sleep 30" } }) {
        auto const start = std::chrono::steady_clock::now();
        ToolResult const result = runTool(arguments, { .deadline = std::chrono::milliseconds(200) });
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << arguments.back();
        EXPECT_TRUE(result.timedOut) << arguments.back();
        EXPECT_EQ(result.status, -1) << arguments.back();
    }
}

TEST(ToolRunner, AProgramThatLeavesAProcessHoldingItsOutputEndsTheRun)
{
    // The left process writes its pid; it holds the pipe for 30 s unless the runner stops at the
    // program's end.
    auto const start = std::chrono::steady_clock::now();
    // The background sleep inherits the output pipe, so the pipe does not close when the shell
    // exits. The deadline is longer than the sleep on purpose: a runner waiting for the pipe to
    // close would return after 30 s and fail the time check.
    ToolResult const result = runTool(
        { "sh", "-c", "sleep 30 & echo $!; echo done; exit 4" }, { .deadline = std::chrono::milliseconds(60000) });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(result.status, 4);
    EXPECT_FALSE(result.timedOut);
    std::vector<std::string> const lines = hx::test::words(result.out.substr(0, result.out.find('\n')));
    ASSERT_EQ(lines.size(), 1u) << result.out;
    EXPECT_EQ(result.out.substr(result.out.find('\n') + 1), "done\n");
    // The runner leaves the process running, so the test ends it by the pid on the first line. It
    // was the shell's child, not ours, so there is nothing to wait for.
    kill(pid_t(std::stol(lines[0])), SIGKILL);
}

TEST(ToolRunner, EndChildEndsAndReapsAChildWhateverItDoesOnSigterm)
{
    struct Case {
        char const* what;
        std::string script; // writes the file named by $0 once its trap is set
        bool killed;
    };
    Case const cases[] = {
        { "ends on it", "echo > \"$0\"; exec sleep 30", false },
        { "ignores it", "trap '' TERM; echo > \"$0\"; while :; do sleep 0.1; done", true },
        { "hangs in its handler", "trap 'while :; do sleep 0.1; done' TERM; echo > \"$0\"; while :; do sleep 0.1; done",
            true },
    };
    for (Case const& c : cases) {
        hx::test::TempDir dir;
        std::string const ready = (dir.path() / "ready").string();
        // With sh -c the word after the script becomes $0, which is how the script learns the
        // ready file's path.
        char const* argv[] = { "sh", "-c", c.script.c_str(), ready.c_str(), nullptr };
        pid_t child = 0;
        ASSERT_EQ(posix_spawnp(&child, "sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0) << c.what;
        // A SIGTERM that arrives before the trap is set would simply end the shell, and the two
        // stubborn cases would look like the first.
        ASSERT_TRUE(hx::test::eventually([&] { return std::filesystem::exists(ready); })) << c.what;
        auto const start = std::chrono::steady_clock::now();
        hx::test::endChild(child, std::chrono::milliseconds(2000));
        auto const took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(10)) << c.what;
        // Killed only after the grace; one that ends on SIGTERM is not waited for that long.
        EXPECT_EQ(took >= std::chrono::milliseconds(2000), c.killed) << c.what;
        errno = 0;
        // For a child already reaped waitpid fails with ECHILD. A result of 0 would mean it still
        // runs, and its pid that it had been left as a zombie until this call.
        EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1) << c.what << ": not reaped";
        EXPECT_EQ(errno, ECHILD) << c.what;
    }
}

TEST(ToolRunner, TempFileHoldsWhatWasWrittenAndGoesWithTheObject)
{
    std::filesystem::path path;
    {
        hx::test::TempFile file(".bin", "first");
        path = file.path();
        EXPECT_EQ(path.extension(), ".bin");
        EXPECT_EQ(hx::test::readFile(path), "first");
        // A write replaces the content and returns the path. The length is passed because the text
        // starts with a zero byte, at which a plain literal would end: 1 + 6 = 7 bytes.
        EXPECT_EQ(file.write(std::string("\0second", 7)), path.string());
        EXPECT_EQ(hx::test::readFile(path), std::string("\0second", 7));
        // Made while the first file still exists, so the same suffix must not lead to the same
        // path.
        hx::test::TempFile other(".bin");
        EXPECT_NE(other.path(), path);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ToolRunner, WordsSplitAtBlanksOnly)
{
    // Leading, doubled and trailing blanks yield no empty words, and the colon and dash in
    // "gradient:a-b" do not split it.
    EXPECT_EQ(
        hx::test::words("  -size 7x5  gradient:a-b "), (std::vector<std::string> { "-size", "7x5", "gradient:a-b" }));
    EXPECT_TRUE(hx::test::words("   ").empty());
}

} // namespace
