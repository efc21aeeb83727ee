// ChatPage: one page of the chat list, its posting blocks each after a 2-pixel separator. It keeps
// every block as data (author, time, colours, its messages' HTML as UTF-8 without their colour, the
// new marker, the time it showed) and holds the blocks' widgets only while it is built: a page far from what the list
// shows is released to a spacer as high and as wide as its blocks were, and built again from its data when it comes
// near. Released, it lays its blocks' texts out as their message views would for another width when told to measure, so
// that the list keeps its height and a page built again moves nothing; a width it is told first only marks it, a drag's
// many widths cost one measure. Main thread only.
#pragma once

#include "domainmodel/DateTime.h"

#include <QFont>
#include <QRgb>
#include <QString>
#include <QWidget>

#include <limits>
#include <string>
#include <vector>

class ChatRecordWidget;
class QSpacerItem;
class QVBoxLayout;

namespace application::service {
class DO_Repository;
}

class ChatPage : public QWidget {
    Q_OBJECT

public:
    struct Block {
        QString author;
        // The first posting's HTML (UTF-8); the page gives it the text colour.
        std::string message;
        application::dm::DateTime time;
        QRgb textColor;
        QRgb nameColor;
        QRgb background;
        QRgb separator;
        bool isNew;
    };

    explicit ChatPage(application::service::DO_Repository* repository, QWidget* parent = nullptr);

    int blockCount() const { return static_cast<int>(mBlocks.size()); }
    bool isBuilt() const { return !mSpacer; }
    // The block's widget, null while the page is released or out of range.
    ChatRecordWidget* blockWidget(int block) const;

    // A new last block, its widgets made at once when the page is built.
    void addBlock(Block block);
    // A posting's HTML (UTF-8, given the text colour as the first) joins the last block.
    void appendToLast(std::string const& html, bool isNew);
    // Out of range, nothing changes.
    void expireNew(int block);

    void build();
    // Not before its blocks are laid out in their width.
    void release();
    // The list became this wide: a released page needs its height measured again, a built one
    // once it is released before its widgets were laid out in that width.
    void listWidthChanged(int width);
    bool needsMeasure() const { return !isBuilt() && mWantedWidth != mListWidth; }
    // A released page takes the height its blocks would have in the list's last width: block by
    // block until `characters` of their HTML are laid out, one block at least, going on from there
    // with the next call. Returns the characters laid out; done once needsMeasure() is false.
    qsizetype measure(qsizetype characters = std::numeric_limits<qsizetype>::max());

private:
    // A block as the page keeps it: a long chat holds thousands of these.
    struct Kept {
        // Shared with the page's earlier block of the same author.
        QString author;
        // Every posting's HTML, UTF-8, each after its length (7 bits a byte, low first).
        std::string messages;
        application::dm::DateTime time;
        QRgb textColor;
        QRgb nameColor;
        QRgb background;
        QRgb separator;
        bool isNew;
        // What the date label showed when the block was first built (empty before): built again,
        // after midnight too, it shows the same.
        QString shownTime;
        // Null while the page is released.
        ChatRecordWidget* widget = nullptr;
    };

    void makeWidgets(int block);
    bool isLaidOut() const;
    // Adds the characters of the block's HTML to `characters`.
    int textHeight(Kept const& block, qreal width, qsizetype& characters) const;

    application::service::DO_Repository* mRepository;
    QVBoxLayout* mLayout;
    std::vector<Kept> mBlocks;
    // Released: the spacer, and what the blocks' widgets had when they went.
    QSpacerItem* mSpacer = nullptr;
    // The list width the spacer's height is for, and the one the list has now.
    int mListWidth = 0;
    int mWantedWidth = 0;
    // The width the list told last, 0 before.
    int mToldWidth = 0;
    // A measure under way: its width, the blocks done and their height.
    int mMeasuringWidth = 0;
    int mMeasuredBlocks = 0;
    int mMeasuredHeight = 0;
    int mMinimumWidth = 0;
    int mTextInset = 0;
    int mBlockChrome = 0;
    qreal mDocumentMargin = 0;
    QFont mTextFont;
};
