/*
 * Follows the read model along two paths. A chat change goes through onChatChanged to updateView,
 * which takes the new postings into mRecord and has ChatBase redraw them; a change of the request
 * goes to onInquiryChanged, which refreshes the input and joins or leaves the unread counter.
 * Postings handed to setupChatTimer come back through postingRead, which lowers the counter and
 * ends the marker. The counter is found through mProjection and mCounterContainer, so unbinding
 * and destruction finish the timers and cut the counter before they call ChatBase::unbindData.
 */
#include "presentation/UI/SingleChatView.h"

#include "UiToolsStyle.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/readmodel/InquiryReportToClipboardService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/UI/ChatCounter.h"
#include "presentation/UI/ChatPage.h"
#include "presentation/UI/EmoticonsProvider.h"
#include "presentation/UI/LineDelim.h"
#include "presentation/UI/MultiLineInput.h"
#include "str_utils.h"
#include "threading/ThreadObj.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// The callback captures this, so no posting may be left pending once the members it uses are
// destroyed; the destructor completes them all first.
SingleChatView::SingleChatView(QWidget* parent)
    : ChatBase(parent)
    , mReadTimer([this](ChatTimer::Unread const& unread) { postingRead(unread); })
{
    setupUI();
}

SingleChatView::~SingleChatView()
{
    // The timers completed below change the count; whoever hears it may be the parent, already
    // half destroyed while it deletes this child.
    QObject::disconnect(this, &SingleChatView::amountChanged, nullptr, nullptr);
    disconnect_all();
    stopChatTimers();
    disconnectChatCounter();
    ChatBase::unbindData();
}

void SingleChatView::setupUI()
{
    // The lower line, the drag handle and the input row are added to the panel's layout in this
    // order.
    auto* layout = setupRecordPanel(
        QStringLiteral("SingleChatView"), QSizePolicy::Expanding, tr("Kopiert die Chat-Daten in die Zwischenablage"));
    mLowerLine = createLowerLine();
    layout->addWidget(mLowerLine);
    layout->addWidget(mDelimiter);
    setupChatInputArea();
    auto* inputRow = new QHBoxLayout();
    inputRow->setContentsMargins(20, 10, 20, 10);
    inputRow->addWidget(mFrameInput);
    layout->addLayout(inputRow);

    QObject::connect(mInput, &QPlainTextEdit::textChanged, this, &SingleChatView::onChatInputChanged);
    QObject::connect(mEmoticonButton, &QPushButton::clicked, this, &SingleChatView::onCreateEmoticonsPanel);
    QObject::connect(mCopyButton, &QPushButton::clicked, this, &SingleChatView::onCopyContentToClipboard);
    QObject::connect(mDelimiter, &LineDelim::emitOffset, this, &SingleChatView::onResizeInputOutput);
    QObject::connect(mDelimiter, &LineDelim::initSig, this, &SingleChatView::onInitHeights);

    tools::setStylesheetForScrollbar(mScrollArea->verticalScrollBar(), QStringLiteral("chatRecordVerticalScrollBar"));
    mInput->installEventFilter(this);
    mScrollArea->resize(mScrollArea->width(), mScrollArea->height() + 5);
    setupFontSizes();
    mInput->setPlaceHolderText(tr("Geben Sie eine Nachricht ein"));
}

void SingleChatView::setupFontSizes()
{
    if (mInput)
        tools::setPixelSizeTo(mInput, 14);
}

// Without a container, setupChatCounter creates a counter for this view alone.
void SingleChatView::bindDataForClientWithInput(application::service::DO_Repository& repository,
    SmartPtr<application::dm::InquiryRdModelProjection> const& projection, SmartPtr<application::dm::User> const& user)
{
    bindData(repository, projection, user, nullptr);
}

// The container lets several views of the same chat work on one counter, found by the chat's
// identity.
void SingleChatView::bindDateForSupporter(application::service::DO_Repository& repository,
    SmartPtr<application::dm::InquiryRdModelProjection> const& projection,
    SmartPtr<application::dm::Supporter> const& supporter, std::shared_ptr<ChatCounterContainer> container)
{
    bindData(repository, projection, SmartPtr<application::dm::User>(supporter.get()), std::move(container));
}

void SingleChatView::bindData(application::service::DO_Repository& repository,
    SmartPtr<application::dm::InquiryRdModelProjection> const& projection, SmartPtr<application::dm::User> const& user,
    std::shared_ptr<ChatCounterContainer> container)
{
    checkThread("SingleChatView::bindData");
    // Ends the previous binding while its projection and container are still in place: postings
    // still pending are taken from the old counter, not from the new one.
    unbindData();
    setup(&repository);
    mMe = user;
    mCounterContainer = std::move(container);
    mProjection = projection;
    if (!mProjection)
        return;
    // The first drawing happens only if the connection was made; later ones come through
    // onChatChanged.
    if (mProjection->chatChangedEvent().connect(this, &SingleChatView::onChatChanged))
        updateView();
    hx::threading::ThreadObj* home = getThreadObj();
    mProjection->changeSignal().connect(
        this, &SingleChatView::onInquiryChanged, home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
    mProjection->notifyChange();
    // Treats the pointer as inside until a leave event says otherwise. This is early enough for
    // the postings drawn above, because setupChatTimer only queues its decision and the queue runs
    // after this method.
    mMouseInside = true;
    if (mProjection->isMySelfInteresstedInChat(mMe))
        setupChatCounter();
}

// Unlike in the destructor, amountChanged stays connected here, so listeners hear the count change
// while the pending postings are completed.
void SingleChatView::unbindData()
{
    disconnect_all();
    stopChatTimers();
    disconnectChatCounter();
    forgetRecord();
    ChatBase::unbindData();
}

// Removes the input for good, so a view set up this way cannot send again. The pointers are set to
// null because inputHasFocus, overtakeChatInput and setupFontSizes test mInput before using it. No
// event of a read model is connected here; the stored record is appended once and is not followed.
void SingleChatView::setupForShowingFixedContent(
    application::service::DO_Repository& repository, SmartPtr<application::dm::InquiryAbstractValue> const& abstract)
{
    checkThread("SingleChatView::setupForShowingFixedContent");
    setup(&repository);
    mCounterContainer.reset();
    mAbstract = abstract;
    delete mInput;
    mInput = nullptr;
    mEmoticonButton = nullptr;
    delete mFrameInput;
    mFrameInput = nullptr;
    delete mDelimiter;
    mDelimiter = nullptr;
    delete mLowerLine;
    mLowerLine = nullptr;
    if (mAbstract)
        appendToChat(repository, mAbstract->chatRecord);
}

// The chat passed in is ignored: updateView asks the projection for the assigned chat, which may
// have been exchanged.
void SingleChatView::onChatChanged(SmartPtr<application::dm::Chat> const&)
{
    updateView();
}

void SingleChatView::onInquiryChanged()
{
    if (!mProjection)
        return;
    updateChatInputView();
    if (mProjection->isMySelfInteresstedInChat(mMe))
        setupChatCounter();
    else
        disconnectChatCounter();
}

// Can be called repeatedly, as bindData and each change of the request do. It does nothing until
// the request has a chat. With a container the counter is looked up first and created only if the
// chat has none yet, so a second view of that chat joins the existing one.
void SingleChatView::setupChatCounter()
{
    if (!mProjection || !mProjection->hasAssignedChat() || !objects())
        return;
    if (mCounterContainer) {
        if (ChatCounterContainerElement* element = mCounterContainer->find(mProjection->assignedChatIdentity())) {
            mChatCounter = element->mCounter;
        } else {
            auto* added = new ChatCounterContainerElement { mProjection->assignedChat(), nullptr };
            mChatCounter = ChatCounter::create(*objects(), mProjection->assignedChat(), mMe);
            added->mCounter = mChatCounter;
            mCounterContainer->addElement(added);
        }
    } else {
        mChatCounter = ChatCounter::create(*objects(), mProjection->assignedChat(), mMe);
    }
    if (!mChatCounter)
        return;
    // The same shared counter can arrive here many times; without UniqueConnection each call would
    // add a connection and one change would be reported several times.
    QObject::connect(mChatCounter.get(), &ChatCounter::amountChanged, this, &SingleChatView::onChangedAmountOfMessages,
        Qt::UniqueConnection);
    // Comes after the connect, so that a count emitted by the update already reaches this view.
    mChatCounter->forceUpdate();
}

// A shared counter lives on in the container and goes on emitting for other views, so this view
// has to take itself off. The lookup needs the projection, which is why this runs before it is
// given up.
void SingleChatView::disconnectChatCounter()
{
    if (!mCounterContainer || !mProjection)
        return;
    if (std::shared_ptr<ChatCounter> const counter = getChatCounter())
        QObject::disconnect(
            counter.get(), &ChatCounter::amountChanged, this, &SingleChatView::onChangedAmountOfMessages);
}

// The container's entry for the currently assigned chat wins; mChatCounter is the fallback when
// there is no container, no projection or no entry.
std::shared_ptr<ChatCounter> SingleChatView::getChatCounter() const
{
    if (mCounterContainer && mProjection)
        if (ChatCounterContainerElement* element = mCounterContainer->find(mProjection->assignedChatIdentity()))
            return element->mCounter;
    return mChatCounter;
}

void SingleChatView::setupChatTimer(SmartPtr<application::dm::Posting> const& posting)
{
    checkThread("SingleChatView::setupChatTimer");
    // To the page, which holds the block's marker also while its widgets are gone.
    ChatPage* const page = mCurrentPage;
    // The posting belongs to the last block of the current page: with 3 blocks its index is 2.
    // Without a page the index is -1, which postingRead does not use.
    mReadTimer.add(posting, page, page ? page->blockCount() - 1 : -1);
    // One queued decision serves all postings added before it runs: a redraw that adds ten
    // postings queues one call.
    if (mReadStartQueued)
        return;
    mReadStartQueued = true;
    // Decided from the queue, once the list is laid out: a refresh must not run while the list
    // is being built, as processing all pending events here would allow.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before deciding, so that a posting added in the meantime can queue a new
            // decision.
            mReadStartQueued = false;
            mReadTimer.decideAdded(QApplication::activeWindow() && mMouseInside && isVisible());
        },
        Qt::QueuedConnection);
}

void SingleChatView::postingRead(ChatTimer::Unread const& unread)
{
    // The local shared pointer keeps the counter alive even if a listener of the count binds the
    // view anew.
    if (std::shared_ptr<ChatCounter> const counter = getChatCounter())
        counter->removeFromList(unread.posting);
    // Whoever heard the count may have built the list again.
    if (unread.page)
        unread.page->expireNew(unread.block);
}

void SingleChatView::enterEvent(QEnterEvent* event)
{
    event->ignore();
    mMouseInside = true;
    if (inputHasFocus())
        mReadTimer.completeAll();
    else
        mReadTimer.startAll();
}

// Timers already started go on running. Leaving only affects the decision on postings added later,
// which then wait for the next enterEvent.
void SingleChatView::leaveEvent(QEvent* event)
{
    event->ignore();
    mMouseInside = false;
}

void SingleChatView::stopChatTimers()
{
    mReadTimer.completeAll();
}

void SingleChatView::removeAllFromCounter()
{
    // The pending postings are completed one by one first, each ending its marker; clear then
    // empties what is left in the shared counter.
    stopChatTimers();
    if (mCounterContainer && mProjection)
        if (ChatCounterContainerElement* element = mCounterContainer->find(mProjection->assignedChatIdentity()))
            if (element->mCounter)
                element->mCounter->clear();
}

// The typed text is removed only at the end, so each early return leaves it in the input. Author
// and identity are read once, so that both chats receive the same posting.
void SingleChatView::overtakeChatInput()
{
    checkThread("SingleChatView::overtakeChatInput");
    if (!mInput || !mProjection)
        return;
    QString const typed = mInput->toPlainText();
    if (typed.isEmpty())
        return;
    std::string escaped;
    std::makeStringXMLConform(escaped, typed.toUtf8().toStdString());
    SmartPtr<application::dm::Chat> const chat = mProjection->assignedChat();
    if (!chat)
        return;
    std::string const author = displayName();
    std::string const identity = userIdentity();
    chat->postChat(author, identity, escaped);
    if (SmartPtr<application::dm::Chat> const sessionChat = mProjection->assignedSessionChat())
        sessionChat->postChat(author, identity, escaped);
    mInput->clear();
    mInput->resetSize();
}

void SingleChatView::updateView()
{
    checkThread("SingleChatView::updateView");
    if (!mProjection || !objects())
        return;
    takeNewPostings();
    updateChatRecordView(*objects(), mRecord, true);
    updateChatInputView();
}

// Needs a projection, which updateView has checked. If the assigned chat is another object than
// last time, or none any more, the old record is dropped first; mKnownPostings is then 0 and the
// query starts from the beginning. Postings are filed under the pair of time and author.
void SingleChatView::takeNewPostings()
{
    SmartPtr<application::dm::Chat> const chat = mProjection->assignedChat();
    if (chat.get() != mRecordChat.get()) {
        forgetRecord();
        mRecordChat = chat;
    }
    for (SmartPtr<application::dm::Posting> const& posting : mProjection->assignedChatPostingsSince(mKnownPostings))
        if (posting)
            mRecord.emplace(std::make_pair(posting->time(), posting->author()), posting);
}

void SingleChatView::forgetRecord()
{
    mRecord.clear();
    mRecordChat = nullptr;
    mKnownPostings = 0;
}

// A bound projection wins over a stored abstract, and its record is fetched afresh rather than
// taken from mRecord. With neither, the clipboard keeps its content.
void SingleChatView::copyContentToClipboard()
{
    application::dm::ChatRecord record;
    if (mProjection)
        record = mProjection->assignedChatRecords();
    else if (mAbstract)
        record = mAbstract->chatRecord;
    else
        return;
    std::string const text = application::dm::InquiryReportToClipboardService::getChatRecordAsString(record);
    QApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QClipboard::Clipboard);
}

// The order matters: toImage puts picture tags into the text in place, and safeText must not get
// to work on those.
std::string SingleChatView::postingText(SmartPtr<application::dm::Posting> const& posting) const
{
    std::string shown = safeText(posting->postingText());
    EmoticonsProvider::toImage(shown);
    return shown;
}

bool SingleChatView::inputHasFocus() const
{
    return mInput && mInput->hasFocus();
}

// While the person types, a count of 3 is held back but a 0 still passes, so a number reported
// earlier can be taken back.
void SingleChatView::onChangedAmountOfMessages(int amount)
{
    if (inputHasFocus() && amount != 0)
        return;
    Q_EMIT amountChanged(amount);
}
