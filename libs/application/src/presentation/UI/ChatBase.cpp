/*
 * Shows a chat record as a scrolling list of pages and keeps the reader's place while their
 * heights change. updateChatRecordView chooses between appending and rebuilding; appendPosting
 * turns a posting into HTML and joins it to the last block or starts a new one. Scrolling,
 * resizing and new pages queue placePages, which builds pages near the view, releases distant ones
 * and leaves measuring to measurePages in slices. mFollowsEnd, mAnchor and mAnchorOffset describe
 * the place that keepPlace restores. The setup methods build on one another, so a frame must exist
 * before its contents.
 */
#include "presentation/UI/ChatBase.h"

#include "UiTools.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/UI/ChatPage.h"
#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/EmoticonsButtonGroup.h"
#include "presentation/UI/LineDelim.h"
#include "presentation/UI/MultiLineInput.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QString chatBaseText(std::string const& text)
{
    // The length is passed along, so a NUL byte inside the text does not cut it short.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The XML escapes a sender writes; decoded once, so "&amp;lt;" stays the text "&lt;".
struct XmlEscape {
    char const* escaped;
    char decoded;
};
// Matched exactly, case included. Another entity such as "&copy;" is not decoded: its ampersand is
// escaped later and the reader sees the entity as typed.
XmlEscape const cXmlEscapes[] = {
    { "&amp;", '&' },
    { "&lt;", '<' },
    { "&gt;", '>' },
    { "&quot;", '"' },
    { "&apos;", '\'' },
    { "&#xA;", '\n' },
};

// The message HTML (UTF-16 characters) one turn of the event loop lays out to measure released
// pages: about 4 ms in a Release build, a quarter of a frame, the rest left to input and painting.
// Counted, not timed: a slower or busier machine takes as many turns to settle.
constexpr qsizetype cMeasuredPerTurn = 8192;

} // namespace

ChatBase::ChatBase(QWidget* parent)
    : QWidget(parent)
    , mDelimiter(new LineDelim())
    , mFont(QStringLiteral("Interstate-Light"))
{
}

ChatBase::~ChatBase()
{
    disconnect_all();
    mMe = nullptr;
    mProjection = nullptr;
    mShownCount = 0;
    // Pieces a subclass never placed have no Qt parent to free them.
    if (mDelimiter && !mDelimiter->parent())
        delete mDelimiter;
    if (mFrameInput && !mFrameInput->parent())
        delete mFrameInput;
    if (mOutput && !mOutput->parent())
        delete mOutput;
}

// Decodes first and then escapes, so that raw and escaped input come out alike: "a<b" and "a&lt;b"
// both give "a&lt;b". The result holds no bare angle bracket or double quote, and its ampersands
// begin escapes written here. A decoded apostrophe or line feed stays a plain character.
std::string ChatBase::safeText(std::string const& postingText)
{
    std::string decoded;
    decoded.reserve(postingText.size());
    for (size_t at = 0; at < postingText.size();) {
        bool matched = false;
        if (postingText[at] == '&') {
            for (XmlEscape const& escape : cXmlEscapes) {
                // compare limits the length to what is left of the text, so a cut-off "&am" at the
                // end does not match and is not read past.
                if (postingText.compare(at, std::char_traits<char>::length(escape.escaped), escape.escaped) == 0) {
                    decoded.push_back(escape.decoded);
                    at += std::char_traits<char>::length(escape.escaped);
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            decoded.push_back(postingText[at++]);
    }
    std::string safe;
    safe.reserve(decoded.size());
    for (char c : decoded) {
        switch (c) {
        case '&':
            safe.append("&amp;");
            break;
        case '<':
            safe.append("&lt;");
            break;
        case '>':
            safe.append("&gt;");
            break;
        case '"':
            safe.append("&quot;");
            break;
        default:
            safe.push_back(c);
        }
    }
    return safe;
}

std::string ChatBase::postingText(SmartPtr<application::dm::Posting> const& posting) const
{
    return safeText(posting->postingText());
}

// The order is needed: the font before the output that takes it, the tool frame before the button
// inside it, the scroll area and the output before they are joined. The layout is returned so that
// the caller can add its own pieces below the list.
QVBoxLayout* ChatBase::setupRecordPanel(QString const& name, QSizePolicy::Policy vertical, QString const& copyTip)
{
    if (objectName().isEmpty())
        setObjectName(name);
    resize(318, 287);
    QSizePolicy policy(QSizePolicy::Expanding, vertical);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);

    setupFont();
    setupFrameTool();
    setupCopyButton();
    mCopyButton->setToolTip(copyTip);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mFrameTool);
    setupScrollArea();
    setupChatOutput();
    layout->addWidget(createUpperLine());
    layout->addSpacing(0);
    // The scroll area takes ownership of the list here; until then it has no parent. The list
    // already has its layout, which the scroll area needs to size it.
    mScrollArea->setWidget(mOutput);
    layout->addWidget(mScrollArea);
    return layout;
}

void ChatBase::setupFont()
{
    mFont = QFont(QStringLiteral("Interstate-Light"));
    mFont.setPixelSize(14);
}

void ChatBase::setupFrameTool()
{
    mFrameTool = new QFrame(this);
    mFrameTool->setObjectName(QStringLiteral("frameTool"));
    mFrameTool->setMinimumSize(0, 42);
    mFrameTool->setMaximumSize(16777215, 42);
    mFrameTool->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    mFrameTool->setFrameShape(QFrame::NoFrame);
    mFrameTool->setFrameShadow(QFrame::Plain);
    mFrameTool->setLineWidth(0);
}

void ChatBase::setupCopyButton()
{
    mCopyButton = new QPushButton(mFrameTool);
    mCopyButton->setObjectName(QStringLiteral("pushButtonCopyContent"));
    mCopyButton->setFixedSize(17, 19);
    mCopyButton->setCursor(Qt::PointingHandCursor);
    mCopyButton->setFocusPolicy(Qt::TabFocus);
    mCopyButton->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background-image: url(:/shared/copy_normal.png); background-repeat: no-repeat; }"
        " QPushButton:hover { background-image: url(:/shared/copy_hover.png); }"));
    auto* layout = new QHBoxLayout(mFrameTool);
    layout->setObjectName(QStringLiteral("horizontalLayout_2"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 20, 0);
    layout->addItem(new QSpacerItem(276, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(mCopyButton);
}

void ChatBase::setupScrollArea()
{
    mScrollArea = new QScrollArea(this);
    mScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mScrollArea->setMinimumSize(0, 0);
    mScrollArea->setMaximumSize(16777215, 16777215);
    mScrollArea->setContentsMargins(0, 0, 0, 0);
    mScrollArea->setFrameShape(QFrame::NoFrame);
    mScrollArea->setFrameShadow(QFrame::Plain);
    // On the scroll bars only: a style sheet on the area would reach every widget of every block
    // and cost each its own style rules.
    for (QScrollBar* bar : { mScrollArea->verticalScrollBar(), mScrollArea->horizontalScrollBar() })
        bar->setStyleSheet(QStringLiteral("border: none; margin: 0 0 0 0;"));
    // The list follows the width of the view, and its height may exceed the view by what its
    // layout asks for.
    mScrollArea->setWidgetResizable(true);
    QScrollBar* const bar = mScrollArea->verticalScrollBar();
    // A move by the person sets a new place to keep. A move made by keepPlace does not, as it
    // would replace the anchor with whatever lies at the top halfway through a layout.
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!mKeepingPlace)
            rememberPlace();
        placePagesLater();
    });
    // The range changes when pages grow, shrink or are added, which would shift the text under the
    // reader.
    QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] {
        keepPlace();
        placePagesLater();
    });
    mScrollArea->viewport()->installEventFilter(this);
}

void ChatBase::setupChatOutput()
{
    mOutput = new QWidget();
    mOutput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mOutput->setMinimumSize(0, 0);
    mOutput->setMaximumSize(16777215, 16777215);
    mOutput->setFont(mFont);
    mOutput->setContentsMargins(0, 0, 0, 0);
    setupListLayout();
}

void ChatBase::setupListLayout()
{
    auto* layout = new QVBoxLayout(mOutput);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    // The list is made at once as high as its pages ask, before they are placed: laid out in the
    // height it had, the pages would be squeezed and every one of them moved with each posting.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Takes the spare height above the pages, so a short chat sits at the bottom of the view. It
    // has no widget, so the casts to ChatPage in the loops over this list skip it.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));
}

QFrame* ChatBase::createUpperLine() const
{
    auto* line = new QFrame();
    line->setObjectName(QStringLiteral("upperLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setContentsMargins(0, 0, 0, 0);
    line->setStyleSheet(QStringLiteral("color: #CBC2C2;"));
    return line;
}

QFrame* ChatBase::createLowerLine() const
{
    auto* line = new QFrame();
    line->setObjectName(QStringLiteral("lowerLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("color: #CBC2C2;"));
    return line;
}

void ChatBase::setupFrameInput()
{
    mFrameInput = new QFrame();
    mFrameInput->setObjectName(QStringLiteral("frameInput"));
    mFrameInput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mFrameInput->setMinimumSize(0, 0);
    mFrameInput->setMaximumSize(16777215, 16777215);
    mFrameInput->setAutoFillBackground(false);
    mFrameInput->setStyleSheet(QStringLiteral("background-color:white"));
    mFrameInput->setFrameShape(QFrame::Box);
    mFrameInput->setFrameShadow(QFrame::Sunken);
    // The same 60 is the least height onResizeInputOutput allows.
    mFrameInput->setFixedHeight(60);
}

void ChatBase::setupChatInput()
{
    mInput = new MultiLineInput(mFrameInput);
    mInput->setObjectName(QStringLiteral("chatInput"));
    mInput->setFont(mFont);
    mInput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mInput->viewport()->setCursor(Qt::IBeamCursor);
    mInput->setFocusPolicy(Qt::StrongFocus);
    mInput->setStyleSheet(QStringLiteral("background-color:rgb(255, 255, 255); font-family: \"Interstate-Light\";"));
    mInput->setFrameShape(QFrame::Panel);
    mInput->setFrameShadow(QFrame::Plain);
    mInput->setLineWidth(0);
    mInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mInput->setTabChangesFocus(true);
}

void ChatBase::setupEmoticonButton()
{
    mEmoticonButton = new QPushButton(mFrameInput);
    mEmoticonButton->setObjectName(QStringLiteral("pushButtonEmoticon"));
    mEmoticonButton->setFixedSize(27, 30);
    mEmoticonButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mEmoticonButton->setCursor(Qt::PointingHandCursor);
    // A click on the button leaves the keyboard focus, and with it the cursor, in the input.
    mEmoticonButton->setFocusPolicy(Qt::NoFocus);
    mEmoticonButton->setAutoFillBackground(false);
    mEmoticonButton->setToolTip(tr("Emoticon einfügen"));
    // The selector limits the style to the button itself; without it the tool tip would take it on
    // too.
    mEmoticonButton->setStyleSheet(
        QStringLiteral("#pushButtonEmoticon { background-color: white; background-repeat: no-repeat; border: none; }"));
    mEmoticonButton->setIcon(QIcon(QStringLiteral(":/emoticon/emoticon_grin.png")));
    mEmoticonButton->setIconSize(QSize(16, 16));
    mEmoticonButton->setFlat(false);
}

void ChatBase::setupChatInputArea()
{
    setupFrameInput();
    auto* layout = new QHBoxLayout(mFrameInput);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setContentsMargins(10, 5, 10, 5);
    setupChatInput();
    setupEmoticonButton();
    layout->addWidget(mInput);
    layout->addWidget(mEmoticonButton, 0, Qt::AlignRight);
}

// With the count at 0 the next updateChatRecordView clears the output before it shows anything, so
// postings of two bindings do not mix.
void ChatBase::unbindData()
{
    checkThread("ChatBase::unbindData");
    disconnect_all();
    mMe = nullptr;
    mProjection = nullptr;
    mShownCount = 0;
}

// Compares the record with the count and the last key shown earlier. An equal count is taken as no
// change. isNew reaches just the single append; after a rebuild no posting is marked as new.
void ChatBase::updateChatRecordView(
    application::service::DO_Repository& repository, application::dm::ChatRecord const& record, bool isNew)
{
    checkThread("ChatBase::updateChatRecordView");
    if (mShownCount == 0)
        clearOutput();
    auto const count = static_cast<uint32_t>(record.size());
    if (count == mShownCount)
        return;
    // One more posting is appended when it is the record's last: one of another participant may
    // come in earlier than the last shown.
    bool const oneAtTheEnd
        = count == mShownCount + 1 && (mShownCount == 0 || std::prev(record.end(), 2)->first == mLastShownKey);
    // With 5 shown and 6 in the record, the fifth key must still be mLastShownKey. If the new
    // posting went in third, the fifth key is another one and the list is rebuilt. When nothing
    // was shown, the key is not looked at, since a record of one has no second-last entry.
    if (oneAtTheEnd) {
        appendToChat(repository, std::prev(record.end())->second, isNew);
    } else {
        // Grown by several, in between or shrunk: appending it all again would show postings twice.
        if (mShownCount != 0)
            clearList();
        appendToChat(repository, record);
    }
    mShownCount = count;
    // An empty record has no last key. The old one may stay, because it is not compared while the
    // count is 0.
    if (count != 0)
        mLastShownKey = std::prev(record.end())->first;
}

// Leaves mFollowsEnd as it is: after clearList it is true, so a rebuilt list opens at its end.
void ChatBase::appendToChat(application::service::DO_Repository& repository, application::dm::ChatRecord const& record)
{
    checkThread("ChatBase::appendToChat");
    // The list's size hint walks every block: taken once, not once per posting.
    for (auto const& [key, posting] : record)
        appendPosting(repository, posting, false);
    showAppended();
}

void ChatBase::appendToChat(
    application::service::DO_Repository& repository, SmartPtr<application::dm::Posting> const& posting, bool isNew)
{
    checkThread("ChatBase::appendToChat");
    appendPosting(repository, posting, isNew);
    // A new posting brings the list's end into sight, also to a person who scrolled up.
    mFollowsEnd = true;
    mAnchor = nullptr;
    showAppended();
}

void ChatBase::showAppended()
{
    // The scroll area sizes the list to what its layout asks once that is laid out again, and the
    // list is drawn with the next paint: both at once here would lay out and draw the whole list
    // for every posting.
    if (mScrollArea)
        mScrollArea->viewport()->update();
}

// Returns the page that takes the next block and starts another when there is none yet or the last
// holds cBlocksPerPage.
ChatPage& ChatBase::pageWithRoom(application::service::DO_Repository& repository)
{
    if (!mCurrentPage || mCurrentPage->blockCount() == cBlocksPerPage) {
        mCurrentPage = new ChatPage(&repository);
        // eventFilter must hear when the page moves or is laid out again, to keep the reader's
        // place.
        mCurrentPage->installEventFilter(this);
        mOutput->layout()->addWidget(mCurrentPage);
        // The page before is no longer the last: it may go once it is out of sight.
        placePagesLater();
    }
    return *mCurrentPage;
}

// Gathers the requests of one turn into a single pass: a burst of scroll signals queues one call.
// With this object as the context, a call still queued is dropped when the object is destroyed.
void ChatBase::placePagesLater()
{
    if (mPlacingPages)
        return;
    mPlacingPages = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before the pass, so a request that arises during it queues another one and is
            // not lost.
            mPlacingPages = false;
            placePages();
        },
        Qt::QueuedConnection);
}

// Example: with a view 400 high at value 1000, pages that touch 600 to 1800 are built and pages
// outside 200 to 2200 are released. Those in between stay as they are.
void ChatBase::placePages()
{
    if (!mScrollArea || !mOutput || !mOutput->isVisible())
        return;
    QLayout const* const list = mOutput->layout();
    int const shown = mScrollArea->viewport()->height();
    int const value = mScrollArea->verticalScrollBar()->value();
    // Built within a view's height of what is shown, before it comes into sight; released beyond
    // two, so that a page at the border is not made and dropped by turns.
    auto const within = [&](ChatPage const* page, int views) {
        return page->y() < value + shown + views * shown && page->y() + page->height() > value - views * shown;
    };
    for (int i = 0; i < list->count(); ++i) {
        auto* page = qobject_cast<ChatPage*>(list->itemAt(i)->widget());
        // The current page still takes new postings, so it is not released whatever its distance.
        if (!page || page == mCurrentPage)
            continue;
        if (within(page, 1))
            page->build();
        else if (!within(page, 2))
            page->release();
        if (page->needsMeasure())
            measurePagesLater();
    }
}

void ChatBase::measurePagesLater()
{
    if (mMeasuringPages)
        return;
    mMeasuringPages = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            mMeasuringPages = false;
            measurePages();
        },
        Qt::QueuedConnection);
}

// Works from the newest page back, so the heights near the end settle first. What a page spends is
// taken off the budget: if the first uses 5000 of 8192, the next gets 3192. When the budget is
// used up or a page is unfinished, the rest waits for another turn, so input and painting come in
// between.
void ChatBase::measurePages()
{
    if (!mOutput)
        return;
    QLayout const* const list = mOutput->layout();
    qsizetype left = cMeasuredPerTurn;
    for (int i = list->count() - 1; i >= 0; --i) {
        auto* page = qobject_cast<ChatPage*>(list->itemAt(i)->widget());
        if (!page || !page->needsMeasure())
            continue;
        if (left <= 0) {
            measurePagesLater();
            return;
        }
        left -= page->measure(left);
        if (page->needsMeasure()) {
            measurePagesLater();
            return;
        }
    }
}

// The widget must lie inside mOutput. Without any page the result is 0.
int ChatBase::placeInList(QWidget const* widget) const
{
    // Measured from the first page: while a page is laid out again, the spacer above the pages may
    // take the list's spare height for a moment and move them all.
    QLayout const* const list = mOutput->layout();
    for (int i = 0; i < list->count(); ++i)
        if (QWidget const* const first = qobject_cast<ChatPage*>(list->itemAt(i)->widget()))
            return widget->mapTo(mOutput, QPoint(0, 0)).y() - first->y();
    return 0;
}

// At the bottom of the range the place is simply the end. Otherwise the anchor is the first block
// that reaches below the top of the view, and mAnchorOffset is how far the view's top lies below
// the top of that block.
void ChatBase::rememberPlace()
{
    QScrollBar const* const bar = mScrollArea->verticalScrollBar();
    int const value = bar->value();
    mFollowsEnd = value >= bar->maximum();
    mAnchor = nullptr;
    if (mFollowsEnd)
        return;
    QLayout const* const list = mOutput->layout();
    for (int i = 0; i < list->count() && !mAnchor; ++i) {
        auto* page = qobject_cast<ChatPage*>(list->itemAt(i)->widget());
        if (!page || page->y() + page->height() <= value)
            continue;
        // The page is the anchor until a block is found: blockWidget can give null, and then the
        // page itself has to do.
        mAnchor = page;
        for (int b = 0; b < page->blockCount(); ++b) {
            ChatRecordWidget* const block = page->blockWidget(b);
            if (block && page->y() + block->y() + block->height() > value) {
                mAnchor = block;
                break;
            }
        }
    }
    if (mAnchor)
        mAnchorOffset = value - placeInList(mAnchor);
}

// Example: with value 1000 and the anchor at 940 the offset is 60. If the pages above grow by 200,
// the anchor is at 1140 and the bar goes to 1200, so the same line stays at the top. With neither
// end nor anchor to hold on to, the bar is left alone.
void ChatBase::keepPlace()
{
    if (!mScrollArea || !mOutput)
        return;
    QScrollBar* const bar = mScrollArea->verticalScrollBar();
    int wanted = bar->maximum();
    if (!mFollowsEnd) {
        if (!mAnchor)
            return;
        wanted = placeInList(mAnchor) + mAnchorOffset;
    }
    if (wanted == bar->value())
        return;
    mKeepingPlace = true;
    // setValue keeps to the present range. If the list has yet to grow, the bar stops short and
    // the next rangeChanged leads here again. Its valueChanged arrives during this call, hence the
    // flag around it.
    bar->setValue(wanted);
    mKeepingPlace = false;
}

// A null posting is skipped here, though updateChatRecordView counts it with the rest of the
// record.
void ChatBase::appendPosting(
    application::service::DO_Repository& repository, SmartPtr<application::dm::Posting> const& posting, bool isNew)
{
    if (!posting)
        return;
    // Own is decided by name: the author must equal displayName(). An own posting is not marked as
    // new and starts no chat timer.
    bool const own = posting->author() == displayName();
    QRgb const nameColor = own ? cTextColor : cOtherNameColor;
    QRgb const background = own ? cOwnBackground : cOtherBackground;
    QRgb const separator = own ? cOtherBackground : cOwnBackground;
    if (own)
        isNew = false;

    // Without its colour: the page gives it the text colour.
    std::string html = tools::html(postingText(posting));
    std::string const escapedBreak = "&#xA;";
    std::string const lineBreak = "<br/>";
    // The search goes on behind the inserted tag, so "a&#xA;b" becomes "a<br/>b" and replaced text
    // is not scanned again.
    for (size_t at = html.find(escapedBreak); at != std::string::npos;
         at = html.find(escapedBreak, at + lineBreak.size()))
        html.replace(at, escapedBreak.size(), lineBreak);

    application::dm::DateTime time = posting->time();
    // Postings of one author whose times give the same text share a block. The page is checked
    // too: clearList drops it but leaves mLastAuthor and mLastTime, so the first posting of a
    // rebuilt list could otherwise join a block that is gone.
    bool const joins = posting->author() == mLastAuthor
        && mLastTime.ToSimpleTimeString(false) == time.ToSimpleTimeString(false) && mCurrentPage;
    if (joins) {
        mCurrentPage->appendToLast(html, isNew);
    } else {
        mLastTime = time;
        mLastAuthor = posting->author();
        pageWithRoom(repository)
            .addBlock({ chatBaseText(posting->author()), std::move(html), time, cTextColor, nameColor, background,
                separator, isNew });
    }
    if (!own)
        setupChatTimer(posting);
}

// The old layout has to be deleted before setupListLayout, because a widget that still has a
// layout does not accept another.
void ChatBase::clearList()
{
    if (QLayout* old = mOutput->layout()) {
        while (QLayoutItem* item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    // Set before the bar is touched: setMaximum emits signals at once, while the list has no
    // layout. In following mode keepPlace needs just the bar, and the layout is not asked for.
    mFollowsEnd = true;
    mAnchor = nullptr;
    if (mScrollArea)
        mScrollArea->verticalScrollBar()->setMaximum(0);
    setupListLayout();
    // The old layout had raised the list's minimum to the height of its pages; left in place, the
    // emptied list would stay that high.
    mOutput->setMinimumSize(0, 0);
    mCurrentPage = nullptr;
}

void ChatBase::clearOutput()
{
    clearList();
    // The placeholder is no typed text: emptied here, the input would show neither until focused.
    if (mInput && !mInput->isPlaceHolderTextCurrentlyShown())
        mInput->clear();
}

// The bound user comes first, then the name in mAbstract. With neither the name is empty.
// appendPosting tells own postings from others by this.
std::string ChatBase::displayName() const
{
    if (mMe)
        return mMe->displayName();
    if (mAbstract)
        return mAbstract->loggedOnUserName;
    return {};
}

application::dm::UserIdentity ChatBase::userIdentity() const
{
    return mMe ? mMe->userIdentity() : application::dm::UserIdentity(std::string());
}

// A supporter must be assigned to the inquiry or reserved for it; another user skips that test.
// For both the server must be connected and the inquiry active and not finished.
bool ChatBase::meCanEditEntries() const
{
    if (!mProjection || !mMe || !mProjection->isConnectedToServer())
        return false;
    if (mMe->isSupporter()) {
        // The static cast relies on the isSupporter() check just above.
        SmartPtr<application::dm::Supporter> const supporter
            = hx::smart_ptr::static_pointer_cast<application::dm::Supporter>(mMe);
        if (!mProjection->isAssignedSupporter(supporter) && !mProjection->isReservedSupporter(supporter))
            return false;
    }
    return !mProjection->isFinished() && mProjection->isActiveInquiry();
}

// Wider than meCanEditEntries: a participant of the assigned session may write too, even without
// the right to edit. The last check matters for that second way in, as meCanEditEntries has
// already tested for a finished inquiry.
bool ChatBase::mayUseChat() const
{
    if (!mProjection || !mProjection->isConnectedToServer())
        return false;
    SmartPtr<application::dm::Session> const session
        = mProjection->hasAssignedSession() ? mProjection->assignedSession() : nullptr;
    if (!meCanEditEntries() && !(session && session->isSessionParticipant(mMe)))
        return false;
    return !mProjection->isFinished();
}

void ChatBase::updateChatInputView()
{
    bool const usable = mayUseChat();
    if (mInput)
        mInput->setEnabled(usable);
    if (mEmoticonButton)
        mEmoticonButton->setEnabled(usable);
}

// Finds the line feed that completes the last allowed line. With mMaxInputLines at 3, "a\nb\nc\nd"
// gives cutPosition 5, the third line feed, and "a\nb\nc" is kept. cutPosition is left alone when
// the result is false; a limit of 0 or less cuts nothing.
bool ChatBase::inputMustBeShortend(int& cutPosition) const
{
    if (!mInput)
        return false;
    QString const text = mInput->toPlainText();
    int found = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), at + 1)) {
        if (++found == mMaxInputLines) {
            cutPosition = static_cast<int>(at);
            return true;
        }
    }
    return false;
}

void ChatBase::shortenInputTo(int position)
{
    // The line feed at the cut goes too, so the kept text has one fewer than the limit and
    // checking it again finds nothing to cut.
    QString const kept = mInput->toPlainText().left(position) + QStringLiteral("...");
    mInput->clear();
    mInput->document()->setPlainText(kept);
}

// Serves three kinds of watched object: the anchor or its page, the viewport and the input. Just
// the handled Return is swallowed; other events go on to their receiver.
bool ChatBase::eventFilter(QObject* watched, QEvent* event)
{
    // A page's layout has placed its blocks before its watchers hear that it moved, grew or was
    // laid out again: the place is kept from there.
    if (QEvent::Type const type = event->type(); mAnchor
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::LayoutRequest)
        && (watched == mAnchor || watched == mAnchor->parent()))
        keepPlace();
    if (mScrollArea && watched == mScrollArea->viewport() && event->type() == QEvent::Resize) {
        int const width = mScrollArea->viewport()->width();
        // Page heights depend on the width, so a change in height alone needs no new measuring,
        // just another look at which pages are near the view.
        if (width != mViewportWidth) {
            mViewportWidth = width;
            QLayout const* const list = mOutput->layout();
            for (int i = 0; i < list->count(); ++i)
                if (auto* page = qobject_cast<ChatPage*>(list->itemAt(i)->widget()))
                    page->listWidthChanged(width);
            measurePagesLater();
        }
        placePagesLater();
    }
    if (mInput && watched == mInput) {
        // A click into the input counts as having read the chat. Focus that comes by Tab or with
        // the window does not, but the first key pressed then does.
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            removeAllFromCounter();
        if (event->type() == QEvent::KeyPress) {
            removeAllFromCounter();
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // With Shift or Ctrl, Return adds an empty line at the end of the text; alone it
                // hands the input to overtakeChatInput.
                if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
                    mInput->appendPlainText(QString());
                else
                    overtakeChatInput();
                // The input may be gone: the read-only mode deletes it, a send may rebind.
                if (mInput)
                    mInput->document()->setTextWidth(mInput->viewport()->width());
                // The input must not see this key as well, or it would insert a line break of its
                // own.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The heights after a resize become the base for the next onResizeInputOutput.
    onInitHeights();
}

void ChatBase::onCreateEmoticonsPanel()
{
    EmoticonsButtonGroup::emoChooser(this, 14, nullptr, mInput);
}

void ChatBase::onChatInputChanged()
{
    int cut = 0;
    if (inputMustBeShortend(cut))
        shortenInputTo(cut);
}

void ChatBase::onCopyContentToClipboard()
{
    copyContentToClipboard();
}

// newHeight is a difference, added to the input and taken from the list, and counted from the
// heights onInitHeights recorded, not the present ones. From 300 and 60, a value of 40 gives 260
// and 100. 230 would leave the list 70, below 80, and -10 would leave the input 50, below 60: both
// are ignored.
void ChatBase::onResizeInputOutput(int newHeight)
{
    int const listHeight = mOutputHeight - newHeight;
    int const inputHeight = mFrameInputHeight + newHeight;
    if (listHeight < 80 || inputHeight < 60)
        return;
    if (mScrollArea)
        mScrollArea->resize(mScrollArea->width(), listHeight);
    if (mFrameInput)
        mFrameInput->setFixedHeight(inputHeight);
}

// Records where a change of the split starts. Until the next call, successive values of
// onResizeInputOutput replace one another and do not add up.
void ChatBase::onInitHeights()
{
    if (mScrollArea)
        mOutputHeight = mScrollArea->height();
    if (mFrameInput)
        mFrameInputHeight = mFrameInput->height();
}
