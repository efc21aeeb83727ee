/*
 * Builds one chat block from a marker label, a name label, a date label and a text view, then
 * keeps the view as high as its document. The parts are made first and handed to the layouts last,
 * which give the parentless widgets their parent. From then on the document layout's size signal
 * drives resizeTextEdit, so a message joining through appendMessage or a new width corrects the
 * height with no further call. The marker's state lives in its pixmap alone: set means new, null
 * means expired.
 */
#include "presentation/UI/ChatRecordWidget.h"

#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace {

char const* const cNewMarkerPicture = ":/shared/circle_down.png";

QString chatRecordText(std::string const& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The text as rich text shows it: none of its leading white space, every later run of it one
// space; a no-break space stays.
QString collapsedSpaces(QString const& text)
{
    // White space only sets a flag; the single space is written when the next visible character or
    // the end comes. Two blanks, "Ann", a blank and a tab, "Lee" and a blank give "Ann Lee ": the
    // leading blanks find `shown` empty and leave the flag off, the middle run becomes one space,
    // the last blank is added after the loop.
    QString shown;
    shown.reserve(text.size());
    bool space = false;
    for (QChar const c : text) {
        if (c.isSpace() && c != QChar::Nbsp) {
            space = !shown.isEmpty();
            continue;
        }
        if (space)
            shown.append(QLatin1Char(' '));
        space = false;
        shown.append(c);
    }
    if (space)
        shown.append(QLatin1Char(' '));
    return shown;
}

void setColor(QWidget* widget, QPalette::ColorRole role, QRgb color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, QColor(color));
    widget->setPalette(palette);
}

} // namespace

ChatRecordWidget::ChatRecordWidget(application::service::DO_Repository* repository, QString const& author,
    QString const& messageHtml, application::dm::DateTime& time, QRgb const& textColor, QRgb const& nameColor,
    QRgb const& backgroundColor, bool isNew, QString const& shownTime, QWidget* parent)
    : QWidget(parent)
    , application::DM_AccessTools(repository)
{
    checkThread("ChatRecordWidget::ChatRecordWidget");
    setColor(this, QPalette::Window, backgroundColor);
    setAutoFillBackground(true);
    // Before the labels and the view, which all take their font from mFont.
    setupFont();
    setupNameLabel(author, nameColor);
    setupDateLabel(time, shownTime);
    setupTextBrowser(messageHtml, textColor);
    setupNewMessagePixmap(isNew);
    setupLayouts();
    setMinimumWidth(240);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QObject::connect(mMessageView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
        this, &ChatRecordWidget::resizeTextEdit);
    // The first HTML went in before the connection was made, so its size change reached no slot;
    // the starting height is set by hand.
    resizeTextEdit(mMessageView->document()->size());
}

bool ChatRecordWidget::showsNewMarker() const
{
    return !mNewMarker->pixmap().isNull();
}

void ChatRecordWidget::setupFont()
{
    mFont = QFont(QStringLiteral("Interstate-Light"));
    mFont.setPixelSize(14);
}

QFont ChatRecordWidget::boldFont() const
{
    QFont bold = mFont;
    bold.setBold(true);
    return bold;
}

void ChatRecordWidget::setupNameLabel(QString const& author, QRgb const& nameColor)
{
    // Plain text in a bold font: the name comes from a peer, so markup in it shows as text, and a
    // label with rich text holds a text document of its own.
    mNameLabel = new QLabel();
    mNameLabel->setTextFormat(Qt::PlainText);
    mNameLabel->setText(collapsedSpaces(author));
    setColor(mNameLabel, QPalette::WindowText, nameColor);
    mNameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mNameLabel->setFont(boldFont());
}

application::dm::DateTime ChatRecordWidget::serverTime() const
{
    if (hasObjects())
        if (SmartPtr<::service::RpcService> const rpc = services()->instance<::service::RpcService>())
            return application::dm::DateTime(rpc->currentServerTime());
    return application::dm::DateTime::Current();
}

QString ChatRecordWidget::timeOrDate(application::dm::DateTime& time) const
{
    if (serverTime().ToSimpleDateString(true) == time.ToSimpleDateString(true))
        return chatRecordText(time.ToSimpleTimeString(false));
    // For another day the year-month-day string is parsed and written again in the translatable
    // pattern. A string that does not parse gives an invalid date and so an empty label.
    QDate const day = QDate::fromString(chatRecordText(time.ToSimpleDateString(false)), QStringLiteral("yyyy-MM-dd"));
    return day.toString(tr("dd.MM.yyyy"));
}

void ChatRecordWidget::setupDateLabel(application::dm::DateTime& time, QString const& shownTime)
{
    QString const shown = shownTime.isEmpty() ? timeOrDate(time) : shownTime;
    mDateLabel = new QLabel();
    mDateLabel->setTextFormat(Qt::PlainText);
    mDateLabel->setText(shown);
    mDateLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mDateLabel->setFont(boldFont());
}

void ChatRecordWidget::setupTextBrowser(QString const& messageHtml, QRgb const& textColor)
{
    mMessageView = new QTextBrowser();
    mMessageView->setAcceptRichText(true);
    mMessageView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Breaks inside a word too when it is wider than the view, such as a long link, so the text
    // needs no more width than the block has.
    mMessageView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    mMessageView->insertHtml(messageHtml);
    setColor(mMessageView, QPalette::Text, textColor);
    // The viewport would otherwise paint its own base colour over the block's background.
    mMessageView->viewport()->setAutoFillBackground(false);
    mMessageView->setFont(mFont);
    mMessageView->setFrameShape(QFrame::NoFrame);
}

void ChatRecordWidget::setupNewMessagePixmap(bool isNew)
{
    mNewMarker = new QLabel();
    // The size holds without a picture too, so the text beside it does not shift when the marker
    // comes or goes.
    mNewMarker->setFixedSize(20, 20);
    if (isNew)
        showNewMarker();
}

void ChatRecordWidget::showNewMarker()
{
    mNewMarker->setPixmap(QPixmap(QString::fromLatin1(cNewMarkerPicture)));
}

void ChatRecordWidget::setupLayouts()
{
    auto* own = new QHBoxLayout(this);
    own->setContentsMargins(10, 10, 10, 10);
    own->addSpacing(2);
    auto* marker = new QVBoxLayout();
    marker->setContentsMargins(0, 0, 0, 0);
    marker->addWidget(mNewMarker);
    own->addLayout(marker);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(mNameLabel, 0, Qt::AlignLeft);
    header->addItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Preferred));
    header->addWidget(mDateLabel, 0, Qt::AlignRight);

    mContentLayout = new QVBoxLayout();
    mContentLayout->setContentsMargins(0, 0, 0, 0);
    mContentLayout->addLayout(header);
    mContentLayout->addWidget(mMessageView, 0, Qt::AlignTop);
    own->addLayout(mContentLayout);
}

void ChatRecordWidget::newExpired()
{
    mNewMarker->setPixmap(QPixmap());
}

void ChatRecordWidget::appendMessage(QString message, QRgb, bool isNewMessage)
{
    mMessageView->setReadOnly(true);
    // insertHtml writes at the cursor and replaces a selection, and the reader may have clicked or
    // selected text in the view. Moving to the end first drops the selection and puts the message
    // after the last one.
    mMessageView->moveCursor(QTextCursor::End);
    mMessageView->insertHtml(QStringLiteral("<br/>") + message);
    mMessageView->moveCursor(QTextCursor::End);
    // Only switches the marker on: a message that is not new leaves a block still marked as it is.
    if (isNewMessage)
        showNewMarker();
}

void ChatRecordWidget::resizeTextEdit(QSizeF size)
{
    // Only the height is used, rounded to the nearest pixel (40.5 gives 41). The view has no
    // frame, so nothing is added for one.
    mMessageView->setFixedHeight(static_cast<int>(std::lround(size.height())));
}
