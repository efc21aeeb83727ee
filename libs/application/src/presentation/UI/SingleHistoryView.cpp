/*
 * Draws the history of a request from one of two sources, a bound projection or a stored abstract.
 * bindDate connects to the projection's history event, and each event leads through
 * onHistoryChanged to updateView, which has ChatBase redraw the whole record. The abstract is
 * appended once and not followed. copyContentToClipboard picks its source in the same way, the
 * projection first.
 */
#include "presentation/UI/SingleHistoryView.h"

#include "UiToolsStyle.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "domainmodel/readmodel/InquiryReportToClipboardService.h"
#include "domainmodel/session/Chat.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

SingleHistoryView::SingleHistoryView(QWidget* parent)
    : ChatBase(parent)
{
    setupUI();
}

// Disconnects from the history event before the members go, so no change can reach a half
// destroyed view.
SingleHistoryView::~SingleHistoryView()
{
    unbindData();
}

void SingleHistoryView::setupUI()
{
    auto* layout = setupRecordPanel(QStringLiteral("SingleHistoryView"), QSizePolicy::Minimum,
        tr("Kopiert die Verlaufs-Daten in die Zwischenablage"));
    layout->addWidget(createLowerLine());

    QObject::connect(mCopyButton, &QPushButton::clicked, this, &SingleHistoryView::onCopyContentToClipboard);
    tools::setStylesheetForScrollbar(mScrollArea->verticalScrollBar(), QStringLiteral("chatRecordVerticalScrollBar"));
    mScrollArea->resize(mScrollArea->width(), mScrollArea->height() + 5);
}

void SingleHistoryView::bindDate(application::service::DO_Repository& repository,
    SmartPtr<application::dm::InquiryRdModelProjection> const& projection, SmartPtr<application::dm::User> const& user)
{
    checkThread("SingleHistoryView::bindDate");
    // The old projection is let go before the new one is stored, so the view never listens to two.
    unbindData();
    setup(&repository);
    mMe = user;
    mProjection = projection;
    if (!mProjection)
        return;
    // A request may have no history yet; the view then stays empty until the event brings one.
    if (mProjection->historyChangedEvent().connect(this, &SingleHistoryView::onHistoryChanged)
        && mProjection->assignedHistory())
        updateView();
}

void SingleHistoryView::unbindData()
{
    disconnect_all();
    ChatBase::unbindData();
}

void SingleHistoryView::setupForShowingFixedContent(
    application::service::DO_Repository& repository, SmartPtr<application::dm::InquiryAbstractValue> const& abstract)
{
    checkThread("SingleHistoryView::setupForShowingFixedContent");
    setup(&repository);
    mAbstract = abstract;
    if (mAbstract)
        appendToChat(repository, mAbstract->historyRecord);
}

void SingleHistoryView::onHistoryChanged(SmartPtr<application::dm::Chat> const&)
{
    updateView();
}

// Repeats the history check of bindDate because onHistoryChanged comes here directly. The record
// is read in full each time; nothing is kept between calls.
void SingleHistoryView::updateView()
{
    checkThread("SingleHistoryView::updateView");
    if (!mProjection || !objects() || !mProjection->assignedHistory())
        return;
    updateChatRecordView(*objects(), mProjection->assignedHistoryRecords(), false);
}

void SingleHistoryView::copyContentToClipboard()
{
    application::dm::ChatRecord record;
    if (mProjection) {
        // A bound request without history leaves the clipboard as it was; the abstract is not used
        // instead.
        SmartPtr<application::dm::Chat> const history = mProjection->assignedHistory();
        if (!history)
            return;
        record = history->getChatRecord();
    } else if (mAbstract) {
        record = mAbstract->historyRecord;
    } else {
        return;
    }
    std::string const text = application::dm::InquiryReportToClipboardService::getChatRecordAsString(record);
    QApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QClipboard::Clipboard);
}
