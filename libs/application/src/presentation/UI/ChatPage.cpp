#include "presentation/UI/ChatPage.h"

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
    return mWidgets[static_cast<size_t>(block)];
}

void ChatPage::addBlock(Block block)
{
    mBlocks.push_back(std::move(block));
    mWidgets.push_back(nullptr);
    mShownTimes.emplace_back();
    if (isBuilt())
        makeWidgets(blockCount() - 1);
}

void ChatPage::appendToLast(QString const& html, bool isNew)
{
    if (mBlocks.empty())
        return;
    Block& block = mBlocks.back();
    block.messages.append(html);
    block.isNew = block.isNew || isNew;
    if (ChatRecordWidget* widget = mWidgets.back())
        widget->appendMessage(html, block.textColor, isNew);
}

void ChatPage::expireNew(int block)
{
    if (block < 0 || block >= blockCount())
        return;
    mBlocks[static_cast<size_t>(block)].isNew = false;
    if (ChatRecordWidget* widget = mWidgets[static_cast<size_t>(block)])
        widget->newExpired();
}

void ChatPage::makeWidgets(int index)
{
    Block const& block = mBlocks[static_cast<size_t>(index)];
    QString& shownTime = mShownTimes[static_cast<size_t>(index)];
    auto* line = new QFrame();
    line->setFixedHeight(2);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QPalette colors = line->palette();
    colors.setColor(QPalette::Window, QColor(block.separator));
    line->setPalette(colors);
    line->setAutoFillBackground(true);

    // The same steps as the postings took when they came: the same document, the same height.
    application::dm::DateTime time = block.time;
    auto* widget = new ChatRecordWidget(mRepository, block.author, block.messages.front(), time, block.textColor,
        block.nameColor, block.background, block.isNew, shownTime);
    shownTime = widget->dateLabel()->text();
    for (qsizetype joined = 1; joined < block.messages.size(); ++joined)
        widget->appendMessage(block.messages[joined], block.textColor);
    // As high as its messages ask, never squeezed: a squeezed block moves the ones below.
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    mLayout->addWidget(line);
    mLayout->setAlignment(line, Qt::AlignTop);
    mLayout->addWidget(widget);
    mWidgets[static_cast<size_t>(index)] = widget;
}

void ChatPage::build()
{
    if (isBuilt())
        return;
    mLayout->removeItem(mSpacer);
    delete mSpacer;
    mSpacer = nullptr;
    for (int block = 0; block < blockCount(); ++block)
        makeWidgets(block);
}

bool ChatPage::isLaidOut() const
{
    if (height() != mLayout->sizeHint().height())
        return false;
    for (ChatRecordWidget const* widget : mWidgets) {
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
    ChatRecordWidget const* const first = mWidgets.front();
    QTextDocument const* const document = first->messageView()->document();
    mListWidth = width();
    // A list that became wider or narrower since the page was laid out wants it measured again.
    mWantedWidth = mToldWidth > 0 ? mToldWidth : mListWidth;
    mMeasuringWidth = 0;
    mMeasuredBlocks = 0;
    mMeasuredHeight = 0;
    mMinimumWidth = mLayout->minimumSize().width();
    mTextInset = width() - static_cast<int>(std::lround(document->textWidth()));
    mBlockChrome = first->height() - first->messageView()->height();
    mDocumentMargin = document->documentMargin();
    mTextFont = document->defaultFont();
    int const height = this->height();
    while (QLayoutItem* item = mLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::fill(mWidgets.begin(), mWidgets.end(), nullptr);
    mSpacer = new QSpacerItem(mMinimumWidth, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
    mLayout->addItem(mSpacer);
}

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
    if (mMeasuringWidth != mWantedWidth) {
        mMeasuringWidth = mWantedWidth;
        mMeasuredBlocks = 0;
        mMeasuredHeight = 0;
    }
    qreal const textWidth = std::max(mMeasuringWidth, mMinimumWidth) - mTextInset;
    qsizetype done = 0;
    do {
        Block const& block = mBlocks[static_cast<size_t>(mMeasuredBlocks)];
        mMeasuredHeight += 2 + mBlockChrome + textHeight(block, textWidth);
        ++mMeasuredBlocks;
        for (QString const& html : block.messages)
            done += html.size();
    } while (mMeasuredBlocks < blockCount() && done < characters);
    if (mMeasuredBlocks == blockCount()) {
        mListWidth = mMeasuringWidth;
        mSpacer->changeSize(mMinimumWidth, mMeasuredHeight, QSizePolicy::Minimum, QSizePolicy::Fixed);
        mLayout->invalidate();
    }
    return done;
}

int ChatPage::textHeight(Block const& block, qreal width) const
{
    QTextDocument document;
    document.setDefaultFont(mTextFont);
    document.setDocumentMargin(mDocumentMargin);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    QTextCursor cursor(&document);
    cursor.insertHtml(block.messages.front());
    for (qsizetype joined = 1; joined < block.messages.size(); ++joined) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertHtml(QStringLiteral("<br/>") + block.messages[joined]);
    }
    document.setTextWidth(width);
    return static_cast<int>(std::lround(document.size().height()));
}
