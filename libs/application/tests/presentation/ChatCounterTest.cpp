// The unread counter over a chat kept in memory, the container that shares and sums counters, and
// the badge button.
#include "ChatFixture.h"

#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/user/User.h"
#include "presentation/UI/ButtonWithChatCounter.h"
#include "presentation/UI/ChatCounter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

using application::dm::ChatImpl;
using application::dm::ChatRecord;
using application::dm::LoggedOnUser;
using application::dm::Posting;
using application::test::chatPosting;
using application::test::chatTime;
using application::test::userAt;

namespace {

// Used both as the address of mMe and as the identity of the posting by "Ich", so that posting is
// the user's own although no display name is set on mMe.
char const* const cMe = "h1/LoggedOnUser~1";

class ChatCounting : public application::test::ChatFixture {
protected:
    void SetUp() override
    {
        ChatFixture::SetUp();
        mChat = new ChatImpl();
        mChat->setIdentity("Chat~c1");
        mMe = userAt<LoggedOnUser>(cMe);
        // Created after the fixture has set the server time to 10:00, the point from which
        // postings count, and before any record exists, so the slot below sees the first amount
        // too.
        mCounter = ChatCounter::create(*mFacade, mChat, mMe);
        QObject::connect(mCounter.get(), &ChatCounter::amountChanged, [this](int n) { emitted.push_back(n); });
    }
    void TearDown() override
    {
        // The counter goes before the facade it was created with, which ChatFixture::TearDown
        // destroys.
        mCounter.reset();
        mChat = nullptr;
        ChatFixture::TearDown();
    }
    // A posting so many seconds after the server time at set-up (10:00).
    SmartPtr<Posting> other(int seconds, application::dm::PostType type = application::dm::CHAT)
    {
        // Two calls with the same seconds give distinct objects with equal content, so
        // removeFromList(other(1)) below finds its posting by content, not by pointer.
        return chatPosting("Bob", chatTime(2014, 12, 24, 10, 0, seconds),
            std::string("t").append(std::to_string(seconds)), type, "h2/Supporter~3");
    }
    void add(std::vector<SmartPtr<Posting>> const& postings)
    {
        // The record handed over holds only the given postings, not those of earlier calls. Tests
        // that call add twice therefore also show that the counter keeps its own list of what is
        // unread.
        ChatRecord record;
        for (SmartPtr<Posting> const& posting : postings)
            record.emplace(std::make_pair(posting->time(), posting->author()), posting);
        mChat->setChatRecord(record);
        // The chat reports its change through the message loop; without this the expectations
        // would see the amount from before.
        settle();
    }

    SmartPtr<ChatImpl> mChat;
    SmartPtr<LoggedOnUser> mMe;
    std::shared_ptr<ChatCounter> mCounter;
    std::vector<int> emitted;
};

} // namespace

TEST_F(ChatCounting, CountsLaterPostingsOfOthersButNoLogEntries)
{
    // Of the six, -5 and 0 are not later than 10:00:00, 2 is a log entry and 4 is the user's own.
    // That leaves 1 and the comment at 3.
    add({ other(-5), other(0), other(1), other(2, application::dm::LOG), other(3, application::dm::COMMENT),
        chatPosting("Ich", chatTime(2014, 12, 24, 10, 0, 4), "meins", application::dm::CHAT, cMe) });
    EXPECT_EQ(mCounter->size(), 2);
    // The signal comes once per counted posting, not once per change.
    EXPECT_EQ(emitted, (std::vector<int> { 1, 2 }));
    // A notification without new postings counts nothing again.
    mChat->notifyChange();
    settle();
    EXPECT_EQ(emitted.size(), 2u);
}

TEST_F(ChatCounting, AReadPostingNeverCountsAgain)
{
    add({ other(1), other(2) });
    emitted.clear();
    mCounter->removeFromList(other(1));
    EXPECT_EQ(emitted, std::vector<int> { 1 });
    mCounter->removeFromList(other(1));
    // Neither a posting already removed nor one that was never counted emits anything.
    mCounter->removeFromList(other(9));
    EXPECT_EQ(emitted, std::vector<int> { 1 });
    add({ other(3) });
    // The posting at 2 is still unread and 3 is new; 1 does not come back.
    EXPECT_EQ(mCounter->size(), 2);
    mCounter->updateModel();
    EXPECT_EQ(mCounter->size(), 2);
}

TEST_F(ChatCounting, ClearEmitsOneZeroOnlyWhenSomethingWasUnread)
{
    mCounter->clear();
    EXPECT_TRUE(emitted.empty());
    add({ other(1), other(2), other(3), other(4), other(5) });
    emitted.clear();
    mCounter->clear();
    // Five unread postings go with a single 0, not with a countdown.
    EXPECT_EQ(emitted, std::vector<int> { 0 });
    EXPECT_EQ(mCounter->size(), 0);
    // Emits the current amount although it has not changed.
    mCounter->forceUpdate();
    EXPECT_EQ(emitted, (std::vector<int> { 0, 0 }));
}

TEST_F(ChatCounting, WithoutAnOwnUserNothingCounts)
{
    mCounter->setMySelf(nullptr);
    EXPECT_FALSE(mCounter->hasMyself());
    add({ other(1) });
    EXPECT_EQ(mCounter->size(), 0);
    // What came meanwhile counts once there is one.
    mCounter->setMySelf(mMe);
    // This record holds only the posting at 2, so a size of 2 includes the one at 1 from the
    // record before.
    add({ other(2) });
    EXPECT_EQ(mCounter->size(), 2);
}

// A change counts what came since the last one, wherever it falls in the record (another
// participant's posting may be earlier than the last counted); after a reset only what comes then.
TEST_F(ChatCounting, CountsWhatCameSinceTheLastChangeOnceWhereverItFalls)
{
    add({ other(5) });
    add({ other(3) });
    EXPECT_EQ(mCounter->size(), 2);
    mCounter->clear();
    add({ other(4), other(9) });
    EXPECT_EQ(mCounter->size(), 2);
    mCounter->updateModel();
    mCounter->removeFromList(other(3));
    EXPECT_EQ(mCounter->size(), 2);
    mCounter->removeFromList(other(4));
    EXPECT_EQ(mCounter->size(), 1);
    // In order: 5 counts, 3 counts though it is earlier, the reset, 4 and 9 count, 4 is read.
    // Removing 3 emits nothing because the reset had already dropped it.
    EXPECT_EQ(emitted, (std::vector<int> { 1, 2, 0, 1, 2, 1 }));
}

TEST_F(ChatCounting, TheContainerKeepsOneCounterPerChatAndSumsThem)
{
    ChatCounterContainer container;
    std::vector<int> sums;
    QObject::connect(&container, &ChatCounterContainer::overallCounterChanged, [&](int n) { sums.push_back(n); });
    SmartPtr<ChatImpl> second(new ChatImpl());
    second->setIdentity("Chat~c2");
    auto* first = new ChatCounterContainerElement { mChat, mCounter };
    // A second element for the same chat with a counter of its own. If the container summed that
    // one as well, the sums below would exceed 1 and 2.
    auto* again = new ChatCounterContainerElement { mChat, ChatCounter::create(*mFacade, mChat, mMe) };
    auto* other2 = new ChatCounterContainerElement { second, ChatCounter::create(*mFacade, second, mMe) };
    container.addElement(first);
    container.addElement(again);
    container.addElement(other2);
    // The identity is looked up without the "Chat~" prefix it was set with.
    EXPECT_EQ(container.find(application::dm::ChatIdentity("c1")), first);
    ChatCounterContainerElement probe { mChat, nullptr };
    // The probe has a chat but no counter; it is given the one the container already holds for
    // that chat.
    container.completeElement(&probe);
    EXPECT_EQ(probe.mCounter, mCounter);

    add({ other(1), other(2) });
    EXPECT_EQ(sums, (std::vector<int> { 1, 2 }));
    ChatRecord record;
    SmartPtr<Posting> const posting = other(7);
    record.emplace(std::make_pair(posting->time(), posting->author()), posting);
    second->setChatRecord(record);
    settle();
    EXPECT_EQ(sums.back(), 3);
    container.removeElement(first);
    // The two unread postings of the first chat leave the sum, the one of the second stays.
    EXPECT_EQ(sums.back(), 1);
    EXPECT_EQ(container.find(application::dm::ChatIdentity("c1")), nullptr);
    delete first;
    delete again;
    second->onShutdownBegin();
}

TEST(ChatBadge, ShowsTheCountUntilZero)
{
    ButtonWithChatCounter button("Chat");
    button.resize(150, 33);
    button.setPixmapPath(":/shared/circle_down.png");
    EXPECT_TRUE(button.badge().isNull());
    EXPECT_EQ(button.sizeHint(), QSize(0, 0));
    button.setChatCount(5);
    // The badge has its own size, independent of the button's 150 by 33, and the size hint follows
    // the badge.
    EXPECT_EQ(button.badge().size(), QSize(20, 20));
    EXPECT_EQ(button.sizeHint(), QSize(20, 20));
    QImage const five = button.badge().toImage();
    button.setChatCount(100);
    QImage const star = button.badge().toImage();
    button.setChatCount(99);
    // The pictures are compared, not read: 5 and 99 must both be drawn differently from 100.
    EXPECT_NE(five, star);
    EXPECT_NE(button.badge().toImage(), star);
    button.setChatCount(0);
    EXPECT_TRUE(button.badge().isNull());
}
