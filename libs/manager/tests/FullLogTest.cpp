#include "FullLog.h"

#include "LogCleaner.h"
#include "LogContainer.h"
#include "LogEvent.h"
#include "QtMessageLog.h"
#include "hx_test/TestSupport.h"
#include "threading/ProcessTools.h"
#include "time/Statistic.h"
#include "time/Time.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <thread>

using hx::FullLog;

namespace {

// Lines of a log text without its time lines.
std::string withoutStampLines(std::string const& text)
{
    std::string result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.back() != '\r')
            result += line + "\n";
    }
    return result;
}

// A writer that statements reach without the process set-up; hooks on, nothing on file.
class DirectLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        mWriter = new hx::LogContainer(hx::AllowHooks, LogVerbose, "");
        FullLog::installWriter(mWriter);
        FullLog::gInitialized.store(true);
        FullLog::GetLogEvent().connect(&DirectLog::hook);
        gLines.clear();
    }
    void TearDown() override
    {
        FullLog::LogExit();
        FullLog::GetLogEvent().disconnect(&DirectLog::hook);
    }
    // Everything written so far, once the writer thread has passed it on.
    static std::string written()
    {
        FullLog::LogExit();
        std::string all;
        for (auto const& line : gLines)
            all += line;
        return withoutStampLines(all);
    }
    static void hook(LOGGING_LEVEL, std::string const& text)
    {
        gLines.push_back(text);
        // Made on the writer thread: dropped.
        HX_LOG(LogError) << "from inside a hook" << std::endl;
    }

    hx::LogContainer* mWriter = nullptr;
    static inline std::vector<std::string> gLines;
};

TEST_F(DirectLog, StatementsMadeWhileHandingOverAreDroppedOnThatThreadOnly)
{
    FullLog(LogError).stream() << "plain statement" << std::endl;
    std::thread other([] { FullLog(LogWarning).stream() << "other thread" << std::endl; });
    other.join();
    std::string const text = written();
    EXPECT_NE(text.find("plain statement\n"), std::string::npos) << text;
    EXPECT_NE(text.find("other thread\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("from inside a hook"), std::string::npos) << text;
}

TEST_F(DirectLog, SecureStatementsAreCleaned)
{
    hx::FullLogSecure(LogError).stream() << "call --setAccessPassword hunter22 --x" << std::endl;
    EXPECT_EQ(written(), "call --setAccessPassword " + std::string(hx::cReplacement) + "\n");
}

TEST_F(DirectLog, FormattedOutputIsALineOfItsOwn)
{
    {
        FullLog statement(LogError);
        statement("Write error on file '%s'\n", "/x");
        statement.stream() << "after" << std::endl;
    }
    EXPECT_EQ(written(), "Write error on file '/x'\nafter\n");
}

TEST_F(DirectLog, AfterLogExitStatementsGoNowhere)
{
    FullLog::LogExit();
    EXPECT_FALSE(FullLog::gInitialized.load());
    FullLog(LogError).stream() << "lost" << std::endl;
    EXPECT_EQ(written(), "");
}

TEST_F(DirectLog, QtCriticalAndFatalMessagesAreErrors)
{
    hx::logQtMessage(QtWarningMsg, "ignored warning");
    hx::logQtMessage(QtDebugMsg, "ignored debug");
    hx::logQtMessage(QtCriticalMsg, "critical one");
    hx::logQtMessage(QtFatalMsg, "fatal one");
    hx::logQtMessage(QtCriticalMsg, nullptr);
    EXPECT_EQ(written(), "Qt: critical one\nQt: fatal one\nQt: \n");
}

TEST_F(DirectLog, OverrunningCallsAreReportedWithTheirWholeDuration)
{
    {
        hx::time::MonitorCallDuration quick("quick", 50000);
    }
    {
        hx::time::MonitorCallDuration slow("slow call", 50000);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    std::string const text = written();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m,
        std::regex(
            R"(libs/manager/src/time/Statistic\(118\): P-T: \$[0-9a-f]+-\$0x[0-9a-f]+ : )"
            R"(call too 'slow call' lasts for more than (\d+)ms, \(cpu usage 0%, \(kernel: 0%, user: 0%\)\)\n)")))
        << text;
    EXPECT_GE(std::stoi(m[1]), 120);
}

TEST(FullLog, ErrnoSurvivesAStatement)
{
    errno = EACCES;
    HX_LOG(LogError) << "something failed" << std::endl;
    EXPECT_EQ(errno, EACCES);
    errno = ENOENT;
    hx::FullLogSecure(LogError).stream() << "x" << std::endl;
    EXPECT_EQ(errno, ENOENT);
}

TEST(FullLog, IndentationIsPerThread)
{
    auto tabs = [] {
        std::ostringstream out;
        out << hx::tab << "|";
        return out.str();
    };
    FullLog::popTab(); // empty: nothing
    EXPECT_EQ(tabs(), "|");
    FullLog::incTab(1); // empty: pushes
    EXPECT_EQ(tabs(), "    |");
    FullLog::pushTab(1.5f);
    EXPECT_EQ(tabs(), "        |");
    std::thread other([&] { EXPECT_EQ(tabs(), "|"); });
    other.join();
    FullLog::incTab(-2);
    EXPECT_EQ(tabs(), "|"); // negative: none
    FullLog::popTab();
    EXPECT_EQ(tabs(), "    |");
    EXPECT_EQ(hx::addCurrentTabs("a\nb"), "    a\n    b");
    FullLog::popTab();
    EXPECT_EQ(tabs(), "|");
}

TEST(FullLog, PrefixFollowsEveryRunOfLineBreaks)
{
    struct Case {
        char const* text;
        char const* result;
    };
    Case const cases[] = {
        { "", "" },
        { "a", "> a" },
        { "a\nb", "> a\n> b" },
        { "a\n\n\ab\n", "> a\n\n\a> b\n" },
        { "\n", "> \n" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(hx::addPrefix(c.text, "> "), c.result) << c.text;
}

TEST(FullLog, ManipulatorTexts)
{
    std::ostringstream out;
    errno = 13;
    out << "x" << hx::lastError;
    EXPECT_EQ(out.str(), "x\n    os error: 13, no description available.");
    EXPECT_EQ(FullLog::currentTab(), 0.0f);

    std::ostringstream version;
    version << hx::moduleVersion;
    EXPECT_EQ(version.str(), "0.0.0.4623 (macOsX)");

    std::ostringstream start;
    start << hx::sessionStartTime;
    time_t const when = static_cast<time_t>(hx::time::getProcessStartTime());
    tm local {};
    localtime_r(&when, &local);
    char expected[80];
    strftime(expected, sizeof expected, "%c", &local);
    EXPECT_EQ(start.str(), expected);

    std::ostringstream summary;
    summary << hx::summarizeLogging;
    EXPECT_EQ(summary.str(), "FullLog object is not initialzed!\n");

    std::ostringstream processors;
    processors << hx::numberProzessors;
    EXPECT_EQ(processors.str().rfind("existing processors: ", 0), 0u);
}

TEST(FullLog, CurrentProcessesListsEveryProcessOnItsOwnIndentedLine)
{
    std::setex<hx::threading::ProcessInfo> ours;
    hx::threading::GetProcessList(ours, getpid());
    ASSERT_EQ(ours.size(), 1u);
    std::ostringstream entry;
    entry << *ours.begin();

    FullLog::pushTab(1);
    std::ostringstream listed;
    listed << hx::currentProcesses;
    FullLog::popTab();

    std::string const text = listed.str();
    EXPECT_NE(("\n" + text).find("\n    " + entry.str() + "\n"), std::string::npos) << text;
    std::istringstream lines(text);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_EQ(line.rfind("    ", 0), 0u) << line;
    EXPECT_GT(count, 1u);
}

TEST(FullLog, DefaultFileNameReplacesSeparatorsAndColons)
{
    EXPECT_EQ(FullLog::getLogFile("/tmp/x/my.log"), "my.log");
    EXPECT_EQ(FullLog::getLogFile("a:b\\c"), "a_b_c");
    std::ostringstream start;
    start << hx::sessionStartTime;
    std::string expected = "log " + start.str() + " " + std::to_string(getpid()) + ".txt";
    for (char& c : expected) {
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    }
    EXPECT_EQ(FullLog::getLogFile(""), expected);
}

} // namespace
