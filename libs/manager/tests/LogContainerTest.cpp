/*
 * Each test drives a log writer and then looks at what it left behind: a file in a temporary
 * directory, standard output, a hook or the counters. A typical run builds the writer with a
 * target and a level, names a file with `SetFile` and feeds it with `Print`. File lines are
 * written by the writer's own thread, so a test either lets an inner scope destroy the writer
 * before it reads the file, or polls with `eventually` while the writer lives. The counters and
 * the program arguments are static, so counts are compared with an earlier reading.
 */
#include "LogContainer.h"

#include "LogCleaner.h"
#include "LogEvent.h"
#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "hx_test/WakeUps.h"
#include "hx_test/Workers.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using hx::LogContainer;
using hx::test::readFile;
using hx::test::TempDir;

namespace {

// The rights a new log file must have: root's file may also be read by its group, another user's
// by its owner alone.
unsigned expectedMode()
{
    return geteuid() == 0 ? 0640 : 0600;
}

// The counter of a level, read now.
uint32_t count(int level)
{
    // The counters are shared by all writers in the process, so a value means something only
    // against one read before.
    return LogContainer::countLogEvents[LogContainer::counterIndex(level)].load();
}

// Lines of a log text without its time lines.
std::string withoutTimeLines(std::string const& text)
{
    // The pattern is not tied to the start of a line, so it also removes a time line that directly
    // follows a cut line without a line break. It demands `\r\n`, which ordinary lines here do not
    // end with. The break goes too, so the neighbouring lines close up.
    static std::regex const timeLine(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}, [^\n]*\r\n)");
    return std::regex_replace(text, timeLine, "");
}

// Waits until the wall clock has just begun a new second, so a test's lines share one second.
void startOfNextSecond()
{
    // Blocks for up to about a second. Without it two prints could fall on either side of a
    // second's change, and an additional time line would come between them.
    time_t const now = std::time(nullptr);
    while (std::time(nullptr) == now)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(LogContainer, CandidateNamesInsertTheNumberBeforeTheLastDotOfTheName)
{
    struct Case {
        char const* name;
        int attempt;
        char const* candidate;
    };
    // Attempt 0 leaves the name as it is. A dot in a directory does not count: `/tmp/a.b/mylog`
    // becomes `/tmp/a.b/mylog~1`, not `/tmp/a~1.b/mylog`. Both the slash and the backslash end the
    // directory part.
    Case const cases[] = {
        { "log x.txt", 0, "log x.txt" },
        { "log x.txt", 1, "log x~1.txt" },
        { "/tmp/a.b/mylog", 1, "/tmp/a.b/mylog~1" },
        { "/tmp/x/my.log.txt", 42, "/tmp/x/my.log~42.txt" },
        { "c:\\x.y\\log", 3, "c:\\x.y\\log~3" },
        { "/tmp/x/mylog", 99, "/tmp/x/mylog~99" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(LogContainer::candidateName(c.name, c.attempt), c.candidate) << c.name << " " << c.attempt;
}

TEST(LogContainer, NewFileIsExclusiveAndHeadedByTheCleanedCommandLine)
{
    TempDir dir;
    // The password is one argument that itself contains something like an option; it has to be
    // replaced whole, with no `--x` left over.
    hx::io::Path::mArguments = { "prog", "--net.ProxyPassword", "secret --x", "--enableLog", "2", "32" };
    fs::path const name = dir.path() / "run.log";
    // Attempts 0 and 1 are taken by files and attempt 2 by a link, so the first free name is
    // `run~3.log`.
    std::ofstream(name) << "earlier run";
    std::ofstream(dir.path() / "run~1.log") << "earlier run 1";
    std::ofstream(dir.path() / "victim") << "keep";
    // A writer that followed the link would write into `victim`; its unchanged content is checked
    // below.
    fs::create_symlink(dir.path() / "victim", dir.path() / "run~2.log");
    {
        LogContainer writer(hx::ToFile, LogVerbose, "");
        writer.SetFile(name.string(), "", "", "");
        EXPECT_EQ(writer.openedFileName(), (dir.path() / "run~3.log").string());
        writer.Print(LogError, "%s", "first line\n");
    }
    EXPECT_EQ(readFile(name), "earlier run");
    EXPECT_EQ(readFile(dir.path() / "run~1.log"), "earlier run 1");
    EXPECT_EQ(readFile(dir.path() / "victim"), "keep");
    std::string const written = readFile(dir.path() / "run~3.log");
    // The head puts a blank after each argument, the last one included, hence the blank before the
    // line break.
    EXPECT_EQ(withoutTimeLines(written),
        "prog --net.ProxyPassword " + std::string(hx::cReplacement) + " --enableLog 2 32 \nfirst line\n");
    EXPECT_EQ(hx::test::modeOf(dir.path() / "run~3.log"), expectedMode());
}

// The descriptor this process holds open on `path`; -1 for none.
int descriptorOn(fs::path const& path)
{
    // Each entry is a link named after a descriptor number and pointing at the open file. The
    // kernel gives absolute, resolved paths, so `path` must have that form to be found.
    for (auto const& entry : fs::directory_iterator("/proc/self/fd")) {
        // An entry can be gone by the time it is read, such as the one the iteration itself uses.
        // With the error code the call then answers an empty path, which does not match, instead
        // of throwing.
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == path)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// Lines the file does not take (its disk full: /dev/full in its place) are lost, said once on
// standard error; the first line it takes again says how many were lost and why.
TEST(LogContainer, LinesTheFileDoesNotTakeAreSaidLostNotDroppedInSilence)
{
    TempDir dir;
    fs::path const name = dir.path() / "full.log";
    std::string said;
    {
        LogContainer writer(hx::ToFile, LogVerbose, "");
        writer.SetFile(name.string(), "", "", "");
        writer.Print(LogError, "%s", "before\n");
        // The first line must have reached the real file before the descriptor is swapped, or it
        // would be lost with the others.
        ASSERT_TRUE(hx::test::eventually([&] { return readFile(name).find("before") != std::string::npos; }));
        int const fd = descriptorOn(name);
        ASSERT_GE(fd, 0);
        int const full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        // `dup2` puts another file behind the same number, so the writer goes on using its
        // descriptor and notices nothing but failing writes.
        ASSERT_EQ(::dup2(full, fd), fd);
        {
            hx::test::CapturedStandardError captured;
            // One statement, one batch: both lines go to the full file in one write.
            writer.Print(LogError, "%s", "lost one\nlost two\n");
            EXPECT_TRUE(hx::test::eventually(
                [&] { return captured.said().find("does not take its lines") != std::string::npos; }));
            said = captured.said();
        }
        // Append mode matters: a fresh descriptor starts at offset 0 and would otherwise overwrite
        // the line `before`.
        int const file = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_EQ(::dup2(file, fd), fd);
        ::close(file);
        ::close(full);
        writer.Print(LogError, "%s", "after\n");
    }
    std::string const written = withoutTimeLines(readFile(name));
    EXPECT_EQ(written.find("lost one"), std::string::npos) << written;
    std::smatch note;
    // The note must stand directly ahead of `after`, and its reason is the system's text for a
    // full device.
    ASSERT_TRUE(std::regex_search(written, note,
        std::regex(
            R"(\n([0-9]+) log lines were lost: the file did not take them \(No space left on device\)\r\nafter\n)")))
        << written;
    EXPECT_GE(std::stoi(note[1].str()), 1) << written;
    EXPECT_EQ(hx::test::occurrences(said, "the log file '" + name.string() + "' does not take its lines"), 1u) << said;
}

TEST(LogContainer, WithoutAFreeNameTheWriterRunsWithoutFile)
{
    TempDir dir;
    fs::path const name = dir.path() / "full";
    // Takes all names of attempts 0 to 99, from `full` to `full~99`. Each file holds its own
    // number, so the "0" read at the end shows that the first was not overwritten.
    for (int attempt = 0; attempt < 100; ++attempt)
        std::ofstream(LogContainer::candidateName(name.string(), attempt)) << attempt;
    LogContainer writer(hx::ToFile, LogVerbose, "");
    writer.SetFile(name.string(), "", "", "");
    EXPECT_EQ(writer.openedFileName(), "");
    writer.Print(LogError, "%s", "nowhere\n");
    // Without an open file the line is not left in the queue, where nothing would ever take it
    // out.
    EXPECT_FALSE(writer.hasScheduledLogEntries());
    EXPECT_EQ(readFile(name), "0");
}

TEST(LogContainer, ThresholdDecidesWhatIsCountedAndWritten)
{
    TempDir dir;
    {
        // This threshold is below `LogInfo`, so the first info is neither counted nor written;
        // raising the level affects later prints only.
        LogContainer writer(hx::ToFile, LogProfile, "");
        writer.SetFile((dir.path() / "t.log").string(), "", "", "");
        uint32_t const infos = count(LogInfo);
        uint32_t const high = count(32);
        writer.Print(LogInfo, "%s", "hidden info\n");
        EXPECT_EQ(count(LogInfo), infos);
        writer.SetLevel(LogVerbose);
        writer.Print(LogInfo, "%s", "shown info\n");
        EXPECT_EQ(count(LogInfo), infos + 1);
        writer.SetLevel(40);
        writer.Print(40, "%s", "level forty\n");
        writer.Print(-3, "%s", "negative level\n");
        // Levels 40 and -3 have no counter of their own. Both are added to the one for level 32,
        // which therefore grows by two.
        EXPECT_EQ(count(32), high + 2);
    }
    std::string const text = withoutTimeLines(readFile(dir.path() / "t.log"));
    EXPECT_EQ(text.find("hidden info"), std::string::npos);
    EXPECT_NE(text.find("shown info\nlevel forty\nnegative level\n"), std::string::npos);
}

TEST(LogContainer, TimeLineComesBeforeTheFirstLineOfEachSecond)
{
    TempDir dir;
    {
        LogContainer writer(hx::ToFile, LogVerbose, "");
        writer.SetFile((dir.path() / "t.log").string(), "", "", "");
        startOfNextSecond();
        writer.Print(LogWarning, "%s", "one\n");
        writer.Print(LogWarning, "%s", "two\n");
        startOfNextSecond();
        writer.Print(LogWarning, "%s", "three\n");
    }
    std::string const text = readFile(dir.path() / "t.log");
    std::regex const shape(
        R"(([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}), (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d:\d{3}Z) , \d+ \r\n)");
    auto const one = text.find("one\n");
    ASSERT_NE(one, std::string::npos);
    // `one - 1` is the line break that ends the time line, so the search starts before it to find
    // the previous break. One past that is where the time line begins; with no earlier break,
    // `npos + 1` wraps to 0, the start of the text.
    std::string const firstSecond = text.substr(text.rfind('\n', one - 2) + 1);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(firstSecond, match, shape)) << text;
    EXPECT_EQ(match.position(0), 0) << text;
    // Eight characters are exactly the two lines, so a second time line between them would fail
    // here.
    EXPECT_EQ(firstSecond.substr(size_t(match.length(0)), 8), "one\ntwo\n") << text;
    std::string const afterTwo = text.substr(text.find("two\n") + 4);
    ASSERT_TRUE(std::regex_search(afterTwo, match, shape)) << text;
    EXPECT_EQ(match.position(0), 0) << text;
    EXPECT_EQ(afterTwo.substr(size_t(match.length(0))), "three\n") << text;
    // The two clocks of a time line name the same instant.
    tm broken {};
    ASSERT_TRUE(strptime(match[1].str().c_str(), "%a %b %d %H:%M:%S %Y", &broken));
    // Lets `mktime` find out whether summer time applies. The 0 left by the initialisation would
    // claim it does not, and could shift the result by an hour.
    broken.tm_isdst = -1;
    time_t const local = mktime(&broken);
    char iso[32];
    tm utc {};
    gmtime_r(&local, &utc);
    strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S", &utc);
    // The first 19 characters run up to the seconds; the milliseconds and the `Z` have no
    // counterpart in the local clock's text.
    EXPECT_EQ(match[2].str().substr(0, 19), iso);
}

TEST(LogContainer, OverlongTextsAndFormatsAreBounded)
{
    TempDir dir;
    std::string const longText(70000, 'x');
    // The format has 32768 + 4464 + 32766 + 1 = 69999 characters. The three letters show which
    // part of it survives.
    std::string format = std::string(32768, 'a') + std::string(4464, 'm') + std::string(32766, 'z') + "\n";
    {
        LogContainer writer(hx::ToFile, LogVerbose, "");
        writer.SetFile((dir.path() / "t.log").string(), "", "", "");
        writer.Print(LogError, "%s", (longText + "\n").c_str());
        writer.Print(LogError, "%s", "next\n");
        std::string const literalFormat = format;
        // `ReallyPrint` is called directly here, with the writer locked around it. The guard is
        // declared after the writer, so the lock is released before the writer is destroyed.
        hx::threading::ScopedLock guard(writer);
        // The format contains no conversions, so no argument is ever fetched from this list.
        va_list none {};
        writer.ReallyPrint(LogError, literalFormat.c_str(), none);
    }
    std::string const text = withoutTimeLines(readFile(dir.path() / "t.log"));
    // Skips the first line, the command line that heads the file.
    std::string const head = text.substr(text.find('\n') + 1);
    // The cut takes the line break as well, so `next` follows the last `x` directly. The 5 is the
    // length of `next` with its break.
    EXPECT_EQ(head.substr(0, LogContainer::cMaxLine + 5), std::string(LogContainer::cMaxLine, 'x') + "next\n");
    std::string const formatted = head.substr(LogContainer::cMaxLine + 5);
    // 65533 characters remain: the whole run of `m` is gone from the middle, and the last `z` and
    // the line break from the end.
    EXPECT_EQ(formatted, std::string(32768, 'a') + std::string(32765, 'z'));
}

// A line cut at its longest length ends before a character that does not fit whole, wherever in
// the character the cut falls: half of one is no UTF-8.
TEST(LogContainer, ACutLineKeepsNoHalfCharacter)
{
    TempDir dir;
    // One character of four bytes.
    std::string const smile = "\xF0\x9F\x98\x80";
    {
        LogContainer writer(hx::ToFile, LogVerbose, "");
        writer.SetFile((dir.path() / "t.log").string(), "", "", "");
        // With 1, 2 or 3 bytes left below the limit, only part of the character would fit. Each
        // line must then end at its last `x`, shorter than the limit by that many bytes.
        for (size_t before : { 1u, 2u, 3u })
            writer.Print(LogError, "%s", (std::string(LogContainer::cMaxLine - before, 'x') + smile + "\n").c_str());
    }
    std::string const text = withoutTimeLines(readFile(dir.path() / "t.log"));
    std::string const lines = text.substr(text.find('\n') + 1);
    EXPECT_EQ(lines,
        std::string(LogContainer::cMaxLine - 1, 'x') + std::string(LogContainer::cMaxLine - 2, 'x')
            + std::string(LogContainer::cMaxLine - 3, 'x'));
}

TEST(LogContainer, ConsoleLinesAppearAtOnceAndAreNotQueued)
{
    TempDir dir;
    fs::path const captured = dir.path() / "stdout";
    // Output still in the buffer belongs to the real standard output; unflushed, it would end up
    // in the captured file.
    std::fflush(stdout);
    int const saved = dup(STDOUT_FILENO);
    int const file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
    {
        LogContainer writer(hx::ToConsole, LogVerbose, "");
        writer.Print(LogError, "%s", "to the console\n");
        EXPECT_FALSE(writer.hasScheduledLogEntries());
        // Read while the writer still lives, so the line cannot owe its appearance to the writer's
        // end.
        EXPECT_NE(readFile(captured).find("to the console\n"), std::string::npos);
    }
    // Has to come before standard output is restored, so that what is still buffered goes to the
    // captured file and not to the terminal.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(file);
}

// A plain function is connected as the hook and has no state of its own, so what it receives is
// gathered here; the test clears it first.
std::vector<std::pair<LOGGING_LEVEL, std::string>> gHooked;
void hook(LOGGING_LEVEL level, std::string const& text)
{
    gHooked.emplace_back(level, text);
}

TEST(LogContainer, HooksReceiveEveryLineWithItsLevel)
{
    gHooked.clear();
    hx::FullLog::GetLogEvent().connect(&hook);
    {
        LogContainer writer(hx::AllowHooks, LogVerbose, "");
        // Both prints then share one second, which makes exactly three calls: one time line and
        // two lines.
        startOfNextSecond();
        writer.Print(LogWarning, "%s", "hooked\n");
        writer.Print(LogVerbose, "%d\n", 42);
    }
    // The event outlives the writer, so a hook left connected would also gather the lines of later
    // tests.
    hx::FullLog::GetLogEvent().disconnect(&hook);
    ASSERT_EQ(gHooked.size(), 3u);
    EXPECT_EQ(gHooked[0].first, LogWarning); // the time line carries the level of its line
    EXPECT_EQ(gHooked[1], std::make_pair(LogWarning, std::string("hooked\n")));
    EXPECT_EQ(gHooked[2], std::make_pair(LogVerbose, std::string("42\n")));
}

// The writer's thread sleeps while nothing is queued, so an idle program's log costs no
// wake-ups; the first line wakes it, and a burst of lines is written in a few batches.
TEST(LogContainer, TheWriterSleepsUntilALineComes)
{
    TempDir dir;
    fs::path const file = dir.path() / "t.log";
    LogContainer writer(hx::ToFile, LogVerbose, "");
    writer.SetFile(file.string(), "", "", "");
    std::atomic<long> tid { 0 };
    // The posted task runs on the writer's thread, so this is the kernel's id of that thread, the
    // one its folder under `/proc/self/task` is named after.
    writer.post(hx::test::task([&tid] { tid = long(::syscall(SYS_gettid)); }));
    ASSERT_TRUE(hx::test::eventually([&] { return tid.load() != 0; }));
    // A thread that wakes and sleeps again is switched in and out, so the growth of this number
    // stands for its wake-ups.
    auto const switches = [&tid] {
        return hx::test::contextSwitchesIn(
            hx::test::procFile("/proc/self/task/" + std::to_string(tid.load()) + "/status"));
    };
    // Past the pause that follows the writer's last batch.
    hx::test::sleepMs(300);
    uint64_t const idleFrom = switches();
    // A span to count in, not a wait for anything.
    hx::test::sleepMs(1000);
    uint64_t const idle = switches() - idleFrom;
    // One switch is tolerated; a writer that polled its queue several times a second would exceed
    // that.
    EXPECT_LE(idle, 1u) << "the idle writer woke " << idle << " times in a second";

    writer.Print(LogError, "%s", "after the quiet\n");
    EXPECT_TRUE(hx::test::eventually([&] { return readFile(file).find("after the quiet\n") != std::string::npos; }))
        << "the first line after a quiet time is written";
    uint64_t const burstFrom = switches();
    for (int i = 0; i < 500; ++i)
        writer.Print(LogError, "line %d of a burst\n", i);
    EXPECT_TRUE(
        hx::test::eventually([&] { return readFile(file).find("line 499 of a burst\n") != std::string::npos; }));
    uint64_t const burst = switches() - burstFrom;
    // A wake-up for each line would come to about 500; at most 40 means that a batch holds a dozen
    // lines or more on average.
    EXPECT_LE(burst, 40u) << "500 lines cost the writer " << burst << " wake-ups";
}

// Tasks that wait on the writer's thread when it is told to end still run, and it ends.
TEST(LogContainer, TasksPostedBeforeTheEndRunAndTheWriterEnds)
{
    std::atomic<int> ran { 0 };
    hx::test::Latch release;
    auto writer = std::make_unique<LogContainer>(hx::ToFile, LogVerbose, "");
    // Holds the writer's thread, so the three tasks posted next are certain to be waiting when the
    // end is asked for.
    writer->post(hx::test::task([&release] { release.wait(); }));
    for (int i = 0; i < 3; ++i)
        writer->post(hx::test::task([&ran] { ++ran; }));
    // The writer lives until its thread has ended, and that waits for the opener.
    LogContainer const* const ending = writer.get();
    std::thread opener([&release, ending] {
        // Opened once the end is asked for, while the later tasks still wait.
        hx::test::eventually([ending] { return ending->receivedFinish(); }, 10000);
        release.open();
    });
    // Destroying the writer blocks until its thread is done, so a writer that never ends shows as
    // a failed time limit instead of a hanging test.
    hx::test::returnsWithin(10000, "the writer's end", [&writer] { writer.reset(); });
    opener.join();
    EXPECT_EQ(ran.load(), 3);
}

} // namespace
