// ChatBase: the abstract chat panel that the live chat view and the history view share. It owns
// the posting list (a scroll area holding posting blocks, each after a 2-pixel separator, in
// pages of cBlocksPerPage, so that a posting costs the same however long the chat; while the list
// is shown, only the last page and those within a view's height of what it shows hold widgets; a
// new posting brings the end into sight, a width change keeps what a person scrolled to), the
// grouping of postings into blocks (same author, same local hour and minute as the block's first
// posting), the colours of own and other postings, the chat input with Return to send, Shift or
// Control+Return for a new line and a limit of 300 line breaks, the emoticon and copy buttons and
// the drag handle between list and input. The subclass builds the pieces it needs through the
// setup operations, places them, binds the panel and decides sending, counting and copying
// through the six virtual operations.
//
// Posting texts come from peers: the list shows them only as text, their XML escapes decoded and
// everything escaped for HTML before emoticon pictures and line breaks go in (safeText).
//
// States: unbound (nothing shown, shown count 0) and showing; the first update after binding
// clears the list and the input and fills the list; later updates append one new posting or,
// when the record changed otherwise, rebuild the list. Widgets are owned by Qt parentship once
// placed. Main thread only (checked in debug builds).
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/session/Posting.h"
#include "domainmodel/user/User.h"
#include "service/DM_AccessTools.h"

#include <QFont>
#include <QPointer>
#include <QRgb>
#include <QWidget>

#include <cstdint>
#include <string>
#include <utility>

class ChatPage;
class LineDelim;
class MultiLineInput;
class QFrame;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace application::dm {
class InquiryAbstractValue;
class InquiryRdModelProjection;
} // namespace application::dm

class ChatBase : public QWidget,
                 public application::DM_AccessTools,
                 public hx::delegate::CallBack,
                 public hx::delegate::Observable {
    Q_OBJECT

public:
    static constexpr QRgb cTextColor = 0x4F4E52;
    static constexpr QRgb cOtherNameColor = 0xFF9900;
    static constexpr QRgb cOwnBackground = 0xFFFFFF;
    static constexpr QRgb cOtherBackground = 0xF7F7F7;
    // The list holds its blocks in pages of this many: a new posting lays out its page and the
    // pages above, never every block of a long chat.
    static constexpr int cBlocksPerPage = 32;

    explicit ChatBase(QWidget* parent = nullptr);
    ~ChatBase() override;

    // A posting text (UTF-8) as HTML that shows it literally: "&amp;", "&lt;", "&gt;", "&quot;",
    // "&apos;" and "&#xA;" decoded once, then "&", "<", ">" and '"' escaped.
    static std::string safeText(std::string const& postingText);

    // The contract of the subclasses.
    // After a posting of another author went into the list; its block is mCurrentPage's last.
    virtual void setupChatTimer(SmartPtr<application::dm::Posting> const& posting) = 0;
    virtual void updateView() = 0;
    // On a mouse click into the input and on every key press in it.
    virtual void removeAllFromCounter() = 0;
    virtual void copyContentToClipboard() = 0;
    // On Return or Enter without Shift or Control.
    virtual void overtakeChatInput() = 0;
    // The posting's HTML (UTF-8); by default its safe display text.
    virtual std::string postingText(SmartPtr<application::dm::Posting> const& posting) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

    void setupFont();
    void setupFrameTool();
    void setupCopyButton();
    void setupScrollArea();
    void setupChatOutput();
    QFrame* createUpperLine() const;
    QFrame* createLowerLine() const;
    void setupChatInputArea();
    // The panel both views begin with: tool frame with the copy button, upper line, record; the caller
    // goes on below the record.
    QVBoxLayout* setupRecordPanel(QString const& name, QSizePolicy::Policy vertical, QString const& copyTip);

    void unbindData();

    void updateChatRecordView(
        application::service::DO_Repository& repository, application::dm::ChatRecord const& record, bool isNew);
    void appendToChat(application::service::DO_Repository& repository, application::dm::ChatRecord const& record);
    void appendToChat(
        application::service::DO_Repository& repository, SmartPtr<application::dm::Posting> const& posting, bool isNew);
    // Empties the list and the input.
    void clearOutput();

    std::string displayName() const;
    application::dm::UserIdentity userIdentity() const;
    bool meCanEditEntries() const;
    bool mayUseChat() const;
    void updateChatInputView();
    bool inputMustBeShortend(int& cutPosition) const;
    void shortenInputTo(int position);

    std::string mLastAuthor;
    application::dm::DateTime mLastTime;
    SmartPtr<application::dm::User> mMe;
    SmartPtr<application::dm::InquiryRdModelProjection> mProjection;
    SmartPtr<application::dm::InquiryAbstractValue> mAbstract;
    uint32_t mShownCount = 0;
    // The key of the last posting shown.
    std::pair<application::dm::DateTime, std::string> mLastShownKey;
    int mMaxInputLines = 300;
    QFrame* mFrameTool = nullptr;
    QPushButton* mCopyButton = nullptr;
    QScrollArea* mScrollArea = nullptr;
    QWidget* mOutput = nullptr;
    QFrame* mFrameInput = nullptr;
    MultiLineInput* mInput = nullptr;
    QPushButton* mEmoticonButton = nullptr;
    LineDelim* mDelimiter = nullptr;
    int mOutputHeight = 0;
    int mFrameInputHeight = 0;
    QFont mFont;
    // The list's last page, which takes the next blocks; always built.
    ChatPage* mCurrentPage = nullptr;

protected Q_SLOTS:
    void onCreateEmoticonsPanel();
    void onChatInputChanged();
    void onCopyContentToClipboard();
    void onResizeInputOutput(int newHeight);
    void onInitHeights();

private:
    void setupFrameInput();
    void setupChatInput();
    void setupEmoticonButton();
    // The list only: pages with their blocks and separators and the spacer go, a fresh layout
    // with its spacer comes.
    void clearList();
    // The list's layout: the expanding spacer, then the pages.
    void setupListLayout();
    // One posting into the list, its block or a new one; its timer when another author wrote it.
    void appendPosting(
        application::service::DO_Repository& repository, SmartPtr<application::dm::Posting> const& posting, bool isNew);
    // The list is laid out and drawn again with the next turn of the event loop.
    void showAppended();
    // The page that takes the next block, a new one when the last is full.
    ChatPage& pageWithRoom(application::service::DO_Repository& repository);
    // With the next turn of the event loop: pages near what the list shows are built, the others
    // released; a hidden list keeps what it has.
    void placePagesLater();
    void placePages();
    // With the next turn of the event loop, released pages are measured for the list's width, the
    // last first, a few milliseconds' worth of blocks a turn; the rest with the turns after, so
    // that input and painting go on between them and a drag's later width takes over.
    void measurePagesLater();
    void measurePages();
    // The person's place in the list: at its end, or the block (the page while it is released) at
    // the top of the view and how far the view's top is below its top. Taken when the person
    // scrolls; kept while pages and blocks above it change their heights, so that what they read
    // stays in its place and only a view at the end follows the end.
    void rememberPlace();
    void keepPlace();
    // How far below the list's first page a block or page begins.
    int placeInList(QWidget const* widget) const;

    bool mPlacingPages = false;
    bool mMeasuringPages = false;
    int mViewportWidth = 0;
    bool mFollowsEnd = true;
    bool mKeepingPlace = false;
    QPointer<QWidget> mAnchor;
    int mAnchorOffset = 0;
};
