// The chat view and the history view bound to a support request's read model kept in memory: what
// they show, counting and read timers, sending, copying and the read-only forms.
#include "../ReadModelEntries.h"
#include "ChatFixture.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/UI/ChatCounter.h"
#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/MultiLineInput.h"
#include "presentation/UI/SingleChatView.h"
#include "presentation/UI/SingleHistoryView.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using application::dm::ChatImpl;
using application::dm::ChatRecord;
using application::dm::Inquiry;
using application::dm::InquiryAbstractValue;
using application::dm::InquiryRdModelProjectionActive;
using application::dm::Posting;
using application::dm::Supporter;
using application::test::chatPosting;
using application::test::chatTime;
using application::test::userAt;

namespace {

// The key is the pair of time and author, so postings of one author in the same record need
// different times to stay apart.
ChatRecord chatViewRecord(std::vector<SmartPtr<Posting>> const& postings)
{
    ChatRecord record;
    for (SmartPtr<Posting> const& posting : postings)
        record.emplace(std::make_pair(posting->time(), posting->author()), posting);
    return record;
}

// Searches the whole widget tree below the view. The tests index the result from the top of the
// chat down. The view owns the blocks, so the pointers last only as long as it keeps them.
std::vector<ChatRecordWidget*> chatViewBlocks(QWidget* view)
{
    std::vector<ChatRecordWidget*> found;
    for (ChatRecordWidget* block : view->findChildren<ChatRecordWidget*>())
        found.push_back(block);
    return found;
}

// A request in step with the server, its chat and history in memory, and its assigned supporter,
// who is the one writing at this computer.
class ChatViews : public application::test::ChatFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the objects made below and the facade used in the
        // tests rest on it.
        ChatFixture::SetUp();
        mChat = new ChatImpl();
        mChat->setIdentity("Chat~c1");
        mHistory = new ChatImpl();
        mHistory->setIdentity("Chat~h1");
        SmartPtr<Inquiry> inquiry(new Inquiry());
        inquiry->setIdentity("Inquiry~1");
        inquiry->setSyncState(3);
        // The owner entry names the same identity that mMe gets below, which makes mMe the
        // assigned supporter; a test checks that the input is then enabled.
        inquiry->combine({ { "cAssignedTo", application::test::keptOwnerEntry("h2/Supporter~3") } }, "1.0");
        mModel = new InquiryRdModelProjectionActive();
        mModel->set(inquiry);
        mModel->set(InquiryRdModelProjectionActive::Chats(mChat, mHistory));
        mMe = userAt<Supporter>("h2/Supporter~3");
        mModel->set(mMe);
        // Connected before any test binds the view, so reported also holds the counts sent by the
        // binding itself.
        QObject::connect(&mView, &SingleChatView::amountChanged, [this](int n) { reported.push_back(n); });
        // The view gets a size but is not shown. Tests that need running timers or keyboard focus
        // call show() themselves.
        mView.resize(320, 400);
    }
    void TearDown() override
    {
        // Unbinding may still report a count, and reported, declared after mView, is destroyed
        // before it. The views therefore let go here, while the list, the model and the chats all
        // exist; only then are the references dropped and the base torn down.
        mView.unbindData();
        mHistoryView.unbindData();
        mModel = nullptr;
        mChat = nullptr;
        mHistory = nullptr;
        ChatFixture::TearDown();
    }
    // What a peer writes reaches the chat, and the read model tells its followers.
    void peerWrites(
        SmartPtr<ChatImpl> const& chat, std::vector<SmartPtr<Posting>> const& postings, bool history = false)
    {
        // The record is stored before the event is raised, so a follower that reads the chat on
        // the event finds the new postings. Callers pass the full record each time, earlier
        // postings included.
        chat->setChatRecord(chatViewRecord(postings));
        settle();
        // Chat and history have separate events; the flag has to match the chat passed in.
        if (history)
            mModel->historyChangedEvent()(SmartPtr<application::dm::Chat>(chat.get()));
        else
            mModel->chatChangedEvent()(SmartPtr<application::dm::Chat>(chat.get()));
        settle();
    }
    // The time is 10:05 plus the given seconds, after the counter's start at 10:00, and the author
    // identity differs from that of mMe. Such a posting therefore counts as new and as somebody
    // else's.
    SmartPtr<Posting> bob(int second, std::string const& text)
    {
        return chatPosting(
            "Bob", chatTime(2014, 12, 24, 10, 5, second), text, application::dm::CHAT, "h3/LoggedOnUser~1");
    }
    // Delivers the enter event straight to the view, so the tests do not depend on where the real
    // pointer is.
    void enter()
    {
        QPointF const point(5, 5);
        QEnterEvent event(point, point, point);
        QApplication::sendEvent(&mView, &event);
    }

    // A shown view whose one posting of another is due in four seconds, unbound or destroyed then:
    // the posting is read at that moment, and nothing happens when its time would have come.
    void closeWhileDue(bool destroyed)
    {
        // Created on the heap because one of the two cases deletes it halfway through. The
        // function returns void, as the ASSERT macros require.
        auto* view = new SingleChatView();
        view->resize(320, 400);
        // Shown and active before the posting arrives, so that its timer starts at once instead of
        // waiting for the pointer.
        view->show();
        QApplication::setActiveWindow(view);
        view->bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
        settle();
        std::vector<int> heard;
        // Connected after binding has settled, so heard starts with the posting's 1 and not with
        // the zeros of the binding.
        QObject::connect(view, &SingleChatView::amountChanged, [&heard](int n) { heard.push_back(n); });
        QElapsedTimer clock;
        clock.start();
        peerWrites(mChat, { bob(1, "a") });
        // A shared reference keeps the counter readable after the view is gone.
        std::shared_ptr<ChatCounter> const counter = view->getChatCounter();
        ASSERT_EQ(counter->size(), 1);
        ASSERT_EQ(view->pendingReads(), 1);
        ChatRecordWidget* const block = chatViewBlocks(view)[0];
        ASSERT_TRUE(block->showsNewMarker());
        // Uses up one of the five seconds, with events processed so that the timer really runs.
        while (clock.elapsed() < 1000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (destroyed) {
            delete view;
            // Cleared so that the delete at the end of the function does nothing in this case.
            view = nullptr;
        } else {
            // Unlike deletion, unbinding leaves the blocks in place, so the marker can still be
            // looked at through the old pointer.
            view->unbindData();
            EXPECT_FALSE(block->showsNewMarker());
            EXPECT_EQ(view->pendingReads(), 0);
        }
        EXPECT_EQ(counter->size(), 0);
        // A destroyed view tells nobody; an unbound one reports the read posting.
        EXPECT_EQ(heard, (destroyed ? std::vector<int> { 1 } : std::vector<int> { 1, 0 }));
        std::vector<int> const atClose = heard;
        // The clock started before the posting arrived. Waiting 1500 ms beyond the reading time
        // passes the moment at which the timer would have fired, so a leftover timer would show as
        // a further count or a changed counter.
        while (clock.elapsed() < ChatTimer::cReadAfterMs + 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(heard, atClose);
        EXPECT_EQ(counter->size(), 0);
        delete view;
    }

    SmartPtr<ChatImpl> mChat;
    SmartPtr<ChatImpl> mHistory;
    SmartPtr<InquiryRdModelProjectionActive> mModel;
    SmartPtr<Supporter> mMe;
    SingleChatView mView;
    SingleHistoryView mHistoryView;
    // Each count that mView sent, in order. Only mView is connected to it; views made inside a
    // test use a list of their own.
    std::vector<int> reported;
};

} // namespace

TEST_F(ChatViews, TheChatViewIsBuiltWithItsTextsAndPieces)
{
    EXPECT_EQ(mView.objectName(), "SingleChatView");
    auto* copy = mView.findChild<QPushButton*>("pushButtonCopyContent");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->toolTip(), "Kopiert die Chat-Daten in die Zwischenablage");
    auto* emoticon = mView.findChild<QPushButton*>("pushButtonEmoticon");
    ASSERT_NE(emoticon, nullptr);
    EXPECT_EQ(emoticon->toolTip(), QString::fromUtf8("Emoticon einfügen"));
    ASSERT_NE(mView.findChild<MultiLineInput*>("chatInput"), nullptr);
    EXPECT_NE(mView.findChild<QFrame*>("lowerLine"), nullptr);
    EXPECT_EQ(mHistoryView.findChild<QPushButton*>("pushButtonCopyContent")->toolTip(),
        "Kopiert die Verlaufs-Daten in die Zwischenablage");
    // Without a name, findChild matches any child of the type, so null means that the history has
    // no input at all.
    EXPECT_EQ(mHistoryView.findChild<MultiLineInput*>(), nullptr);
}

TEST_F(ChatViews, PostingsOfOthersAreCountedUntilTheirTimersFire)
{
    // One minute before the counter's start at 10:00: this posting is shown but does not count as
    // new.
    SmartPtr<Posting> const before
        = chatPosting("Bob", chatTime(2014, 12, 24, 9, 59), "vorher", application::dm::CHAT, "h3/LoggedOnUser~1");
    peerWrites(mChat, { before });
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    settle();
    EXPECT_TRUE(mView.findChild<MultiLineInput*>("chatInput")->isEnabled());
    ASSERT_EQ(chatViewBlocks(&mView).size(), 1u);
    // Binding makes a counter, and the read model's first change notification a new one.
    EXPECT_EQ(reported, (std::vector<int> { 0, 0 }));

    // Later than the counter's start (10:00 on the server) and not read: counted.
    peerWrites(mChat, { before, bob(10, "eins") });
    // The same two postings again plus a third: the count goes up by one, to 2, so postings
    // already taken in are not counted twice.
    peerWrites(mChat, { before, bob(10, "eins"), bob(20, "zwei") });
    EXPECT_EQ(reported, (std::vector<int> { 0, 0, 1, 2 }));
    std::vector<ChatRecordWidget*> const blocks = chatViewBlocks(&mView);
    // The 9:59 posting has a block to itself, while the two from 10:05 share the second block as
    // two lines.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1]->messageView()->toPlainText(), "eins\nzwei");
    EXPECT_TRUE(blocks[1]->showsNewMarker());
    // The view is not shown: the timers wait for the pointer.
    EXPECT_EQ(mView.pendingReads(), 3);

    // The pointer entering with the input focused completes them at once.
    mView.show();
    // A widget gets keyboard focus only in the active window. The ASSERT on hasFocus below makes a
    // failed activation show up there and not as a wrong count later.
    QApplication::setActiveWindow(&mView);
    mView.findChild<MultiLineInput*>("chatInput")->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(mView.findChild<MultiLineInput*>("chatInput")->hasFocus());
    enter();
    settle();
    EXPECT_EQ(mView.pendingReads(), 0);
    EXPECT_EQ(reported.back(), 0);
    EXPECT_FALSE(blocks[1]->showsNewMarker());
    EXPECT_EQ(mView.getChatCounter()->size(), 0);
}

// The read model joined to another chat, as a new session's: the view shows that chat's record,
// none of the one it followed before.
TEST_F(ChatViews, AnotherChatOfTheReadModelIsShownFromItsStart)
{
    // One string per block, with lines joined by a line break, so a leftover block or line of the
    // old chat would show in the comparison.
    auto const shownTexts = [this] {
        std::vector<std::string> texts;
        for (ChatRecordWidget* block : chatViewBlocks(&mView))
            texts.push_back(block->messageView()->toPlainText().toStdString());
        return texts;
    };
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    settle();
    peerWrites(mChat, { bob(1, "a"), bob(2, "b") });
    ASSERT_EQ(shownTexts(), std::vector<std::string> { "a\nb" });
    SmartPtr<ChatImpl> next(new ChatImpl());
    next->setIdentity("Chat~c2");
    // The model now holds the new chat beside the same history, while the view stays bound. The
    // event raised by peerWrites is what follows next.
    mModel->set(InquiryRdModelProjectionActive::Chats(next, mHistory));
    peerWrites(next, { bob(30, "neu") });
    EXPECT_EQ(shownTexts(), std::vector<std::string> { "neu" });
    // A second write after the switch shows that the new chat is also followed further: the text
    // joins the existing block and is not shown twice.
    peerWrites(next, { bob(30, "neu"), bob(40, "weiter") });
    EXPECT_EQ(shownTexts(), std::vector<std::string> { "neu\nweiter" });
    // The chat made here is not among those that the fixture sets up, so the view lets go of it
    // before it is shut down.
    mView.unbindData();
    next->onShutdownBegin();
}

TEST_F(ChatViews, AKeyInTheInputMarksEverythingRead)
{
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    settle();
    peerWrites(mChat, { bob(1, "a"), bob(2, "b") });
    EXPECT_EQ(mView.getChatCounter()->size(), 2);
    // The event goes directly to the input, so the view needs neither to be shown nor focused. The
    // checks follow without settle(), which means the postings are read within the handling of the
    // key.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(mView.findChild<MultiLineInput*>("chatInput"), &key);
    EXPECT_EQ(mView.pendingReads(), 0);
    EXPECT_EQ(mView.getChatCounter()->size(), 0);
    EXPECT_EQ(reported.back(), 0);
}

TEST_F(ChatViews, ReturnSendsTheTextEscapedAndItComesBackAsOwn)
{
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    settle();
    MultiLineInput* input = mView.findChild<MultiLineInput*>("chatInput");
    QKeyEvent send(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // With an empty input, Return stores no posting.
    QApplication::sendEvent(input, &send);
    EXPECT_TRUE(mChat->getChatRecord().empty());

    // Holds each character that the stored form escapes: the angle bracket, the ampersand, both
    // kinds of quotes and the line break, which becomes &#xA;.
    input->setPlainText("a < b & c\n\"x\" 's");
    QApplication::sendEvent(input, &send);
    ChatRecord const stored = mChat->getChatRecord();
    ASSERT_EQ(stored.size(), 1u);
    SmartPtr<Posting> const posting = stored.begin()->second;
    EXPECT_EQ(posting->text(), "a &lt; b &amp; c&#xA;&quot;x&quot; &apos;s");
    EXPECT_EQ(posting->authorIdentity(), "h2/Supporter~3");
    EXPECT_EQ(input->toPlainText(), "");

    // Raised by hand, as peerWrites does, so that the view picks up the stored posting. It then
    // shows the text unescaped, and as the user's own it gets no marker, no timer and no count.
    mModel->chatChangedEvent()(SmartPtr<application::dm::Chat>(mChat.get()));
    settle();
    std::vector<ChatRecordWidget*> const blocks = chatViewBlocks(&mView);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->messageView()->toPlainText(), "a < b & c\n\"x\" 's");
    EXPECT_FALSE(blocks[0]->showsNewMarker());
    EXPECT_EQ(mView.pendingReads(), 0);
    EXPECT_EQ(mView.getChatCounter()->size(), 0);
}

TEST_F(ChatViews, TheChatShowsEmoticonPicturesTheHistoryTheirCodes)
{
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    mHistoryView.bindDate(*mFacade, mModel, mMe);
    settle();
    EXPECT_TRUE(chatViewBlocks(&mHistoryView).empty());
    // The same text goes to both chats, so the difference below comes from the views alone.
    peerWrites(mChat, { bob(1, "ok (Y)") });
    peerWrites(mHistory, { bob(1, "ok (Y)") }, true);
    ASSERT_EQ(chatViewBlocks(&mView).size(), 1u);
    ASSERT_EQ(chatViewBlocks(&mHistoryView).size(), 1u);
    EXPECT_TRUE(chatViewBlocks(&mView)[0]->messageView()->toHtml().contains(":/emoticon/emoticon_yes.png"));
    // The picture takes one character in the document: "ok " is three, plus one for the picture
    // makes four. The history keeps all six characters of "ok (Y)".
    EXPECT_EQ(chatViewBlocks(&mView)[0]->messageView()->toPlainText().size(), 4);
    EXPECT_EQ(chatViewBlocks(&mHistoryView)[0]->messageView()->toPlainText(), "ok (Y)");
    // No marker, no timer in the history.
    EXPECT_FALSE(chatViewBlocks(&mHistoryView)[0]->showsNewMarker());
}

TEST_F(ChatViews, CopyPutsOneLinePerPostingWithPaddedAuthors)
{
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    settle();
    // One author shorter than the padding width and one longer.
    peerWrites(mChat,
        { bob(1, "Hallo"),
            chatPosting(std::string(45, 'N'), chatTime(2014, 12, 24, 10, 5, 2), "lang", application::dm::CHAT, "x") });
    mView.findChild<QPushButton*>("pushButtonCopyContent")->click();
    // Authors are padded to 40 columns: "Bob" is 3 characters and gets 37 spaces. A name of 45 is
    // neither cut nor followed by a space, so the text comes right after it.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
        "Bob" + std::string(37, ' ') + "Hallo\n" + std::string(45, 'N') + "lang\n");
    mHistoryView.bindDate(*mFacade, mModel, mMe);
    mHistoryView.findChild<QPushButton*>("pushButtonCopyContent")->click();
    // The history is empty, and copying it replaces the earlier clipboard text with nothing.
    EXPECT_EQ(QApplication::clipboard()->text(), "");
}

TEST_F(ChatViews, TheReadOnlyFormsShowAStoredAbstract)
{
    SmartPtr<InquiryAbstractValue> abstract(new InquiryAbstractValue());
    // Matches the author name of the second posting, which marks that one as the user's own; its
    // block is checked for the white background further down.
    abstract->loggedOnUserName = "Anna";
    abstract->chatRecord = chatViewRecord({ bob(1, "im Chat"),
        chatPosting("Anna", chatTime(2014, 12, 24, 10, 7), "meins", application::dm::CHAT, "me") });
    abstract->historyRecord = chatViewRecord({ bob(1, "im Verlauf :-)") });
    // Used in place of binding: the views take their postings from the stored value and follow no
    // read model.
    mView.setupForShowingFixedContent(*mFacade, abstract);
    mHistoryView.setupForShowingFixedContent(*mFacade, abstract);
    // The input and the line below it were there after construction, so this set-up removes them
    // from the view.
    EXPECT_EQ(mView.findChild<MultiLineInput*>(), nullptr);
    EXPECT_EQ(mView.findChild<QFrame*>("lowerLine"), nullptr);
    std::vector<ChatRecordWidget*> const blocks = chatViewBlocks(&mView);
    ASSERT_EQ(blocks.size(), 2u);
    // Bob's posting would be marked as new in a bound view; here nothing waits to be read.
    EXPECT_FALSE(blocks[0]->showsNewMarker());
    EXPECT_EQ(application::test::filledBackground(blocks[1]), "#ffffff");
    EXPECT_EQ(chatViewBlocks(&mHistoryView)[0]->messageView()->toPlainText(), "im Verlauf :-)");
    mView.findChild<QPushButton*>("pushButtonCopyContent")->click();
    // The same 40 columns as in the live view: 3 + 37 for Bob, 4 + 36 for Anna.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
        "Bob" + std::string(37, ' ') + "im Chat\nAnna" + std::string(36, ' ') + "meins\n");
}

TEST_F(ChatViews, AShownPostingIsReadFiveSecondsAfterThePointerCameIn)
{
    mView.show();
    QApplication::setActiveWindow(&mView);
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    settle();
    // The pointer left: the timer waits.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&mView, &leave);
    peerWrites(mChat, { bob(1, "eins") });
    ASSERT_EQ(mView.getChatCounter()->size(), 1);
    QElapsedTimer clock;
    clock.start();
    // Longer than the five seconds of the timer, so a timer that ran without the pointer would
    // have read the posting by now.
    while (clock.elapsed() < 5500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(mView.getChatCounter()->size(), 1);
    EXPECT_TRUE(chatViewBlocks(&mView)[0]->showsNewMarker());

    enter();
    // Restarted with the pointer's entry, as the five seconds count from there: still unread at
    // 4.5 seconds, read by 5.5. The time waited before does not count.
    clock.restart();
    while (clock.elapsed() < 4500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(mView.getChatCounter()->size(), 1);
    while (clock.elapsed() < 5500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(mView.getChatCounter()->size(), 0);
    EXPECT_EQ(reported.back(), 0);
    EXPECT_FALSE(chatViewBlocks(&mView)[0]->showsNewMarker());
    EXPECT_EQ(mView.pendingReads(), 0);
}

// Two postings started apart on the one timer of the view: each is read five seconds after its
// own start, the first without waiting for the second, the second not with the first.
TEST_F(ChatViews, PostingsStartedApartAreEachReadAtTheirOwnTime)
{
    mView.show();
    QApplication::setActiveWindow(&mView);
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    settle();
    // Dated 10:06 and not 10:05, so it gets a block of its own and the two markers can be watched
    // separately.
    SmartPtr<Posting> const later
        = chatPosting("Bob", chatTime(2014, 12, 24, 10, 6, 0), "zwei", application::dm::CHAT, "h3/LoggedOnUser~1");
    // Started before the first posting is written, so the time measured for its reading cannot
    // come out shorter than the timer's.
    QElapsedTimer clock;
    clock.start();
    peerWrites(mChat, { bob(1, "eins") });
    while (clock.elapsed() < 2500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Arrives while the timer runs for the first.
    qint64 const secondArrived = clock.elapsed();
    // The time was taken just before this call, which makes it a lower bound for the start of the
    // second timer.
    peerWrites(mChat, { bob(1, "eins"), later });
    std::vector<ChatRecordWidget*> const blocks = chatViewBlocks(&mView);
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(mView.getChatCounter()->size(), 2);
    ASSERT_EQ(mView.pendingReads(), 2);

    // Each read as the counter falls; both within a generous bound.
    qint64 readAt[2] = { -1, -1 };
    bool secondNewWhenFirstRead = false;
    // Ends when both are read or after 30 seconds. A time that stays at -1 then fails the
    // ASSERT_GE checks below.
    while (readAt[1] < 0 && clock.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        int const unread = mView.getChatCounter()->size();
        // Also catches a fall from 2 straight to 0. In that case the first time is still recorded,
        // but secondNewWhenFirstRead stays false, so reading both together fails the test.
        if (unread <= 1 && readAt[0] < 0) {
            readAt[0] = clock.elapsed();
            secondNewWhenFirstRead = unread == 1 && blocks[1]->showsNewMarker() && !blocks[0]->showsNewMarker();
        }
        if (unread == 0)
            readAt[1] = clock.elapsed();
    }
    ASSERT_GE(readAt[0], 0);
    ASSERT_GE(readAt[1], 0);
    EXPECT_GE(readAt[0], ChatTimer::cReadAfterMs);
    EXPECT_TRUE(secondNewWhenFirstRead);
    // With the second arriving at about 2500 ms, the first is due near 5000 and the second near
    // 7500. A first reading at 7500 would mean that the new posting had restarted the timer for
    // both.
    EXPECT_LT(readAt[0], secondArrived + ChatTimer::cReadAfterMs);
    EXPECT_GE(readAt[1], secondArrived + ChatTimer::cReadAfterMs);
    EXPECT_FALSE(blocks[1]->showsNewMarker());
    ASSERT_GE(reported.size(), 4u);
    // Only the last four counts are compared, as the binding has reported before them: up with
    // each arrival, down with each reading.
    EXPECT_EQ(std::vector<int>(reported.end() - 4, reported.end()), (std::vector<int> { 1, 2, 1, 0 }));
    EXPECT_EQ(mView.pendingReads(), 0);
}

TEST_F(ChatViews, AViewUnboundWhileAPostingIsDueReadsItOnce)
{
    closeWhileDue(false);
}

TEST_F(ChatViews, AViewDestroyedWhileAPostingIsDueReadsItOnce)
{
    closeWhileDue(true);
}

TEST_F(ChatViews, BuildingTheListRunsNoQueuedWork)
{
    mView.show();
    QApplication::setActiveWindow(&mView);
    // Stored and settled before the call is queued, since settle() would otherwise run it too
    // early.
    mChat->setChatRecord(chatViewRecord({ bob(1, "a"), bob(2, "b"), bob(3, "c") }));
    settle();
    bool ran = false;
    // A queued call runs only when events are processed. It thus tells whether
    // bindDateForSupporter enters the event loop while it builds the list, which would let other
    // work run in the middle of it.
    QMetaObject::invokeMethod(
        &mView, [&] { ran = true; }, Qt::QueuedConnection);
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    // Checked without settle(): the three postings, all from 10:05, already stand in one block
    // when the call returns.
    EXPECT_EQ(chatViewBlocks(&mView).size(), 1u);
    EXPECT_FALSE(ran);
    settle();
    EXPECT_TRUE(ran);
}

TEST_F(ChatViews, UnbindingCompletesThePendingTimers)
{
    mView.bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    settle();
    peerWrites(mChat, { bob(1, "a"), bob(2, "b") });
    // Held here so that the count can be read after unbinding, whatever the view does with its own
    // reference.
    std::shared_ptr<ChatCounter> const counter = mView.getChatCounter();
    ASSERT_EQ(counter->size(), 2);
    // Works without waiting: the hidden view's timers have not started to run, and they are
    // completed before unbindData returns.
    mView.unbindData();
    EXPECT_EQ(mView.pendingReads(), 0);
    EXPECT_EQ(counter->size(), 0);
    EXPECT_FALSE(chatViewBlocks(&mView)[0]->showsNewMarker());
}

// A view destroyed with postings still unread completes their timers without telling anybody of
// the count: its parent, which deletes it, is no listener any more by then.
TEST_F(ChatViews, AViewDestroyedWithUnreadPostingsReportsNoCount)
{
    auto* view = new SingleChatView();
    view->bindDateForSupporter(*mFacade, mModel, mMe, nullptr);
    settle();
    peerWrites(mChat, { bob(1, "a"), bob(2, "b") });
    std::shared_ptr<ChatCounter> const counter = view->getChatCounter();
    ASSERT_EQ(counter->size(), 2);
    ASSERT_EQ(view->pendingReads(), 2);
    std::vector<int> heard;
    // Connected only after both postings were counted, so whatever lands in heard could come from
    // the deletion alone.
    QObject::connect(view, &SingleChatView::amountChanged, [&heard](int n) { heard.push_back(n); });
    delete view;
    EXPECT_EQ(heard, std::vector<int>());
    // The postings are still read, as the shared counter shows; only the signal is left out.
    EXPECT_EQ(counter->size(), 0);
}
