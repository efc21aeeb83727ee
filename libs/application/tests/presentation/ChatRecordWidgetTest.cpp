// A posting block's name and date labels, its new marker and growth, and the drag handle's signals.
#include "ChatFixture.h"

#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/LineDelim.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

using application::dm::DateTime;
using application::test::chatTime;

namespace {

// Holds one block at a time. mBlock goes with the fixture object, so it outlives the base TearDown
// but is destroyed before the members of ChatFixture, mFacade among them.
class ChatBlock : public application::test::ChatFixture {
protected:
    // Each call builds the new block first and then deletes the one before, so a pointer from an
    // earlier call dangles. The fixture keeps ownership.
    ChatRecordWidget* block(DateTime time, bool isNew)
    {
        mBlock = std::make_unique<ChatRecordWidget>(
            mFacade.get(), "Bob", "erste", time, 0x4F4E52, 0xFF9900, 0xF7F7F7, isNew);
        return mBlock.get();
    }
    std::unique_ptr<ChatRecordWidget> mBlock;
};

// Only the global y varies while the local point stays at (5, 5), so a drag shows up solely in
// global coordinates. A move names no button as its cause; what is held down goes in buttons,
// which is therefore empty on a release.
void mouse(QWidget* target, QEvent::Type type, int globalY, Qt::MouseButtons buttons)
{
    QPointF const point(5, 5);
    QMouseEvent event(type, point, point, QPointF(5, globalY),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

TEST_F(ChatBlock, TheDateLabelShowsTheTimeOnTheServersDayElseTheDate)
{
    // The calendar day decides, not the time elapsed: 23:59 is about ten hours before 10:00 and
    // still gives the date, while 0:00 seen at 0:01 gives the time. Hours have no leading zero.
    struct Row {
        DateTime server;
        DateTime posting;
        char const* shown;
    } const rows[] = {
        { chatTime(2014, 12, 24, 10, 0), chatTime(2014, 12, 24, 9, 5), "9:05" },
        { chatTime(2014, 12, 24, 10, 0), chatTime(2014, 12, 23, 23, 59), "23.12.2014" },
        { chatTime(2014, 12, 24, 0, 1), chatTime(2014, 12, 24, 0, 0), "0:00" },
    };
    for (Row const& row : rows) {
        mRpc->serverTime = row.server;
        EXPECT_EQ(block(row.posting, false)->dateLabel()->text().toStdString(), row.shown);
    }
}

// A peer's name shows literally, in bold, its white space folded as rich text folds it.
TEST_F(ChatBlock, TheNameShowsLiterallyWithItsWhiteSpaceFoldedAsRichText)
{
    // Markup and an entity, outer and doubled spaces, tab and line break, and non-breaking spaces,
    // which must not be folded like the others.
    for (QString const& name : { QStringLiteral("<i>y</i> &amp;"), QStringLiteral(" Anna  (pc7) "),
             QStringLiteral("\tBob\n Bau"), QStringLiteral("A\u00A0 B\u00A0") }) {
        DateTime time = chatTime(2014, 12, 24, 9, 5);
        ChatRecordWidget block(mFacade.get(), name, "erste", time, 0x4F4E52, 0xFF9900, 0xF7F7F7, false);
        QTextDocument folded;
        // Qt's own rich text supplies the expected string. toRawText keeps non-breaking spaces,
        // which toPlainText would turn into ordinary ones.
        folded.setHtml(QStringLiteral("<b>") + name.toHtmlEscaped() + QStringLiteral("</b>"));
        EXPECT_EQ(block.nameLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(block.nameLabel()->text().toStdString(), folded.toRawText().toStdString()) << name.toStdString();
        EXPECT_TRUE(block.nameLabel()->font().bold());
    }
}

TEST_F(ChatBlock, TheNewMarkerFollowsAppendedMessagesAndTheViewGrows)
{
    ChatRecordWidget* shown = block(chatTime(2014, 12, 24, 9, 5), true);
    EXPECT_TRUE(shown->showsNewMarker());
    EXPECT_EQ(application::test::filledBackground(shown), "#f7f7f7");
    EXPECT_EQ(shown->nameLabel()->text(), "Bob");
    EXPECT_TRUE(shown->nameLabel()->font().bold());
    // The heights compared below come from the layout, so the block needs a size, has to be shown
    // and must settle first.
    shown->resize(320, 120);
    shown->show();
    settle();
    int const before = shown->messageView()->height();
    // Appending with false leaves a marker that is already set; after newExpired it does not bring
    // one back, and only true does.
    shown->appendMessage("zweite", 0x4F4E52, false);
    settle();
    EXPECT_TRUE(shown->showsNewMarker());
    EXPECT_GT(shown->messageView()->height(), before);
    EXPECT_EQ(shown->messageView()->toPlainText(), "erste\nzweite");
    shown->newExpired();
    EXPECT_FALSE(shown->showsNewMarker());
    shown->appendMessage("dritte", 0x4F4E52, false);
    EXPECT_FALSE(shown->showsNewMarker());
    shown->appendMessage("vierte", 0x4F4E52, true);
    EXPECT_TRUE(shown->showsNewMarker());
}

TEST(ChatHandle, ReportsTheDragUpwardsAndItsEnd)
{
    LineDelim handle;
    EXPECT_EQ(handle.height(), 10);
    EXPECT_EQ(handle.cursor().shape(), Qt::SplitVCursor);
    std::vector<int> offsets;
    int ends = 0;
    QObject::connect(&handle, &LineDelim::emitOffset, [&](int offset) { offsets.push_back(offset); });
    QObject::connect(&handle, &LineDelim::initSig, [&] { ++ends; });

    // Without a press before it, a move is no drag.
    mouse(&handle, QEvent::MouseMove, 280, Qt::NoButton);
    EXPECT_TRUE(offsets.empty());
    mouse(&handle, QEvent::MouseButtonPress, 300, Qt::LeftButton);
    mouse(&handle, QEvent::MouseMove, 280, Qt::LeftButton);
    mouse(&handle, QEvent::MouseMove, 310, Qt::LeftButton);
    mouse(&handle, QEvent::MouseButtonRelease, 310, Qt::NoButton);
    // Offsets count from the press, upwards positive: 300 - 280 = 20, then 300 - 310 = -10.
    // Measured from the previous move, the second would be -30. The release adds none.
    EXPECT_EQ(offsets, (std::vector<int> { 20, -10 }));
    EXPECT_EQ(ends, 1);
    // A click without a move ends a drag too.
    mouse(&handle, QEvent::MouseButtonPress, 300, Qt::LeftButton);
    mouse(&handle, QEvent::MouseButtonRelease, 300, Qt::NoButton);
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(offsets.size(), 2u);
}
