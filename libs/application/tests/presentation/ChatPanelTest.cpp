// The chat panel shared by the chat and history views: grouping, own and other postings, safe
// message HTML, list updates, the input's keys and line limit, and the drag handle.
#include "ChatFixture.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "presentation/UI/ChatBase.h"
#include "presentation/UI/ChatPage.h"
#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/LineDelim.h"
#include "presentation/UI/MultiLineInput.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using application::dm::ChatRecord;
using application::dm::DateTime;
using application::dm::InquiryAbstractValue;
using application::dm::Posting;
using application::test::chatPosting;
using application::test::chatTime;

namespace {

// A panel built as the chat view builds its pieces, recording what the base asks of it.
class TestPanel : public ChatBase {
public:
    // The setup calls create the members that the lines after them use, so the output exists
    // before it goes into the scroll area and all four parts exist before the layout takes them.
    // The last two statements are wiring the tests depend on: textChanged leads to the cut after
    // 300 lines, and the event filter lets the base see the input's keys before the input does.
    TestPanel()
    {
        setupFont();
        setupFrameTool();
        setupCopyButton();
        setupScrollArea();
        setupChatOutput();
        mScrollArea->setWidget(mOutput);
        setupChatInputArea();
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(mFrameTool);
        layout->addWidget(mScrollArea);
        layout->addWidget(mDelimiter);
        layout->addWidget(mFrameInput);
        QObject::connect(mInput, &QPlainTextEdit::textChanged, this, &TestPanel::onChatInputChanged);
        mInput->installEventFilter(this);
    }
    // Only records the text and starts no timer, so a marker for a new posting does not end by
    // itself in these tests.
    void setupChatTimer(SmartPtr<Posting> const& posting) override { timed.push_back(posting->text()); }
    void updateView() override { }
    void removeAllFromCounter() override { ++allRead; }
    void copyContentToClipboard() override { }
    // The input is not emptied here, so its text is still there after a send and the key tests can
    // go on with it.
    void overtakeChatInput() override { sent.push_back(mInput->toPlainText().toStdString()); }

    // Binds a value that carries just the display name by which the panel tells own postings from
    // others. Without this call nothing is bound, which one test below uses on purpose.
    void ownName(std::string const& name)
    {
        mAbstract = new InquiryAbstractValue();
        mAbstract->loggedOnUserName = name;
    }
    // Hides QWidget::show() in this class, which is why tests that need a visible window write
    // panel.QWidget::show().
    void show(application::service::DO_Repository& repository, ChatRecord const& record, bool isNew)
    {
        updateChatRecordView(repository, record, isNew);
    }
    // The widgets of the list's pages in their order, each page's after the one before.
    std::vector<QWidget*> listed() const
    {
        // Items of the outer layout that hold no widget are skipped. An inner item without one
        // gives a null entry, which the qobject_cast in blocks() and separators() passes over.
        // Released pages have no block widgets, so in a long chat that is shown this covers only
        // the built pages; blockCount() covers them all.
        std::vector<QWidget*> found;
        for (int i = 0; i < mOutput->layout()->count(); ++i)
            if (QWidget* page = mOutput->layout()->itemAt(i)->widget(); page && page->layout())
                for (int j = 0; j < page->layout()->count(); ++j)
                    found.push_back(page->layout()->itemAt(j)->widget());
        return found;
    }
    std::vector<ChatRecordWidget*> blocks() const
    {
        std::vector<ChatRecordWidget*> found;
        for (QWidget* widget : listed())
            if (auto* block = qobject_cast<ChatRecordWidget*>(widget))
                found.push_back(block);
        return found;
    }
    // The colours of the separators, in their order.
    std::vector<std::string> separators() const
    {
        // A separator has no type of its own here: it is recognised as a frame that is not a block
        // and is exactly 2 pixels high.
        std::vector<std::string> colours;
        for (QWidget* widget : listed())
            if (auto* line = qobject_cast<QFrame*>(widget))
                if (!qobject_cast<ChatRecordWidget*>(line) && line->height() == 2)
                    colours.push_back(application::test::filledBackground(line));
        return colours;
    }
    // How many pages the list holds.
    int pages() const { return mOutput->layout()->count() - 1; }
    std::vector<ChatPage*> pageList() const
    {
        std::vector<ChatPage*> found;
        for (int i = 0; i < mOutput->layout()->count(); ++i)
            if (auto* page = qobject_cast<ChatPage*>(mOutput->layout()->itemAt(i)->widget()))
                found.push_back(page);
        return found;
    }
    // The blocks of every page, built or not.
    int blockCount() const
    {
        // Adds up what the pages say they hold instead of counting widgets, so the sum does not
        // depend on which pages are built at the moment.
        int count = 0;
        for (ChatPage const* page : pageList())
            count += page->blockCount();
        return count;
    }
    MultiLineInput* input() const { return mInput; }
    QScrollArea* area() const { return mScrollArea; }
    QFrame* inputFrame() const { return mFrameInput; }
    QPushButton* emoticonButton() const { return mEmoticonButton; }
    using ChatBase::mayUseChat;
    using ChatBase::onInitHeights;
    using ChatBase::onResizeInputOutput;
    using ChatBase::updateChatInputView;

    std::vector<std::string> timed;
    std::vector<std::string> sent;
    int allRead = 0;
};

ChatRecord recordOf(std::vector<SmartPtr<Posting>> const& postings)
{
    // Postings are keyed by time and author, as in the chat itself. Two with the same pair would
    // share a key, so the tests give postings of one author different times.
    ChatRecord record;
    for (SmartPtr<Posting> const& posting : postings)
        record.emplace(std::make_pair(posting->time(), posting->author()), posting);
    return record;
}

std::string messagesOf(ChatRecordWidget* block)
{
    // Postings joined into one block come out separated by line breaks, and a picture comes out as
    // the character U+FFFC.
    return block->messageView()->toPlainText().toStdString();
}

void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // sendEvent delivers at once and passes through the event filters, so the effect can be
    // checked on the next line. The event carries no text, so a letter key types nothing.
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
}

class ChatPanel : public application::test::ChatFixture {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it exists while there
    // is no facade yet and when there is none any more. That is why show() gets the repository
    // with each call.
    TestPanel mPanel;
};

// `count` postings of two authors a minute apart; every `longEvery`th wraps at each width the tests use.
std::vector<SmartPtr<Posting>> longChat(int longEvery, int count = 300)
{
    // The authors alternate, so no two neighbours join and posting i is also block i of the list.
    // Posting 0 is a long one for any longEvery, because 0 leaves no remainder. Hours past 23 are
    // carried into the next day by timegm: with 2000 postings the last has hour 43, which is 19:19
    // on 25 December.
    std::vector<SmartPtr<Posting>> postings;
    for (int i = 0; i < count; ++i)
        postings.push_back(chatPosting(i % 2 ? "Bob" : "Ann", chatTime(2014, 12, 24, 10 + i / 60, i % 60),
            "Zeile " + std::to_string(i)
                + (i % longEvery ? ""
                                 : " ist so lang, dass sie in jeder dieser Breiten umbricht, in einer schmalen "
                                   "Liste aber auf mehr Zeilen als in einer breiten")));
    return postings;
}

} // namespace

TEST_F(ChatPanel, PostingsJoinABlockBySameAuthorAndSameHourAndMinute)
{
    // The last row shows that the date plays no part: two postings at 10:05 on different days
    // join. The third shows that only neighbours join, since Ann's second posting has the same
    // minute as her first but Bob's lies between them.
    struct Row {
        char const* name;
        std::vector<SmartPtr<Posting>> postings;
        std::vector<std::string> blocks;
    } const rows[] = {
        { "same minute",
            { chatPosting("Bob", chatTime(2014, 12, 24, 10, 5, 1), "eins"),
                chatPosting("Bob", chatTime(2014, 12, 24, 10, 5, 40), "zwei") },
            { "eins\nzwei" } },
        { "next minute",
            { chatPosting("Bob", chatTime(2014, 12, 24, 10, 5), "eins"),
                chatPosting("Bob", chatTime(2014, 12, 24, 10, 6), "zwei") },
            { "eins", "zwei" } },
        { "A B A",
            { chatPosting("Ann", chatTime(2014, 12, 24, 10, 5, 1), "a1"),
                chatPosting("Bob", chatTime(2014, 12, 24, 10, 5, 2), "b"),
                chatPosting("Ann", chatTime(2014, 12, 24, 10, 5, 3), "a2") },
            { "a1", "b", "a2" } },
        { "same minute, two days",
            { chatPosting("Bob", chatTime(2014, 12, 23, 10, 5), "gestern"),
                chatPosting("Bob", chatTime(2014, 12, 24, 10, 5), "heute") },
            { "gestern\nheute" } },
    };
    for (Row const& row : rows) {
        // A fresh panel for each row; a shared one would treat the record as an update of the list
        // from the row before.
        TestPanel panel;
        panel.show(*mFacade, recordOf(row.postings), false);
        std::vector<std::string> shown;
        for (ChatRecordWidget* block : panel.blocks())
            shown.push_back(messagesOf(block));
        EXPECT_EQ(shown, row.blocks) << row.name;
        // Each block comes with one separator, so joining postings also saves the separator
        // between them.
        EXPECT_EQ(panel.separators().size(), row.blocks.size()) << row.name;
    }
}

TEST_F(ChatPanel, OwnPostingsGoByDisplayNameWithoutMarkerOrTimer)
{
    mPanel.ownName("Anna");
    // These postings carry no identity, so the author's name alone makes the first one the user's
    // own.
    ChatRecord record = recordOf({ chatPosting("Anna", chatTime(2014, 12, 24, 10, 5), "meins") });
    mPanel.show(*mFacade, record, true);
    // The record grows by one posting at its end, the case in which the new one is appended and
    // marked. Anna's posting is a new object with the same content and still counts as the one
    // already shown.
    record = recordOf({ chatPosting("Anna", chatTime(2014, 12, 24, 10, 5), "meins"),
        chatPosting("Bob", chatTime(2014, 12, 24, 10, 7), "seins") });
    mPanel.show(*mFacade, record, true);

    std::vector<ChatRecordWidget*> const blocks = mPanel.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_FALSE(blocks[0]->showsNewMarker());
    EXPECT_TRUE(blocks[1]->showsNewMarker());
    EXPECT_EQ(application::test::filledBackground(blocks[0]), "#ffffff");
    EXPECT_EQ(application::test::filledBackground(blocks[1]), "#f7f7f7");
    EXPECT_EQ(application::test::textColor(blocks[0]->nameLabel()), "#4f4e52");
    EXPECT_EQ(application::test::textColor(blocks[1]->nameLabel()), "#ff9900");
    // A separator has the background colour of the other side: grey goes with the white own block
    // and white with the grey one.
    EXPECT_EQ(mPanel.separators(), (std::vector<std::string> { "#f7f7f7", "#ffffff" }));
    EXPECT_EQ(mPanel.timed, std::vector<std::string> { "seins" });
}

TEST_F(ChatPanel, WithNothingBoundAnEmptyAuthorIsOwnAndAWholeRecordStartsATimerPerOtherPosting)
{
    // With nothing bound the own name is empty, so the posting with the empty author is own and
    // gets no timer. Bob's and Eve's do, although a first fill shows no markers.
    mPanel.show(*mFacade,
        recordOf({ chatPosting("", chatTime(2014, 12, 24, 10, 5), "niemand"),
            chatPosting("Bob", chatTime(2014, 12, 24, 10, 6), "b1"),
            chatPosting("Eve", chatTime(2014, 12, 24, 10, 7), "e1") }),
        true);
    EXPECT_EQ(mPanel.timed, (std::vector<std::string> { "b1", "e1" }));
    for (ChatRecordWidget* block : mPanel.blocks())
        EXPECT_FALSE(block->showsNewMarker());
    EXPECT_FALSE(mPanel.mayUseChat());
    // Without permission to chat, both the input and the emoticon button are switched off.
    mPanel.updateChatInputView();
    EXPECT_FALSE(mPanel.input()->isEnabled());
    EXPECT_FALSE(mPanel.emoticonButton()->isEnabled());
}

namespace {

// Counts the moves and resizes of the list's blocks, as the window system would place them anew.
class BlockPlacements : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, the filter sees the events of all widgets, so it has to
        // pick out the blocks itself. Returning false lets every event go on to its receiver; true
        // would stop the layout it is meant to observe.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize)
            && qobject_cast<ChatRecordWidget*>(watched))
            ++placed;
        return false;
    }
    int placed = 0;
};

} // namespace

// A posting that arrives in a long chat that is shown costs what it costs in a short one: it is
// placed at the end of the list, and the blocks above stay where they are (only the last page's
// may be laid out again).
TEST_F(ChatPanel, APostingAtTheEndOfALongChatLeavesTheBlocksAboveInPlace)
{
    auto const p = [](int i) {
        return chatPosting(
            i % 2 ? "Bob" : "Ann", chatTime(2014, 12, 24, 10 + i / 60, i % 60), "Zeile " + std::to_string(i));
    };
    // The same limit is applied to a short and a long chat. That is what shows that the cost does
    // not grow with the length.
    for (int count : { 10, 300 }) {
        SCOPED_TRACE(count);
        TestPanel panel;
        panel.resize(320, 400);
        panel.QWidget::show();
        std::vector<SmartPtr<Posting>> postings;
        for (int i = 0; i < count; ++i)
            postings.push_back(p(i));
        panel.show(*mFacade, recordOf(postings), false);
        settle();
        ASSERT_EQ(panel.blockCount(), count);
        // Division rounded up: with 32 blocks to a page, 10 blocks need 1 page and 300 need 10.
        EXPECT_EQ(panel.pages(), (count + ChatBase::cBlocksPerPage - 1) / ChatBase::cBlocksPerPage);
        BlockPlacements placements;
        // Installed only after the first fill has settled, so just the three added postings are
        // measured.
        qApp->installEventFilter(&placements);
        for (int more = 0; more < 3; ++more) {
            postings.push_back(p(count + more));
            panel.show(*mFacade, recordOf(postings), true);
            settle();
        }
        qApp->removeEventFilter(&placements);
        // Three additions, each of which may move and resize every block of one page: 3 * 2 * 32 =
        // 192. Placing all 300 blocks anew even once would exceed this.
        EXPECT_LE(placements.placed, 3 * 2 * ChatBase::cBlocksPerPage);
        ASSERT_EQ(panel.blockCount(), count + 3);
        // The list as high as its blocks.
        QWidget const* const last = panel.blocks().back();
        // blocks() lists built pages only, but the view is at the end and the last page is built,
        // so the last entry is the newest posting.
        EXPECT_EQ(messagesOf(panel.blocks().back()), "Zeile " + std::to_string(count + 2));
        EXPECT_EQ(last->mapTo(panel.area()->widget(), QPoint(0, last->height())).y(), panel.area()->widget()->height());
    }
}

// A long chat that is shown holds widgets only for the pages near what it shows. Scrolled back to,
// a page has its postings again, in their order, and the list keeps its height and its place, also
// when it became narrower or wider while the page had no widgets.
TEST_F(ChatPanel, APageScrolledBackIntoSightHasItsPostingsWhereTheyWere)
{
    TestPanel panel;
    panel.resize(320, 400);
    panel.QWidget::show();
    std::vector<SmartPtr<Posting>> const postings = longChat(7);
    panel.show(*mFacade, recordOf(postings), false);
    settle();
    QScrollBar* const bar = panel.area()->verticalScrollBar();
    // Going to the end and letting the loop run is what gets the first pages released, which the
    // checks below presuppose.
    bar->setValue(bar->maximum());
    settle();
    std::vector<ChatPage*> const pages = panel.pageList();
    ASSERT_EQ(pages.size(), 10u);
    EXPECT_FALSE(pages.front()->isBuilt());
    EXPECT_TRUE(pages.back()->isBuilt());
    EXPECT_LT(panel.findChildren<ChatRecordWidget*>().size(), 3 * ChatBase::cBlocksPerPage);

    // The first width is the one the list was filled at; the others change it while most pages
    // have no widgets, so their heights have to come from measuring.
    for (int width : { 320, 470, 300 }) {
        SCOPED_TRACE(width);
        panel.resize(width, 400);
        settle();
        // Taken before any scrolling at this width. Pages are built and released at each stop
        // below, and neither the list's height nor the scroll position may shift because of it.
        int const height = panel.area()->widget()->height();
        int const maximum = bar->maximum();
        for (int value : { 0, maximum / 3, maximum / 2, maximum }) {
            SCOPED_TRACE(value);
            bar->setValue(value);
            settle();
            EXPECT_EQ(bar->value(), value);
            EXPECT_EQ(panel.area()->widget()->height(), height);
            // Only the page across the middle of the view has to be built. Whether its neighbours
            // are is left open, but those that are built get their contents checked too.
            int const middle = value + panel.area()->viewport()->height() / 2;
            for (size_t p = 0; p < pages.size(); ++p) {
                ChatPage const* const page = pages[p];
                if (page->y() <= middle && middle < page->y() + page->height()) {
                    EXPECT_TRUE(page->isBuilt()) << p;
                }
                if (!page->isBuilt())
                    continue;
                for (int b = 0; b < page->blockCount(); ++b) {
                    ASSERT_NE(page->blockWidget(b), nullptr);
                    std::string const text = messagesOf(page->blockWidget(b));
                    // Each posting is one block, so block b of page p holds posting p * 32 + b:
                    // page 2, block 6 is "Zeile 70".
                    std::string const expected
                        = "Zeile " + std::to_string(static_cast<int>(p) * ChatBase::cBlocksPerPage + b);
                    // The search starts behind "Zeile ", so it finds the space after the number:
                    // "Zeile 70 ist so lang..." is cut to "Zeile 70". A short posting has no such
                    // space and is compared whole.
                    EXPECT_EQ(text.substr(0, text.find(' ', 6)), expected);
                }
            }
        }
    }
}

// A window dragged by its edge changes the list's width once per turn of the event loop. Once it
// rests, every released page is as high as its blocks built again at the last width, the list ends
// with its last page, and scrolled to the top it shows the first postings from its top: also after
// a drag that came back to a width the pages were measured for.
TEST_F(ChatPanel, AfterADragEveryReleasedPageIsAsHighAsItsBlocksBuiltAgain)
{
    TestPanel panel;
    panel.resize(320, 400);
    panel.QWidget::show();
    std::vector<SmartPtr<Posting>> const postings = longChat(5);
    panel.show(*mFacade, recordOf(postings), false);
    settle();
    QScrollBar* const bar = panel.area()->verticalScrollBar();
    std::vector<ChatPage*> const pages = panel.pageList();
    ASSERT_EQ(pages.size(), 10u);

    // Each drag starts at the width where the one before ended. The third comes back to 320, the
    // width of the first fill, and the fourth leaves 320 and returns at once, so heights measured
    // earlier for a width are met again.
    std::vector<std::vector<int>> const drags
        = { { 330, 360, 420, 470, 520 }, { 500, 430, 380, 300, 260 }, { 280, 300, 340, 320 }, { 330, 320 } };
    for (std::vector<int> const& drag : drags) {
        SCOPED_TRACE(drag.back());
        bar->setValue(bar->maximum());
        settle();
        // The drag has to happen while the first page is released, otherwise its height would come
        // from its widgets.
        ASSERT_FALSE(pages.front()->isBuilt());
        for (int width : drag) {
            panel.resize(width, 400);
            // One turn per width and no settle(), so the next width can arrive while measuring for
            // the last one is still under way.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        settle();
        QWidget const* const list = panel.area()->widget();
        int const listHeight = list->height();
        EXPECT_EQ(pages.back()->y() + pages.back()->height(), listHeight);

        bar->setValue(0);
        settle();
        // Building the first pages must not change the height the list was given from measuring.
        EXPECT_EQ(list->height(), listHeight);
        ASSERT_TRUE(pages.front()->isBuilt());
        ChatRecordWidget const* const first = pages.front()->blockWidget(0);
        ASSERT_NE(first, nullptr);
        // The separator above the first block is 2 pixels high. Any other value would mean that
        // the page's content is shifted within it.
        EXPECT_EQ(first->mapTo(list, QPoint(0, 0)).y(), 2);
        // Posting 0 is a long one, so only its start is compared.
        EXPECT_EQ(messagesOf(pages.front()->blockWidget(0)).substr(0, 7), "Zeile 0");
        EXPECT_EQ(messagesOf(pages.front()->blockWidget(1)), "Zeile 1");

        for (size_t p = 0; p < pages.size(); ++p) {
            ChatPage* const page = pages[p];
            if (page->isBuilt())
                continue;
            // The height from measuring is taken first, then the page is built by hand, and its
            // real layout must give the same number.
            int const released = page->height();
            page->build();
            settle();
            EXPECT_EQ(page->height(), released) << p;
        }
    }
}

// A person who scrolled a long chat up reads on where they were while the released pages are
// measured for a new width, turn by turn: the pages above change their heights, the posting at the
// top of the view stays where it was, within a line. A view at the end stays at the end. A posting
// that comes afterwards brings the end into sight.
TEST_F(ChatPanel, AWidthChangeKeepsThePlaceThePersonScrolledTo)
{
    // Enough pages that measuring them for a new width takes several turns of the event loop, so
    // that the states in between can be checked.
    std::vector<SmartPtr<Posting>> postings = longChat(5, 2000);
    struct Row {
        char const* name;
        // The block scrolled to the view's top, -1 for the end.
        int block;
        int width;
    } const rows[] = {
        { "middle, wider", 1000, 470 },
        { "middle, narrower", 1000, 260 },
        { "second page, narrower", 40, 260 },
        { "end, wider", -1, 470 },
        { "end, narrower", -1, 260 },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        TestPanel panel;
        panel.resize(320, 400);
        panel.QWidget::show();
        panel.show(*mFacade, recordOf(postings), false);
        settle();
        QScrollBar* const bar = panel.area()->verticalScrollBar();
        QWidget const* const list = panel.area()->widget();
        std::vector<ChatPage*> const pages = panel.pageList();
        // 2000 blocks at 32 to a page: 62 full pages and one with 16.
        ASSERT_EQ(pages.size(), 63u);
        ASSERT_EQ(bar->value(), bar->maximum());

        ChatRecordWidget const* read = nullptr;
        int place = 0;
        if (row.block >= 0) {
            // Block 1000 is number 8 on page 31, block 40 number 8 on page 1.
            ChatPage const* const page = pages[static_cast<size_t>(row.block / ChatBase::cBlocksPerPage)];
            // Scrolled to the page first, because a released page has no widget for the block. The
            // second scroll then puts the block itself 6 pixels below the top of the view.
            bar->setValue(page->y());
            settle();
            ASSERT_TRUE(page->isBuilt());
            read = page->blockWidget(row.block % ChatBase::cBlocksPerPage);
            ASSERT_NE(read, nullptr);
            bar->setValue(read->mapTo(list, QPoint(0, 0)).y() - 6);
            settle();
            place = read->mapTo(list, QPoint(0, 0)).y() - bar->value();
            ASSERT_EQ(place, 6);
        }

        panel.resize(row.width, 400);
        int turns = 0;
        // Tells whether a page still waits for its height at the new width; the loop below ends
        // when none does.
        auto const measuring = [&] {
            return std::any_of(pages.begin(), pages.end(), [](ChatPage const* page) { return page->needsMeasure(); });
        };
        // The tolerance is one line of the message font. The block above the top edge may wrap
        // differently, so an exact match cannot be asked for.
        int const line = QFontMetrics(read ? read->messageView()->font() : panel.font()).lineSpacing();
        // The place is checked after every single turn, so a jump that a later turn would correct
        // is noticed too. It relies on the page of the block being read staying built, since read
        // points to one of its widgets.
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // Ends the test instead of looping for ever if a page goes on asking to be measured.
            ASSERT_LT(++turns, 10000);
            if (read) {
                EXPECT_NEAR(read->mapTo(list, QPoint(0, 0)).y() - bar->value(), place, line) << turns;
            }
        } while (measuring());
        settle();
        // Confirms that the measuring was spread over turns; done in one go, the loop would have
        // checked nothing in between.
        EXPECT_GT(turns, 2);

        if (read) {
            EXPECT_NEAR(read->mapTo(list, QPoint(0, 0)).y() - bar->value(), place, line);
            EXPECT_LT(bar->value(), bar->maximum());
        } else {
            EXPECT_EQ(bar->value(), bar->maximum());
        }
        EXPECT_EQ(pages.back()->y() + pages.back()->height(), list->height());

        int const value = bar->value();
        // Dated 2015, so it comes after all the others, the last of which is of 25 December 2014.
        postings.push_back(chatPosting("Bob", chatTime(2015, 1, 1, 10, 0), "noch eine"));
        panel.show(*mFacade, recordOf(postings), true);
        settle();
        // The rows share this vector, so the extra posting is taken out again before the next one.
        postings.pop_back();
        EXPECT_EQ(bar->value(), bar->maximum());
        // Holds for the rows at the end as well: the list has grown by a posting, so its end lies
        // lower than before.
        EXPECT_GT(bar->value(), value);
    }
}

// A released page is as high as its blocks are when it is built again, for the width the list
// has then: wrapping lines, joined postings and pictures laid out as their message views lay them.
TEST_F(ChatPanel, AReleasedPageIsAsHighAsItsBlocksBuiltAgain)
{
    std::string const picture = "ok <img src=\":/emoticon/emoticon_yes.png\"/> gut";
    std::string const longLine = "ein Satz, der in einer schmalen Liste mehr als einmal umbricht, "
                                 "weil er lang ist, Wort für Wort";
    for (int width : { 250, 320, 470, 900 }) {
        SCOPED_TRACE(width);
        // The page stands in a plain list without a ChatBase around it, so the test itself decides
        // when it is released, measured and built.
        QWidget list;
        auto* layout = new QVBoxLayout(&list);
        layout->setContentsMargins(0, 0, 0, 0);
        // Keeps the list at least as high as its page needs; otherwise a page higher than 600
        // would be squeezed and its height would say nothing.
        layout->setSizeConstraint(QLayout::SetMinimumSize);
        auto* page = new ChatPage(mFacade.get());
        layout->addWidget(page, 0, Qt::AlignTop);
        page->addBlock({ QStringLiteral("Bob"), picture, chatTime(2014, 12, 24, 9, 5), ChatBase::cTextColor,
            ChatBase::cOtherNameColor, ChatBase::cOtherBackground, ChatBase::cOwnBackground, true });
        page->appendToLast(longLine, true);
        page->addBlock({ QStringLiteral("Ann"), longLine, chatTime(2014, 12, 24, 9, 6), ChatBase::cTextColor,
            ChatBase::cTextColor, ChatBase::cOwnBackground, ChatBase::cOtherBackground, false });
        page->appendToLast(picture, false);
        page->appendToLast("kurz", false);
        // The blocks are first laid out at 360, which is none of the tested widths, so the
        // released height cannot simply be the one from before.
        list.resize(360, 600);
        list.show();
        settle();
        page->release();
        ASSERT_EQ(page->blockWidget(0), nullptr);
        // Ends the new marker of the first block while it has no widget; the page has to remember
        // this until it is built.
        page->expireNew(0);
        // The page is told the width before it measures, and it is the same width the list gets
        // right after. Otherwise the two heights compared below would belong to different widths.
        page->listWidthChanged(width);
        page->measure();
        list.resize(width, 600);
        settle();
        int const released = page->height();
        page->build();
        settle();
        EXPECT_EQ(page->height(), released);
        ASSERT_NE(page->blockWidget(1), nullptr);
        // The marker that ended while the page was released stays ended.
        EXPECT_FALSE(page->blockWidget(0)->showsNewMarker());
        EXPECT_EQ(messagesOf(page->blockWidget(1)), longLine + "\nok \uFFFC gut\nkurz");
    }
}

// A block shows its time while it is of the server's day; built again after midnight it keeps what
// it showed, as the blocks that stayed built do.
TEST_F(ChatPanel, APageBuiltAgainAfterMidnightKeepsItsBlocksTimes)
{
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* page = new ChatPage(mFacade.get());
    layout->addWidget(page, 0, Qt::AlignTop);
    page->addBlock({ QStringLiteral("Bob"), "Hallo", chatTime(2014, 12, 24, 9, 5), ChatBase::cTextColor,
        ChatBase::cOtherNameColor, ChatBase::cOtherBackground, ChatBase::cOwnBackground, false });
    list.resize(360, 600);
    list.show();
    settle();
    ASSERT_NE(page->blockWidget(0), nullptr);
    // Shown with the hour but without a leading zero, because the posting is of the server's day,
    // 24 December.
    EXPECT_EQ(page->blockWidget(0)->dateLabel()->text().toStdString(), "9:05");
    page->release();
    ASSERT_EQ(page->blockWidget(0), nullptr);
    // The day changes while the block has no widget. If its label were worked out again on
    // building, the posting would now be of the day before.
    mRpc->serverTime = chatTime(2014, 12, 25, 0, 5);
    page->build();
    settle();
    ASSERT_NE(page->blockWidget(0), nullptr);
    EXPECT_EQ(page->blockWidget(0)->dateLabel()->text().toStdString(), "9:05");
}

// A page keeps its blocks' postings compactly while released; built again, every block holds the
// same document as when its postings came: short, long and empty ones, other scripts, markup, and
// blocks of one author between those of another.
TEST_F(ChatPanel, APageBuiltAgainHoldsTheSameDocumentsAndLabels)
{
    // Together with the messages of 127, 128 and 16384 characters this covers short, medium and
    // very long texts, also directly before another one in the same block.
    std::string const longest(20000, 'x');
    struct Row {
        char const* author;
        std::vector<std::string> messages;
    } const rows[] = {
        { "Bob", { "Hallo" } },
        { "Ann", { "", "Grüße, € und 😀", std::string(127, 'a'), std::string(128, 'b') } },
        { "Bob", { "ok <img src=\":/emoticon/emoticon_yes.png\"/> gut", "<b>fett</b> &amp; &lt;i&gt;" } },
        { "Ann", { longest, "danach" } },
        { "Bob", { std::string(16384, 'c') } },
    };
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto* page = new ChatPage(mFacade.get());
    layout->addWidget(page, 0, Qt::AlignTop);
    int minute = 0;
    for (Row const& row : rows) {
        bool const bob = row.author == std::string("Bob");
        // The first message opens the block and the others are joined to it. Every block gets a
        // minute of its own, so a time label that ends up at the wrong block is noticed.
        page->addBlock({ QString::fromUtf8(row.author), row.messages.front(), chatTime(2014, 12, 24, 9, minute++),
            ChatBase::cTextColor, bob ? ChatBase::cOtherNameColor : ChatBase::cTextColor,
            bob ? ChatBase::cOtherBackground : ChatBase::cOwnBackground,
            bob ? ChatBase::cOwnBackground : ChatBase::cOtherBackground, false });
        for (size_t joined = 1; joined < row.messages.size(); ++joined)
            page->appendToLast(row.messages[joined], false);
    }
    list.resize(360, 600);
    list.show();
    settle();
    struct Shown {
        QString name;
        QString time;
        QString html;
        QString text;
    };
    auto const shown = [&] {
        std::vector<Shown> blocks;
        for (int b = 0; b < page->blockCount(); ++b) {
            ChatRecordWidget const* const block = page->blockWidget(b);
            // Without widgets the result is empty, so the size check after the call fails instead
            // of a null pointer being used.
            if (!block)
                return std::vector<Shown> {};
            blocks.push_back({ block->nameLabel()->text(), block->dateLabel()->text(), block->messageView()->toHtml(),
                block->messageView()->toPlainText() });
        }
        return blocks;
    };
    std::vector<Shown> const first = shown();
    ASSERT_EQ(first.size(), std::size(rows));
    // The empty first posting still takes a line, hence the line break at the start.
    EXPECT_EQ(first[1].text.toStdString(), "\nGrüße, € und 😀\n" + std::string(127, 'a') + "\n" + std::string(128, 'b'));
    // The page lays its texts out as HTML: the bold tags vanish and the entities become
    // characters. Texts from peers therefore have to be made safe before they reach addBlock,
    // which the next test covers for the panel.
    EXPECT_EQ(first[2].text.toStdString(), "ok \uFFFC gut\nfett & <i>");
    EXPECT_EQ(first[3].text.toStdString(), longest + "\ndanach");
    EXPECT_TRUE(first[0].html.contains(QStringLiteral("color:#4f4e52"))) << first[0].html.toStdString();

    page->release();
    ASSERT_FALSE(page->isBuilt());
    page->build();
    settle();
    std::vector<Shown> const again = shown();
    ASSERT_EQ(again.size(), first.size());
    for (size_t b = 0; b < first.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(again[b].name, first[b].name);
        EXPECT_EQ(again[b].time, first[b].time);
        // The HTML also holds colours and formatting, in which two documents with the same plain
        // text can differ.
        EXPECT_EQ(again[b].html, first[b].html);
        EXPECT_EQ(again[b].text, first[b].text);
    }
}

TEST_F(ChatPanel, PeerTextsShowAsTextNeverAsMarkup)
{
    // A text is decoded once and then escaped. "&amp;lt;" becomes "&lt;" and then "&amp;lt;"
    // again; decoding twice would turn it into a "<". An entity that is not known stays as text,
    // with its ampersand escaped.
    struct Row {
        std::string posted;
        std::string safe;
    } const rows[] = {
        { "a &lt; b &amp; c", "a &lt; b &amp; c" },
        { "<b>x</b>", "&lt;b&gt;x&lt;/b&gt;" },
        { "&quot;zitat&quot; &apos;s", "&quot;zitat&quot; 's" },
        { "zwei&#xA;Zeilen", "zwei\nZeilen" },
        { "&amp;lt;", "&amp;lt;" },
        { "<img src=\"http://x/y.png\"/>", "&lt;img src=&quot;http://x/y.png&quot;/&gt;" },
        { "&unknown; &", "&amp;unknown; &amp;" },
    };
    for (Row const& row : rows)
        EXPECT_EQ(ChatBase::safeText(row.posted), row.safe) << row.posted;

    mPanel.show(
        *mFacade, recordOf({ chatPosting("<i>y</i>", chatTime(2014, 12, 24, 10, 5), "<b>x</b>&#xA;a &lt; b") }), false);
    ASSERT_EQ(mPanel.blocks().size(), 1u);
    ChatRecordWidget* block = mPanel.blocks().front();
    EXPECT_EQ(messagesOf(block), "<b>x</b>\na < b");
    // The author's name is not escaped but put into a label that takes plain text only, so its
    // tags are shown as they are.
    EXPECT_EQ(block->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(block->nameLabel()->text(), "<i>y</i>");
}

TEST_F(ChatPanel, UpdatesAppendOneNewPostingOrRebuildTheList)
{
    auto const p
        = [](int minute) { return chatPosting("Bob", chatTime(2014, 12, 24, 10, minute), std::to_string(minute)); };
    mPanel.input()->setPlainText("angefangen");
    mPanel.show(*mFacade, recordOf({ p(1), p(2) }), true);
    // The first fill empties an input that holds typed text; later updates leave it alone, as the
    // end of this test shows.
    EXPECT_EQ(mPanel.input()->toPlainText(), "");
    EXPECT_EQ(mPanel.blocks().size(), 2u);
    // The first fill marks nothing new; one more posting is marked.
    EXPECT_FALSE(mPanel.blocks()[1]->showsNewMarker());
    mPanel.show(*mFacade, recordOf({ p(1), p(2), p(3) }), true);
    ASSERT_EQ(mPanel.blocks().size(), 3u);
    EXPECT_TRUE(mPanel.blocks()[2]->showsNewMarker());

    mPanel.input()->setPlainText("halb getippt");
    struct Row {
        std::vector<SmartPtr<Posting>> record;
        std::vector<std::string> shown;
    } const rows[] = {
        { { p(1), p(2), p(3) }, { "1", "2", "3" } },
        { { p(1), p(2), p(3), p(4), p(5) }, { "1", "2", "3", "4", "5" } },
        { { p(1), p(5) }, { "1", "5" } },
        { { p(1), p(3), p(5) }, { "1", "3", "5" } },
    };
    for (Row const& row : rows) {
        mPanel.show(*mFacade, recordOf(row.record), true);
        std::vector<std::string> shown;
        for (ChatRecordWidget* block : mPanel.blocks())
            shown.push_back(messagesOf(block));
        EXPECT_EQ(shown, row.shown);
    }
    EXPECT_EQ(mPanel.input()->toPlainText(), "halb getippt");
}

TEST_F(ChatPanel, TheFirstUpdateKeepsAShownPlaceholder)
{
    mPanel.input()->setPlaceHolderText("Geben Sie eine Nachricht ein");
    mPanel.resize(320, 400);
    QPixmap canvas(mPanel.size());
    // Painting is what makes the input show its placeholder; rendering into a pixmap does that
    // without a window on the screen.
    mPanel.render(&canvas);
    ASSERT_TRUE(mPanel.input()->isPlaceHolderTextCurrentlyShown());
    mPanel.show(*mFacade, recordOf({ chatPosting("Bob", chatTime(2014, 12, 24, 10, 5), "eins") }), true);
    mPanel.render(&canvas);
    // The shown placeholder is part of the input's text, so the first fill has to tell it from
    // typed text, which it would empty.
    EXPECT_EQ(mPanel.input()->toPlainText(), "Geben Sie eine Nachricht ein");
}

TEST_F(ChatPanel, ReturnSendsAndShiftOrControlReturnAddsALine)
{
    press(mPanel.input(), Qt::Key_Return);
    // An empty input is handed over as well; the key handling does not check for content.
    EXPECT_EQ(mPanel.sent, std::vector<std::string> { "" });
    mPanel.input()->setPlainText("Hallo");
    // With the cursor at the start, the expected text shows that the new lines go to the end and
    // not to the cursor.
    mPanel.input()->moveCursor(QTextCursor::Start);
    press(mPanel.input(), Qt::Key_Return, Qt::ShiftModifier);
    press(mPanel.input(), Qt::Key_Enter, Qt::ControlModifier);
    EXPECT_EQ(mPanel.input()->toPlainText(), "Hallo\n\n");
    // The Enter key of the number pad comes with a modifier of its own, which must not keep it
    // from sending.
    press(mPanel.input(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(mPanel.sent, (std::vector<std::string> { "", "Hallo\n\n" }));
    // Each of the four key presses marked the chat as read, whether it sent or added a line.
    // Setting the text from the program did not.
    EXPECT_EQ(mPanel.allRead, 4);
    press(mPanel.input(), Qt::Key_A);
    EXPECT_EQ(mPanel.allRead, 5);
}

TEST_F(ChatPanel, AnInputOfMoreThan300LinesIsCutAfterLine300)
{
    struct Row {
        QString typed;
        QString kept;
    } const rows[] = {
        { QString("x\n").repeated(305), QString("x\n").repeated(299) + "x..." },
        { QString("\n").repeated(305), QString("\n").repeated(299) + "..." },
        { QString("x\n").repeated(299) + "y", QString("x\n").repeated(299) + "y" },
    };
    for (Row const& row : rows) {
        // The cut happens within this call, through textChanged. Replacing the text emits the
        // signal again, and that run has to find nothing more to cut: the result has 299 breaks,
        // so it is within the limit.
        mPanel.input()->setPlainText(row.typed);
        EXPECT_EQ(mPanel.input()->toPlainText(), row.kept);
        EXPECT_EQ(mPanel.input()->toPlainText().count('\n'), 299);
    }
}

TEST_F(ChatPanel, TheHandleMovesTheBorderWithinTheLimits)
{
    mPanel.resize(320, 600);
    mPanel.area()->resize(320, 300);
    // Takes the current heights as the start of the drag: 300 for the list and, as the rows show,
    // 60 for the input.
    mPanel.onInitHeights();
    struct Row {
        int offset;
        int list;
        int input;
    } const rows[] = {
        { 50, 250, 110 },
        // Offsets count from the heights at the drag's start; a step out of the limits changes nothing.
        { -1, 250, 110 },
        { 221, 250, 110 },
        { 220, 80, 280 },
    };
    for (Row const& row : rows) {
        mPanel.onResizeInputOutput(row.offset);
        EXPECT_EQ(mPanel.area()->height(), row.list) << row.offset;
        EXPECT_EQ(mPanel.inputFrame()->height(), row.input) << row.offset;
    }
}
