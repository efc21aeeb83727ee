#include "presentation/UI/ChatRecordWidget.h"

#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QStyleOption>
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

} // namespace

ChatRecordWidget::ChatRecordWidget(application::service::DO_Repository* repository, QString const& author,
    QString const& messageHtml, application::dm::DateTime& time, QRgb const& textColor, QRgb const& nameColor,
    QRgb const& backgroundColor, bool isNew, QWidget* parent)
    : QWidget(parent)
    , application::DM_AccessTools(repository)
{
    checkThread("ChatRecordWidget::ChatRecordWidget");
    setStyleSheet(QStringLiteral("background-color: ") + colorName(backgroundColor));
    setupFont();
    setupNameLabel(author, nameColor);
    setupDateLabel(time);
    setupTextBrowser(messageHtml, textColor);
    setupNewMessagePixmap(isNew);
    setupLayouts();
    setMinimumWidth(240);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QObject::connect(mMessageView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
        this, &ChatRecordWidget::resizeTextEdit);
    resizeTextEdit(mMessageView->document()->size());
}

QString ChatRecordWidget::colorName(QRgb color)
{
    return QColor(color).name(QColor::HexRgb).toLower();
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

void ChatRecordWidget::setupNameLabel(QString const& author, QRgb const& nameColor)
{
    mNameLabel = new QLabel();
    mNameLabel->setTextFormat(Qt::RichText);
    // The name comes from a peer: markup in it shows as text.
    mNameLabel->setText(QStringLiteral("<b>") + author.toHtmlEscaped() + QStringLiteral("</b>"));
    mNameLabel->setStyleSheet(
        QStringLiteral("background-color: transparent; color: ") + colorName(nameColor) + QStringLiteral(";"));
    mNameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mNameLabel->setFont(mFont);
}

application::dm::DateTime ChatRecordWidget::serverTime() const
{
    if (hasObjects())
        if (SmartPtr<::service::RpcService> const rpc = services()->instance<::service::RpcService>())
            return application::dm::DateTime(rpc->currentServerTime());
    return application::dm::DateTime::Current();
}

void ChatRecordWidget::setupDateLabel(application::dm::DateTime& time)
{
    QString shown;
    if (serverTime().ToSimpleDateString(true) != time.ToSimpleDateString(true)) {
        QDate const day
            = QDate::fromString(chatRecordText(time.ToSimpleDateString(false)), QStringLiteral("yyyy-MM-dd"));
        shown = day.toString(tr("dd.MM.yyyy"));
    } else {
        shown = chatRecordText(time.ToSimpleTimeString(false));
    }
    mDateLabel = new QLabel();
    mDateLabel->setTextFormat(Qt::RichText);
    mDateLabel->setText(QStringLiteral("<b>") + shown + QStringLiteral("</b>"));
    mDateLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mDateLabel->setFont(mFont);
}

void ChatRecordWidget::setupTextBrowser(QString const& messageHtml, QRgb const& textColor)
{
    mMessageView = new QTextBrowser();
    mMessageView->setAcceptRichText(true);
    mMessageView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mMessageView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    mMessageView->insertHtml(messageHtml);
    mMessageView->setStyleSheet(
        QStringLiteral("background-color: transparent; color: ") + colorName(textColor) + QStringLiteral(";"));
    mMessageView->setFont(mFont);
    mMessageView->setLineWidth(1);
}

void ChatRecordWidget::setupNewMessagePixmap(bool isNew)
{
    mNewMarker = new QLabel();
    mNewMarker->setFixedSize(20, 20);
    if (isNew)
        showNewMarker();
}

void ChatRecordWidget::showNewMarker()
{
    mNewMarker->setPixmap(QPixmap(QString::fromLatin1(cNewMarkerPicture)));
    mNewMarker->setStyleSheet(QStringLiteral("background-color: transparent;"));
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

void ChatRecordWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ChatRecordWidget::newExpired()
{
    mNewMarker->setPixmap(QPixmap());
}

void ChatRecordWidget::appendMessage(QString message, QRgb, bool isNewMessage)
{
    mMessageView->setReadOnly(true);
    mMessageView->moveCursor(QTextCursor::End);
    mMessageView->insertHtml(QStringLiteral("<br/>") + message);
    mMessageView->moveCursor(QTextCursor::End);
    if (isNewMessage)
        showNewMarker();
}

void ChatRecordWidget::resizeTextEdit(QSizeF size)
{
    mMessageView->setFixedHeight(static_cast<int>(std::lround(size.height())));
}
