#include "SessionDocumentation.h"

#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogPaths.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "time/Time.h"
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace application::dm;
using application::test::DocumentationModel;
using application::test::DocumentedSession;
namespace fs = std::filesystem;

namespace {

constexpr int64_t cCreated = 1394183102;

// The session's log name: its creation in this machine's local time (2014-03-07-090502 in UTC).
std::string sessionLogName()
{
    time_t const created = cCreated;
    tm local {};
    localtime_r(&created, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return std::string(text) + "_12345678";
}

bool wellFormed(fs::path const& file)
{
    return hx::test::runTool({ "xmllint", "--noout", file.string() }).status == 0;
}

std::string xpath(fs::path const& file, std::string const& expression)
{
    std::string out = hx::test::runTool({ "xmllint", "--xpath", expression, file.string() }).out;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// One documented session as the session sets it up: its chats, the poster of its log events, its
// folder and its session log writer; then its start event for the owner.
struct DocumentedRun {
    DocumentedRun(DocumentationModel& model, fs::path const& root, std::string const& id, std::string const& owner,
        bool supporter = true)
        : model(model)
    {
        model.run([&] {
            session = new DocumentedSession(DateTime(cCreated, 0), id, 754);
            inquiryChat = model.repository().createLocal_w_Name<Chat>("Chat~inquiry" + id);
            sessionChat = model.repository().createLocal_w_Name<Chat>("Chat~session" + id);
            poster = model.repository().createLocalSingleton<LogEventToChatService>(
                std::make_pair(inquiryChat, sessionChat));
            paths = std::make_shared<LogPaths>(root.string(), SmartPtr<Session>(session));
            paths->createLogDirectory();
            writer = model.repository().createLocalSingleton<ChatToFileService>(paths,
                std::make_pair(inquiryChat, sessionChat), SmartPtr<Session>(session),
                SmartPtr<OwnerOfInquiryDescription>(new OwnerOfInquiryDescription(owner, supporter)));
            poster->log({ LOG_SESSION_START, { owner, supporter ? "ROLE_SUPPORTER" : "ROLE_CLIENT" } });
        });
        model.settle();
    }
    ~DocumentedRun()
    {
        model.run([this] {
            writer->onShutdownBegin();
            poster->onShutdownBegin();
            writer.reset();
            poster.reset();
            inquiryChat.reset();
            sessionChat.reset();
            session.reset();
        });
    }
    void log(LogEvent const& event)
    {
        model.run([&] { poster->log(event); });
        model.settle();
    }
    fs::path logFile() const { return paths->logFile().GetCanonicalPath(); }
    fs::path indexFile() const { return paths->indexFile().GetCanonicalPath(); }
    std::string logText() const { return hx::test::readFile(logFile()); }

    DocumentationModel& model;
    SmartPtr<DocumentedSession> session;
    SmartPtr<Chat> inquiryChat;
    SmartPtr<Chat> sessionChat;
    SmartPtr<LogEventToChatService> poster;
    std::shared_ptr<LogPaths> paths;
    SmartPtr<ChatToFileService> writer;
};

struct SessionLogTest : testing::Test {
    hx::test::LogCapture capture;
    hx::test::TempDir root;
    DocumentationModel model;
};

} // namespace

TEST_F(SessionLogTest, TheStartWritesTheSessionItsOwnerAndAnIndexEntry)
{
    DocumentedRun run(model, root.path(), "12345678", "Anna Support");
    fs::path const log = run.logFile();
    ASSERT_TRUE(wellFormed(log)) << run.logText();
    std::string const text = run.logText();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << text;
    std::string const start = DateTime(cCreated, 0).toSessionLogFormat(false);
    EXPECT_EQ(xpath(log, "string(/SessionLog/@lang)"), "de-DE");
    EXPECT_EQ(xpath(log, "string(/SessionLog/Session/@HostName)"), "Anna Support");
    EXPECT_EQ(xpath(log, "string(/SessionLog/Session/@StartTime)"), start);
    EXPECT_EQ(xpath(log, "string(/SessionLog/Session/@SessionID)"), "12345678");
    EXPECT_EQ(xpath(log, "string(/SessionLog/Session/Participant/@Name)"), "Anna Support");
    EXPECT_EQ(xpath(log, "string(/SessionLog/Session/Participant/@Role)"), "ROLE_SUPPORTER");
    EXPECT_EQ(
        xpath(log, "string(/SessionLog/Session/UserActivity/@Activity)"), "Anna Support hat die Fernwartung begonnen.");
    EXPECT_EQ(xpath(log, "string(/SessionLog/Session/UserActivity/@Type)"), "SupportAndPresentationMode");

    fs::path const index = run.indexFile();
    ASSERT_TRUE(wellFormed(index));
    EXPECT_EQ(hx::test::readFile(index).rfind("<?xml", 0), 0u) << "a new index begins with the declaration";
    EXPECT_EQ(xpath(index, "count(//SessionRef)"), "1");
    EXPECT_EQ(xpath(index, "string(//SessionRef/@SessionLink)"), sessionLogName() + "\\" + sessionLogName() + ".xml");
    EXPECT_EQ(xpath(index, "string(//SessionRef/@StartTimeZoneOffset)"), std::to_string(hx::time::gettimezoneoffset()));
    EXPECT_EQ(xpath(index, "string(//SessionRef/@HostName)"), "Anna Support");
    EXPECT_EQ(xpath(index, "string(//SessionRef/@StartTime)"), start);
}

TEST_F(SessionLogTest, TwoScriptedSessionsUnderOneRoot)
{
    DocumentedRun first(model, root.path(), "12345678", "Anna Support");
    DocumentedRun second(model, root.path(), "87654321", "Carl Client", false);
    for (DocumentedRun* run : { &first, &second }) {
        run->log({ LOG_SESSION_PARTICIPANT_ADDED, { "Bob", "ROLE_CLIENT" } });
        run->log({ LOG_FILE_TRANSFER_UPLOAD_START, { "report.pdf", "Bob" } });
        run->log({ LOG_FILE_TRANSFER_FINISHED, { "report.pdf", "Bob" } });
        model.run([run] {
            run->sessionChat->postComment("Anna", "CustomSessionComment3", 3, "Ticket", "T-<42> & \"more\"");
            run->sessionChat->postChat("Bob", "UserIdentity~bob", "secret session text");
            run->inquiryChat->postChat("Bob", "UserIdentity~bob", "my printer is broken");
        });
        model.settle();
        run->log({ LOG_RECORDING_STOPPED, { "62", "123456" } });
    }
    fs::path const index = first.indexFile();
    ASSERT_TRUE(wellFormed(index)) << hx::test::readFile(index);
    EXPECT_EQ(xpath(index, "count(//SessionRef)"), "2");
    EXPECT_EQ(xpath(index, "string(//SessionRef[2]/@SessionID)"), "87654321");
    EXPECT_EQ(hx::test::readFile(index).find("<?xml"), std::string::npos)
        << "rewritten from its parse, which keeps no declaration";

    for (DocumentedRun* run : { &first, &second }) {
        fs::path const log = run->logFile();
        std::string const text = run->logText();
        ASSERT_TRUE(wellFormed(log)) << text;
        std::string const s = "/SessionLog/Session/";
        std::string const owner = run == &first ? "Anna Support" : "Carl Client";
        EXPECT_EQ(
            xpath(log, "string(" + s + "Participant[1]/@Role)"), run == &first ? "ROLE_SUPPORTER" : "ROLE_CLIENT");
        EXPECT_EQ(xpath(log, "string(" + s + "Participant[2]/@Name)"), "Bob");
        EXPECT_EQ(xpath(log, "string(" + s + "SentFile/@Sender)"), owner);
        EXPECT_EQ(xpath(log, "string(" + s + "SentFile/@Receiver)"), "Bob");
        EXPECT_EQ(xpath(log, "string(" + s + "SentFile/@Name)"), "report.pdf");
        EXPECT_EQ(xpath(log, "string(" + s + "SessionDescription/@Name)"), "CustomSessionComment3");
        EXPECT_EQ(xpath(log, "string(" + s + "SessionDescription/@Description)"), "T-<42> & \"more\"");
        EXPECT_EQ(xpath(log, "string(" + s + "SessionDescription/@Index)"), "3");
        EXPECT_EQ(xpath(log, "string(" + s + "UserActivity[@Type='SupportMessage']/@Activity)"), "Nachricht gesendet");
        EXPECT_EQ(xpath(log, "string(" + s + "UserActivity[@Type='SupportMessage']/@Name)"), "Bob");
        EXPECT_EQ(text.find("secret session text"), std::string::npos) << "a message's own text is never logged";
        EXPECT_EQ(xpath(log, "string(" + s + "UserActivity[@Type='InquiryNote']/@Activity)"), "my printer is broken");
        EXPECT_EQ(xpath(log, "string(" + s + "SessionRecording/@Link)"), run->paths->logName() + ".html");
        EXPECT_EQ(xpath(log, "string(" + s + "SessionRecording/@Movie)"), run->paths->logName() + ".swf");
        EXPECT_EQ(xpath(log, "string(" + s + "SessionRecording/@Duration)"), "62");
        EXPECT_EQ(xpath(log, "string(" + s + "SessionRecording/@Size)"), "123456");
        // The activities carry the owner's name, not the author "System".
        EXPECT_EQ(xpath(log, "count(" + s + "UserActivity[@Name='System'])"), "0");
        EXPECT_EQ(xpath(log, "count(" + s + "UserActivity[@Type='FileTransfer'])"), "2");
    }
}

TEST_F(SessionLogTest, TransfersPairStartsWithTheirEnds)
{
    DocumentedRun run(model, root.path(), "12345678", "Anna");
    std::string logged = capture.loggedBy([&] {
        run.log({ LOG_FILE_TRANSFER_UPLOAD_START, { "a.txt", "Bob" } });
        run.log({ LOG_FILE_TRANSFER_UPLOAD_START, { "a.txt", "Bob" } });
        run.log({ LOG_FILE_TRANSFER_DOWNLOAD_START, { "b.txt", "Bob" } });
        run.log({ LOG_FILE_TRANSFER_FINISHED, { "a.txt", "Bob" } });
        run.log({ LOG_FILE_TRANSFER_FINISHED, { "b.txt", "Carl" } });
        run.log({ LOG_FILE_TRANSFER_FINISHED, { "a.txt", "Dora" } });
        run.log({ LOG_FILE_TRANSFER_FINISHED, { "never.txt", "Bob" } });
    });
    fs::path const log = run.logFile();
    ASSERT_TRUE(wellFormed(log));
    EXPECT_EQ(xpath(log, "count(//SentFile)"), "2");
    EXPECT_EQ(xpath(log, "string(//SentFile[2]/@Receiver)"), "Dora");
    EXPECT_EQ(xpath(log, "count(//ReceivedFile)"), "1");
    EXPECT_EQ(xpath(log, "string(//ReceivedFile/@Sender)"), "Carl");
    EXPECT_EQ(xpath(log, "string(//ReceivedFile/@Receiver)"), "Anna");
    EXPECT_EQ(xpath(log, "count(//UserActivity[@Type='FileTransfer'])"), "7") << "the unknown end too";
    EXPECT_NE(logged.find("Unbekannter Transfer abgeschlossen!! never.txt"), std::string::npos) << logged;
}

TEST_F(SessionLogTest, IdsWithoutEntriesOnlyRewrite)
{
    DocumentedRun run(model, root.path(), "12345678", "Anna");
    std::string const before = run.logText();
    for (int id : { 3, 10, 14, 19, 20, 25, 30, 31, 32, 33, 34, 35, 36, 37, 38, 43, 44, 45, 46, 47, 48, -1 })
        run.log({ static_cast<LogID>(id), { "Bob", "x" } });
    EXPECT_EQ(run.logText(), before);
}

TEST_F(SessionLogTest, PeerPostingsWithTooFewTokensAreSkipped)
{
    DocumentedRun run(model, root.path(), "12345678", "Anna");
    std::string const before = run.logText();
    std::string const logged = capture.loggedBy([&] {
        run.log({ LOG_SESSION_PARTICIPANT_ADDED, { "Bob" } });
        run.log({ LOG_SESSION_SYSTEM_INFO_FINISH, { "Bob", "info.nfo" } });
        run.log({ LOG_RECORDING_STOPPED, {} });
        run.log({ LOG_FILE_TRANSFER_FINISHED, { "a.txt" } });
    });
    EXPECT_EQ(hx::test::occurrences(logged, "too few for its entry"), 4u) << logged;
    EXPECT_EQ(run.logText(), before);
    model.run([&] { run.sessionChat->postComment("Anna", "", 0, "", ""); });
    model.settle();
    // A comment's posting always carries its three tokens, even empty ones.
    EXPECT_EQ(xpath(run.logFile(), "count(//SessionDescription)"), "1");
    run.log({ LOG_SESSION_SYSTEM_INFO_FINISH, { "Anna", "x.nfo", "Bob" } });
    EXPECT_EQ(xpath(run.logFile(), "string(//SysInfo/@SysInfoLink)"), "x.nfo");
    EXPECT_EQ(xpath(run.logFile(), "string(//SysInfo/@UserName)"), "Bob");
}

TEST_F(SessionLogTest, ASecondStartOrCloseAddsNoSecondAttributes)
{
    DocumentedRun run(model, root.path(), "12345678", "Anna");
    run.log({ LOG_SESSION_START, { "Mallory", "ROLE_CLIENT" } });
    run.log({ LOG_SESSION_CLOSE, { "Anna" } });
    run.log({ LOG_SESSION_CLOSE, { "Anna" } });
    fs::path const log = run.logFile();
    ASSERT_TRUE(wellFormed(log)) << run.logText();
    EXPECT_EQ(xpath(log, "string(/SessionLog/Session/@HostName)"), "Anna");
    EXPECT_EQ(xpath(log, "string(/SessionLog/Session/@Duration)"), "754");
    EXPECT_EQ(xpath(run.indexFile(), "count(//SessionRef)"), "1");
}

TEST_F(SessionLogTest, TenPostingsBetweenTwoNotificationsGiveOneRewrite)
{
    DocumentedRun run(model, root.path(), "12345678", "Anna");
    fs::path const folder = run.logFile().parent_path();
    fs::path const events = root.path() / "events";
    hx::test::Peer watch({ "inotifywait", "-m", "-q", "-e", "moved_to,close_write", "--format", "%e %f", "-o",
        events.string(), folder.string() });
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(hx::test::eventually([&] {
        hx::test::writeFile(folder / "ready", "x");
        return hx::test::readFile(events).find("ready") != std::string::npos;
    })) << "inotifywait watches";

    model.run([&] {
        for (int i = 0; i < 10; ++i)
            run.sessionChat->postChat("Bob " + std::to_string(i), "UserIdentity~bob", "line " + std::to_string(i));
    });
    model.settle();
    hx::test::writeFile(folder / "done", "x");
    ASSERT_TRUE(hx::test::eventually([&] { return hx::test::readFile(events).find("done") != std::string::npos; }));
    std::string const seen = hx::test::readFile(events);
    EXPECT_EQ(hx::test::occurrences(seen, "MOVED_TO " + run.paths->logName() + ".xml"), 1u) << seen;

    fs::path const log = run.logFile();
    EXPECT_EQ(xpath(log, "count(//UserActivity[@Type='SupportMessage'])"), "10");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(xpath(log, "string(//UserActivity[@Type='SupportMessage'][" + std::to_string(i + 1) + "]/@Name)"),
            "Bob " + std::to_string(i));
}

TEST_F(SessionLogTest, AnUnreadableIndexIsKeptAsideAndANewOneBegun)
{
    fs::path const index = root.path() / "sessions10.xml";
    // The last two parse, but refer to characters XML cannot carry: written back, they would not read.
    for (std::string const& garbage : { std::string("<SessionLog><SessionRef></SessionLog"), std::string("<Other/>"),
             std::string("<SessionLog><SessionRef HostName=\"a&#0;b\"/></SessionLog>"),
             std::string("<SessionLog><SessionRef HostName=\"&#1;\"/></SessionLog>") }) {
        hx::test::writeFile(index, garbage);
        std::string logged;
        {
            logged = capture.loggedBy([&] { DocumentedRun run(model, root.path(), "12345678", "Anna"); });
        }
        ASSERT_TRUE(wellFormed(index)) << garbage;
        EXPECT_EQ(xpath(index, "count(//SessionRef)"), "1") << garbage;
        EXPECT_NE(logged.find("does not read as an index"), std::string::npos) << logged;
        std::vector<std::string> kept;
        for (auto const& entry : fs::directory_iterator(root.path()))
            if (entry.path().filename().string().rfind("sessions10.xml.unreadable.", 0) == 0)
                kept.push_back(hx::test::readFile(entry.path()));
        EXPECT_NE(std::find(kept.begin(), kept.end(), garbage), kept.end()) << garbage;
    }
}

// Peers send the names and notes: what XML cannot carry becomes U+FFFD, so the session log and the
// index stay readable to any XML reader; what it can carry is written as sent.
TEST_F(SessionLogTest, APeersTextsKeepBothFilesReadableWhateverTheyHold)
{
    std::string const r = "\xEF\xBF\xBD";
    struct Case {
        std::string sent;
        std::string written;
    };
    Case const cases[] = {
        { "caf\xC3\xA9 \xF0\x9F\x98\x80 <&>\"'", "caf\xC3\xA9 \xF0\x9F\x98\x80 <&>\"'" },
        { "tab\there\r\nline", "tab\there\r\nline" },
        { "Bob\x01\x1F", "Bob" + r + r },
        { std::string("a\0b", 3), "a" + r + "b" },
        { "\xFF\xFE", r + r },
        { "over\xC0\xAFlong", "over" + r + r + "long" },
        { "cut \xE2\x82", "cut " + r + r },
        { "surrogate \xED\xA0\x80", "surrogate " + r + r + r },
        { "not a character \xEF\xBF\xBE", "not a character " + r + r + r },
        { "past U+10FFFF \xF4\x90\x80\x80", "past U+10FFFF " + r + r + r + r },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.written);
        hx::test::TempDir logs;
        DocumentedRun run(model, logs.path(), "12345678", c.sent);
        model.run([&] { run.inquiryChat->postChat("Bob", "UserIdentity~bob", c.sent); });
        model.settle();
        ASSERT_TRUE(wellFormed(run.logFile())) << run.logText();
        ASSERT_TRUE(wellFormed(run.indexFile())) << hx::test::readFile(run.indexFile());
        std::string const text = run.logText();
        xml::Document log;
        ASSERT_EQ(log.parse(text.data(), text.size()), 0);
        xml::Node const session = log.locate("SessionLog/Session");
        EXPECT_EQ(session.attribute("HostName").defValue("?"), c.written);
        std::string note = "none";
        for (xml::Node entry = session.child("UserActivity"); !entry.empty(); entry = entry.next("UserActivity"))
            if (std::string(entry.attribute("Type").defValue("")) == "InquiryNote")
                note = entry.attribute("Activity").defValue("?");
        EXPECT_EQ(note, c.written);
        std::string const indexText = hx::test::readFile(run.indexFile());
        xml::Document index;
        ASSERT_EQ(index.parse(indexText.data(), indexText.size()), 0);
        EXPECT_EQ(index.locate("SessionLog/SessionRef").attribute("HostName").defValue("?"), c.written);
    }
}

// In a process of its own whose working folder is the test's, so a name that fell back to the
// working folder would show too.
TEST_F(SessionLogTest, ASessionIdThatIsNoIdWritesNothing)
{
    fs::path const rootFolder = root.path() / "logs";
    fs::create_directory(rootFolder);
    hx::test::ToolResult const run
        = hx::test::runTool(hx::test::disabledTestCommand("SessionLogTest", "DocumentsSessionsWithoutIds",
                                { "HX_SESSION_LOG_ROOT=" + rootFolder.string() }),
            { .errorsToOut = true, .folder = root.path() });
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
    std::vector<fs::path> made;
    for (auto const& entry : fs::recursive_directory_iterator(root.path()))
        made.push_back(entry.path());
    EXPECT_EQ(made, std::vector<fs::path> { rootFolder }) << "nothing in, beside or outside the log root";
}

TEST_F(SessionLogTest, DISABLED_DocumentsSessionsWithoutIds)
{
    char const* rootText = std::getenv("HX_SESSION_LOG_ROOT");
    ASSERT_NE(rootText, nullptr);
    for (char const* id : { "../x", "../../escape", "1234567/", "" }) {
        DocumentedRun run(model, rootText, id, "Anna");
        run.log({ LOG_SESSION_PARTICIPANT_ADDED, { "Bob", "ROLE_CLIENT" } });
        run.log({ LOG_RECORDING_STOPPED, { "1", "2" } });
        EXPECT_FALSE(run.paths->isValid()) << id;
    }
}

TEST_F(SessionLogTest, AFolderRemovedMeanwhileMakesWritesFailAndTheDocumentGrows)
{
    DocumentedRun run(model, root.path(), "12345678", "Anna");
    fs::path const folder = run.logFile().parent_path();
    fs::remove_all(folder);
    std::string const logged = capture.loggedBy([&] {
        run.log({ LOG_SESSION_PARTICIPANT_ADDED, { "Bob", "ROLE_CLIENT" } });
        run.log({ LOG_SESSION_PARTICIPANT_LEFT, { "Bob" } });
    });
    // Each event changes both chats, and each change is a try of its own.
    EXPECT_EQ(hx::test::occurrences(logged, "nicht zum schreiben des Sitzungsprotokolls öffnen!"), 4u) << logged;
    EXPECT_FALSE(fs::exists(folder));
    fs::create_directory(folder);
    run.log({ LOG_SESSION_PRESENT_START, { "Bob" } });
    EXPECT_EQ(xpath(run.logFile(), "count(//UserActivity)"), "4") << "the next write holds everything";
}

TEST_F(SessionLogTest, AWriterKilledDuringABurstLeavesWellFormedFiles)
{
    hx::test::Peer writer(hx::test::disabledTestCommand(
        "SessionLogTest", "WritesABurstUntilKilled", { "HX_SESSION_LOG_ROOT=" + root.path().string() }));
    ASSERT_TRUE(writer.started());
    fs::path const log = root.path() / sessionLogName() / (sessionLogName() + ".xml");
    ASSERT_TRUE(hx::test::eventually(
        [&] { return hx::test::occurrences(hx::test::readFile(log), "SupportMessage") >= 200; }, 120000))
        << "the writer's burst";
    kill(writer.pid(), SIGKILL);
    ASSERT_TRUE(writer.exited(30000));
    EXPECT_TRUE(wellFormed(log)) << hx::test::readFile(log).size();
    EXPECT_TRUE(wellFormed(root.path() / "sessions10.xml"));
}

// The writer of the test above, in a process of its own: a session whose chat gets postings in
// bursts until the process is killed (or, unkilled, for at most a minute).
TEST_F(SessionLogTest, DISABLED_WritesABurstUntilKilled)
{
    char const* rootText = std::getenv("HX_SESSION_LOG_ROOT");
    ASSERT_NE(rootText, nullptr);
    DocumentedRun run(model, rootText, "12345678", "Anna");
    auto const end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int burst = 0; std::chrono::steady_clock::now() < end; ++burst) {
        model.run([&] {
            for (int i = 0; i < 20; ++i)
                run.sessionChat->postChat("Bob", "UserIdentity~bob", "burst " + std::to_string(burst));
        });
        model.settle();
    }
}
