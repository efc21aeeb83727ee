// The event context, the callback guard, the log, the error value and the byte buffer.
#include "tunnel/Context.h"
#include "tunnel/ByteArray.h"
#include "tunnel/ErrorMessage.h"
#include "tunnel/HttpContext.h"
#include "tunnel/Log.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace tx {
namespace {

struct Guarded : CallableBase {
    explicit Guarded(Context& context)
        : CallableBase(context)
    {
    }
    int calls = 0;
};

TEST(CheckCall, CompletionForDestroyedObjectIsDroppedEvenAtTheSameAddress)
{
    Context context;
    // One storage, two objects in turn: a guard must tell them apart by id, not by address.
    alignas(Guarded) unsigned char storage[sizeof(Guarded)];
    Guarded* first = new (storage) Guarded(context);
    auto late = checkCall(*first, [first] { ++first->calls; });
    first->~Guarded();
    Guarded* second = new (storage) Guarded(context);
    ASSERT_EQ(first, second);
    late();
    EXPECT_EQ(second->calls, 0);

    auto live = checkCall(*second, [second] { ++second->calls; });
    live();
    EXPECT_EQ(second->calls, 1);
    second->~Guarded();
}

TEST(Context, RunWithLimitTellsWhoStoppedTheLoop)
{
    Context context;
    auto keepBusy = context.postTimed([] {}, 60000);
    EXPECT_TRUE(context.run(50));

    context.post([&] { context.stop(); });
    EXPECT_FALSE(context.run(60000));
    keepBusy->cancel();
}

TEST(Context, CancelledPostTimedNeverRuns)
{
    Context context;
    bool ran = false;
    bool other = false;
    auto timer = context.postTimed([&] { ran = true; }, 20);
    context.postTimed([&] { other = true; }, 40);
    timer->cancel();
    context.run(200);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(other);
}

TEST(Context, UpdatePollStopsByItselfOnceNoHttpContextIsRegistered)
{
    Context context;
    HttpContext http(context);
    context.registerHttpContext(&http);
    context.postTimed([&] { context.unregisterHttpContext(&http); }, 30);
    // With the set empty the update timer goes idle, so the loop runs out of work and returns.
    hx::test::returnsWithin(5000, "the loop after the last HTTP context left", [&] { context.run(); });
}

TEST(Log, LinesLevelsAndPieces)
{
    hx::test::TempDir dir;
    std::string path = (dir.path() / "log").string();
    ASSERT_TRUE(setLogfile(path));
    setMinLogLevel(Info);
    log("src/a/Thing.cpp", 12, Debug, "hidden");
    log("Plain.cpp", 3, Notice, "one", "", 7, "", std::string("four"));
    log("x\\y\\Win.cpp", 4, 5, "five");
    log("f.cpp", 5, -1, "negative below minimum");
    setMinLogLevel(-3);
    log("f.cpp", 6, -1, "negative", ErrorMessage(error::EndOfFile, "End of file"));
    log("f.cpp", 7, Warn, error::TunnelClosed, uint64_t(18446744073709551615ull));
    setLogfile("");
    setMinLogLevel(0);

    EXPECT_EQ(hx::test::readFile(path),
        "[Notice][Plain.cpp:3] one 7 four\n"
        "[Unknown][Win.cpp:4] five\n"
        "[Unknown][f.cpp:6] negative Err 12 End of file\n"
        "[  Warn][f.cpp:7] 13 18446744073709551615\n");
}

TEST(Log, UnopenableFileLeavesTheLogOnStandardError)
{
    EXPECT_FALSE(setLogfile("/nonexistent-dir/log"));
    // The same name again answers true without trying, as the log keeps its state.
    EXPECT_TRUE(setLogfile("/nonexistent-dir/log"));
    EXPECT_FALSE(setLogfile(""));
}

// The log file is the user's alone, as the session logs are, whatever the umask; one an older
// run left open to others is narrowed; a link is not followed.
TEST(Log, TheFileIsTheUsersAloneAndNeverALink)
{
    hx::test::TempDir dir;
    mode_t const before = ::umask(022);
    struct Case {
        char const* what;
        std::function<void(std::filesystem::path const&)> leave;
        bool opens;
    } const cases[] = {
        { "a new file", [](std::filesystem::path const&) {}, true },
        { "an older one open to others",
            [](std::filesystem::path const& path) {
                hx::test::writeFile(path, "old\n");
                std::filesystem::permissions(path, std::filesystem::perms(0644));
            },
            true },
        { "a link to another file",
            [&](std::filesystem::path const& path) {
                hx::test::writeFile(dir.path() / "target", "kept\n");
                std::filesystem::create_symlink(dir.path() / "target", path);
            },
            false },
    };
    int n = 0;
    for (Case const& c : cases) {
        std::filesystem::path const path = dir.path() / ("log" + std::to_string(n++));
        c.leave(path);
        EXPECT_EQ(setLogfile(path.string()), c.opens) << c.what;
        TX_LOG(Error, "a line");
        setLogfile("");
        if (c.opens) {
            EXPECT_EQ(hx::test::modeOf(path), 0600u) << c.what;
            EXPECT_NE(hx::test::readFile(path).find("a line"), std::string::npos) << c.what;
        }
    }
    EXPECT_EQ(hx::test::readFile(dir.path() / "target"), "kept\n");
    ::umask(before);
}

// A disk that takes no more loses the log's lines, said once on standard error, not in silence.
TEST(Log, ALineTheFileDoesNotTakeIsSaidOnce)
{
    std::string said;
    {
        hx::test::CapturedStandardError captured;
        ASSERT_TRUE(setLogfile("/dev/full"));
        for (int i = 0; i < 3; ++i)
            TX_LOG(Error, "line", i);
        setLogfile("");
        said = captured.said();
    }
    EXPECT_EQ(hx::test::occurrences(said, "the log file '/dev/full' could not be written"), 1u) << said;
    EXPECT_EQ(said.find("line 0"), std::string::npos) << "the lines themselves are lost: " << said;
}

// A disk that was full and takes lines again: the file says how many it lost, once, before the
// next line. A file size limit stands in for the full disk: only this process meets it.
TEST(Log, AFileThatTakesLinesAgainSaysHowManyWereLost)
{
    hx::test::TempDir dir;
    std::filesystem::path const path = dir.path() / "tunnel.log";
    ASSERT_TRUE(setLogfile(path.string()));
    // Longer than what standard error's capture takes under the same limit.
    TX_LOG(Error, "before", std::string(4000, 'x'));
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = std::filesystem::file_size(path);
    auto const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    std::string said;
    {
        hx::test::CapturedStandardError captured;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        for (int i = 0; i < 3; ++i)
            TX_LOG(Error, "lost", i);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        TX_LOG(Error, "after");
        TX_LOG(Error, "later");
        said = captured.said();
    }
    std::signal(SIGXFSZ, oldHandler);
    setLogfile("");
    EXPECT_EQ(hx::test::occurrences(said, "could not be written"), 1u) << said;
    std::string const log = hx::test::readFile(path);
    std::string const note
        = "3 log lines were lost: the file did not take them (" + std::string(std::strerror(EFBIG)) + ")\n";
    EXPECT_EQ(hx::test::occurrences(log, "log lines were lost"), 1u) << log;
    size_t const noted = log.find(note);
    ASSERT_NE(noted, std::string::npos) << log;
    EXPECT_LT(log.find("before"), noted);
    EXPECT_GT(log.find("after"), noted);
    EXPECT_GT(log.find("later"), log.find("after"));
    EXPECT_EQ(log.find("lost 0"), std::string::npos) << log;
}

std::string text(ErrorMessage const& e)
{
    std::ostringstream out;
    out << e;
    return out.str();
}

TEST(ErrorMessage, TextForms)
{
    struct Case {
        ErrorMessage error;
        std::string expected;
    };
    Case const cases[] = {
        { ErrorMessage(), "NoError" },
        { ErrorMessage(error::NoError, "fine"), "NoError fine" },
        { ErrorMessage(error::ReadError), "Err 11" },
        { ErrorMessage(error::ReadError, "", "hidden history"), "Err 11" },
        { ErrorMessage(error::ReadError, "reset", "Was: Err 2 x\n"), "Err 11 reset\nWas: Err 2 x\n" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(text(c.error), c.expected);
}

TEST(ErrorMessage, PrependKeepsTheChain)
{
    ErrorMessage first = ErrorMessage().prepend(error::HttpTransferError, "Timeout");
    EXPECT_EQ(first.history, "Was: Err 0 \n");
    ErrorMessage second = first.prepend(error::TunnelHttpError, "Http Could not connect to tunnel");
    EXPECT_EQ(second.code, error::TunnelHttpError);
    EXPECT_EQ(second.history, "Was: Err 2 Timeout\nWas: Err 0 \n");
}

std::string dump(ByteArray const& bytes)
{
    std::ostringstream out;
    out << bytes;
    return out.str();
}

TEST(ByteArray, DiagnosticForm)
{
    struct Case {
        std::string bytes;
        std::string expected;
    };
    Case const cases[] = {
        { "", "ByteArray [size: 0] " },
        { "a\tb\r\nc", "ByteArray [size: 6] a<tab>b\nc" },
        { std::string(256, 'x'), "ByteArray [size: 256] " + std::string(256, 'x') },
        { std::string(257, 'x'), "ByteArray [size: 257] " + std::string(256, 'x') + "..." },
        { "ab" + std::string(1, '\0') + std::string(300, 'y'), "ByteArray [size: 303] ab[BNR...]" },
        { "\xc3\xa4", "ByteArray [size: 2] [BNR...]" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(dump(ByteArray(c.bytes)), c.expected) << c.bytes.size();
}

TEST(ByteArray, PrintableTruncateAndText)
{
    EXPECT_TRUE(ByteArray("").printable());
    EXPECT_TRUE(ByteArray(std::string("abc\0", 4)).printable());
    EXPECT_FALSE(ByteArray(std::string("abc\0d", 5)).printable());
    EXPECT_TRUE(ByteArray("tab\there\r\n\xff").printable());
    EXPECT_FALSE(ByteArray("bell\a").printable());

    ByteArray bytes("hello world");
    bytes.l_truncate(6);
    EXPECT_EQ(toString(bytes), "world");
    bytes.l_truncate(bytes.size());
    EXPECT_TRUE(bytes.empty());

    EXPECT_EQ(toString(ByteArray("OK 7\r\nrest")), "OK 7");
    EXPECT_EQ(toString(ByteArray("OK\x80")), "OK");
}

} // namespace
} // namespace tx
