/*
 * Holds a run of chat blocks as compact data and shows them either as widgets or as one spacer in
 * their place. addBlock and appendToLast write to mBlocks and, while widgets exist, to these as
 * well; build makes the widgets again from that data. release notes the sizes that surround the
 * text before it deletes the widgets, and measure uses them to work out the height for another
 * list width, a portion a call. Only a finished measurement changes the spacer.
 */
#include "presentation/UI/ChatPage.h"

#include "UiTools.h"
#include "presentation/UI/ChatRecordWidget.h"

#include <QFrame>
#include <QLabel>
#include <QLayoutItem>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// `html` after its length in bytes, 7 bits a byte, the low ones first, the high bit set on all but
// the last: one string a block, a byte of length for a short posting.
void keepMessage(std::string& messages, std::string const& html)
{
    size_t length = html.size();
    // The loop runs at least once, so an empty html still writes a length byte of 0. 300 bytes
    // give 0xAC and 0x02: the low 7 bits are 44, with the high bit 0xAC, and 300 >> 7 is 2.
    do {
        auto byte = static_cast<unsigned char>(length & 0x7Fu);
        length >>= 7;
        if (length != 0)
            byte |= 0x80u;
        messages.push_back(static_cast<char>(byte));
    } while (length != 0);
    messages += html;
}

// Calls `take` with the HTML of each kept message in turn, given the text colour.
template <class Take> void forEachMessage(std::string const& messages, QRgb textColor, Take const& take)
{
    std::string_view const all(messages);
    size_t at = 0;
    while (at < all.size()) {
        size_t length = 0;
        unsigned shift = 0;
        unsigned char byte = 0;
        do {
            byte = static_cast<unsigned char>(all[at++]);
            length |= static_cast<size_t>(byte & 0x7Fu) << shift;
            shift += 7;
        } while ((byte & 0x80u) != 0 && at < all.size());
        std::string_view const html = all.substr(at, length);
        // substr stops at the end of the data; stepping by what it gave, not by the length read,
        // keeps the position within the data.
        at += html.size();
        take(QString::fromUtf8(tools::color(textColor, std::string(html))));
    }
}

} // namespace

ChatPage::ChatPage(application::service::DO_Repository* repository, QWidget* parent)
    : QWidget(parent)
    , mRepository(repository)
    , mLayout(new QVBoxLayout(this))
{
    // Exactly as high as its blocks ask, never squeezed or stretched.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mLayout->setSpacing(0);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSizeConstraint(QLayout::SetMinimumSize);
}

ChatRecordWidget* ChatPage::blockWidget(int block) const
{
    if (block < 0 || block >= blockCount())
        return nullptr;
    return mBlocks[static_cast<size_t>(block)].widget;
}

void ChatPage::addBlock(Block block)
{
    Kept kept { std::move(block.author), {}, block.time, block.textColor, block.nameColor, block.background,
        block.separator, block.isNew, {}, nullptr };
    for (auto earlier = mBlocks.rbegin(); earlier != mBlocks.rend(); ++earlier) {
        if (earlier->author == kept.author) {
            kept.author = earlier->author;
            break;
        }
    }
    // A block gets at least this one message; makeWidgets relies on it, as the first message
    // creates the widget it then uses.
    keepMessage(kept.messages, block.message);
    mBlocks.push_back(std::move(kept));
    if (isBuilt())
        makeWidgets(blockCount() - 1);
}

void ChatPage::appendToLast(std::string const& html, bool isNew)
{
    if (mBlocks.empty())
        return;
    Kept& block = mBlocks.back();
    keepMessage(block.messages, html);
    block.isNew = block.isNew || isNew;
    if (block.widget)
        block.widget->appendMessage(QString::fromUtf8(tools::color(block.textColor, html)), block.textColor, isNew);
}

// The flag is cleared in the data too, otherwise the next build would create the block as new
// again.
void ChatPage::expireNew(int block)
{
    if (block < 0 || block >= blockCount())
        return;
    Kept& kept = mBlocks[static_cast<size_t>(block)];
    kept.isNew = false;
    if (kept.widget)
        kept.widget->newExpired();
}

void ChatPage::makeWidgets(int index)
{
    Kept& block = mBlocks[static_cast<size_t>(index)];
    auto* line = new QFrame();
    line->setFixedHeight(2);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPalette colors = line->palette();
    colors.setColor(QPalette::Window, QColor(block.separator));
    line->setPalette(colors);
    line->setAutoFillBackground(true);

    // The same steps as the postings took when they came: the same document, the same height.
    application::dm::DateTime time = block.time;
    ChatRecordWidget* widget = nullptr;
    forEachMessage(block.messages, block.textColor, [&](QString const& html) {
        if (!widget)
            widget = new ChatRecordWidget(mRepository, block.author, html, time, block.textColor, block.nameColor,
                block.background, block.isNew, block.shownTime);
        else
            widget->appendMessage(html, block.textColor);
    });
    // The label's text is kept from the first build and handed to the widget in later ones. If the
    // block before shows the same, its QString is taken, so that both share one buffer.
    if (block.shownTime.isEmpty()) {
        block.shownTime = widget->dateLabel()->text();
        if (index > 0 && mBlocks[static_cast<size_t>(index) - 1].shownTime == block.shownTime)
            block.shownTime = mBlocks[static_cast<size_t>(index) - 1].shownTime;
    }
    // As high as its messages ask, never squeezed: a squeezed block moves the ones below.
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    mLayout->addWidget(line);
    mLayout->setAlignment(line, Qt::AlignTop);
    mLayout->addWidget(widget);
    block.widget = widget;
}

void ChatPage::build()
{
    if (isBuilt())
        return;
    // removeItem only takes the spacer out and does not delete it; deleting it first would leave
    // the layout with a dangling pointer.
    mLayout->removeItem(mSpacer);
    delete mSpacer;
    mSpacer = nullptr;
    for (int block = 0; block < blockCount(); ++block)
        makeWidgets(block);
}

// Compares real sizes with wanted ones: the page with its layout's hint, the wrap width of each
// text with its viewport, views and blocks with the height their content asks. Document sizes are
// fractions, hence the rounding.
bool ChatPage::isLaidOut() const
{
    if (height() != mLayout->sizeHint().height())
        return false;
    for (Kept const& block : mBlocks) {
        ChatRecordWidget const* const widget = block.widget;
        QTextBrowser const* const view = widget ? widget->messageView() : nullptr;
        if (!view || std::lround(view->document()->textWidth()) != view->viewport()->width()
            || std::lround(view->document()->size().height()) != view->height()
            || widget->height() != widget->sizeHint().height())
            return false;
    }
    return true;
}

void ChatPage::release()
{
    // Its height is kept: taken while its blocks still grow into their width, it would be short.
    if (!isBuilt() || mBlocks.empty() || !isLaidOut())
        return;
    ChatRecordWidget const* const first = mBlocks.front().widget;
    QTextDocument const* const document = first->messageView()->document();
    mListWidth = width();
    // A list that became wider or narrower since the page was laid out wants it measured again.
    mWantedWidth = mToldWidth > 0 ? mToldWidth : mListWidth;
    mMeasuringWidth = 0;
    mMeasuredBlocks = 0;
    mMeasuredHeight = 0;
    mMinimumWidth = mLayout->minimumSize().width();
    // Taken from the first block and used for all: a page 500 wide with text wrapped at 460 gives
    // 40, so a width of 600 is measured with text at 560.
    mTextInset = width() - static_cast<int>(std::lround(document->textWidth()));
    mBlockChrome = first->height() - first->messageView()->height();
    mDocumentMargin = document->documentMargin();
    mTextFont = document->defaultFont();
    // Read before the items go, as an emptied layout no longer asks for this height.
    int const height = this->height();
    while (QLayoutItem* item = mLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (Kept& block : mBlocks) {
        block.widget = nullptr;
        block.messages.shrink_to_fit();
    }
    mSpacer = new QSpacerItem(mMinimumWidth, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    mLayout->addItem(mSpacer);
}

// A built page follows the width through its layout and only remembers it for release; a released
// one needs a new measurement.
void ChatPage::listWidthChanged(int width)
{
    mToldWidth = width;
    if (!isBuilt())
        mWantedWidth = width;
}

qsizetype ChatPage::measure(qsizetype characters)
{
    if (!needsMeasure())
        return 0;
    // A width that changed midway discards the partial sum, since heights for different widths
    // cannot be added.
    if (mMeasuringWidth != mWantedWidth) {
        mMeasuringWidth = mWantedWidth;
        mMeasuredBlocks = 0;
        mMeasuredHeight = 0;
    }
    qreal const textWidth = std::max(mMeasuringWidth, mMinimumWidth) - mTextInset;
    qsizetype done = 0;
    do {
        Kept const& block = mBlocks[static_cast<size_t>(mMeasuredBlocks)];
        // 2 is the separator's height from makeWidgets; with a chrome of 20 and a text of 38 the
        // block adds 60. At least one block is done a call, however small the budget.
        mMeasuredHeight += 2 + mBlockChrome + textHeight(block, textWidth, done);
        ++mMeasuredBlocks;
    } while (mMeasuredBlocks < blockCount() && done < characters);
    if (mMeasuredBlocks == blockCount()) {
        mListWidth = mMeasuringWidth;
        mSpacer->changeSize(mMinimumWidth, mMeasuredHeight, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A spacer already in a layout takes effect with its new size only once the layout is
        // invalidated.
        mLayout->invalidate();
    }
    return done;
}

// Lays the text out in a throwaway document with the font and margin that release noted from a
// real block. If its result differed from the widget's height, the page would change its height
// when it is built.
int ChatPage::textHeight(Kept const& block, qreal width, qsizetype& characters) const
{
    QTextDocument document;
    document.setDefaultFont(mTextFont);
    document.setDocumentMargin(mDocumentMargin);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    QTextCursor cursor(&document);
    bool first = true;
    forEachMessage(block.messages, block.textColor, [&](QString const& html) {
        characters += html.size();
        if (first) {
            cursor.insertHtml(html);
            first = false;
            return;
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertHtml(QStringLiteral("<br/>") + html);
    });
    document.setTextWidth(width);
    return static_cast<int>(std::lround(document.size().height()));
}
