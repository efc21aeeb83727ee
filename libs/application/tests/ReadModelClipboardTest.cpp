// The abstract's report on the X11 clipboard, read back by xclip while the writing process still
// owns the selection: a process of its own on a virtual display through the xcb platform.
#include "domainmodel/readmodel/InquiryAbstractToClipboardService.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"

#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using application::dm::DateTime;
using application::dm::InquiryAbstractValue;
using application::dm::Posting;

// Files the posting under its own time and author. The record sorts by time, so the seconds passed
// in decide the order of the lines in the report.
void clipboardPost(
    application::dm::ChatRecord& record, std::string const& author, int64_t seconds, std::string const& text)
{
    DateTime const time(seconds, 0);
    record[{ time, author }]
        = SmartPtr<Posting>(new Posting(author, application::dm::CHAT, time, {}, "User~" + author, text));
}

// The report as a person pastes it: line feeds only, authors padded with blanks to 40 bytes.
std::string const cClipboardFixture = "Supporter:\n"
                                      "Rita Jäger\n"
                                      "\n"
                                      "Nachrichten:\n"
                                      "Anna                                    Hallo, der Drucker streikt.\n"
                                      "Rita Jäger                             Ich sehe nach.\n"
                                      "\n"
                                      "\n"
                                      "Verlauf:\n"
                                      "System                                  Sitzung beendet\n"
                                      "\n"
                                      "\n";

// The prefix keeps this test out of a normal run. The test below starts it by name in a process of
// its own, with the display and platform it needs.
TEST(ReadModelClipboard, DISABLED_TheAbstractReportIsPastedAsWritten)
{
    int argc = 1;
    // A writable array, as argv takes no constant strings. QGuiApplication keeps referring to argc
    // and argv, so both must live as long as it does.
    char name[] = "clipboard";
    char* argv[] = { name, nullptr };
    QGuiApplication application(argc, argv);
    // On another platform plugin the clipboard would not be the X11 selection that xclip reads.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    SmartPtr<InquiryAbstractValue> const abstract(new InquiryAbstractValue());
    abstract->supporterName = "Rita Jäger";
    // "Anna" is followed by 36 blanks in the report, "Rita Jäger" by 29: the ä takes two bytes, so
    // the name has 11 bytes for its 10 letters.
    clipboardPost(abstract->chatRecord, "Anna", 10, "Hallo, der Drucker streikt.");
    clipboardPost(abstract->chatRecord, "Rita Jäger", 20, "Ich sehe nach.");
    clipboardPost(abstract->historyRecord, "System", 30, "Sitzung beendet");
    application::dm::InquiryAbstractToClipboardService::copyReportToClipboard(abstract);

    // xclip asks the owner, this process, which answers while it takes its events.
    QProcess xclip;
    xclip.start("xclip", { "-o", "-selection", "clipboard" });
    ASSERT_TRUE(xclip.waitForStarted(10000));
    // Waiting for xclip without handling events would block both sides, since its request is
    // answered from this event loop. Each round takes up to 50 ms for events and 25 ms for xclip,
    // so 400 rounds end after about 30 seconds, well within the outer test's 120.
    for (int round = 0; round < 400 && xclip.state() != QProcess::NotRunning; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        xclip.waitForFinished(25);
    }
    ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    EXPECT_EQ(xclip.readAllStandardOutput().toStdString(), cClipboardFixture);
}

TEST(ReadModelClipboard, TheAbstractReportIsPastedAsWritten)
{
    // Must live until the child process has ended, as that draws on this display.
    hx::test::VirtualDisplay display("640x160x24");
    ASSERT_FALSE(display.name().empty()) << "no Xvfb";
    // Starts this test program again for the disabled test alone. The environment names the
    // virtual display and forces the xcb platform.
    auto const run
        = hx::test::runTool(hx::test::disabledTestCommand("ReadModelClipboard", "TheAbstractReportIsPastedAsWritten",
                                { "DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb" }),
            { .errorsToOut = true, .deadline = std::chrono::seconds(120) });
    ASSERT_EQ(run.status, 0) << run.out;
    // Exit status 0 alone is not enough: a run whose filter matches no test can also end with 0.
    // The output has to say that one test passed.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

} // namespace
