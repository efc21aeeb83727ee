// ChatRecordWidget: one posting block of the chat list: the new marker, the author's name, the
// time (same UTC day as the server's clock) or the local date of the block's first posting, and a
// message view that holds that posting and every one that joins the block, always as high as its
// content. The caller hands the name as plain text (shown as such, its white space as rich text
// would show it) and the messages as HTML it has made safe. Colours come by palette: no style
// sheet on a block or above it, each would cost every widget of the block its own style rules.
// The block asks the RPC service for the server time once, when it is built, unless it is given
// what an earlier build of it showed; without a service it takes the local clock. Main thread
// only (checked in debug builds).
#pragma once

#include "domainmodel/DateTime.h"
#include "service/DM_AccessTools.h"

#include <QFont>
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QLabel;
class QTextBrowser;
class QVBoxLayout;

class ChatRecordWidget : public QWidget, public application::DM_AccessTools {
    Q_OBJECT

public:
    // `shownTime`: what the date label showed when this block was built before, so that a block
    // built again after midnight keeps its time; empty to decide it now.
    ChatRecordWidget(application::service::DO_Repository* repository, QString const& author, QString const& messageHtml,
        application::dm::DateTime& time, QRgb const& textColor, QRgb const& nameColor, QRgb const& backgroundColor,
        bool isNew, QString const& shownTime = {}, QWidget* parent = nullptr);

    bool showsNewMarker() const;
    QLabel* nameLabel() const { return mNameLabel; }
    QLabel* dateLabel() const { return mDateLabel; }
    QTextBrowser* messageView() const { return mMessageView; }

public Q_SLOTS:
    void newExpired();
    // The colour is carried by the message HTML.
    void appendMessage(QString message, QRgb textColor, bool isNewMessage = false);
    void resizeTextEdit(QSizeF size);

private:
    void setupFont();
    // The name's and the date's.
    QFont boldFont() const;
    void setupNameLabel(QString const& author, QRgb const& nameColor);
    void setupDateLabel(application::dm::DateTime& time, QString const& shownTime);
    void setupTextBrowser(QString const& messageHtml, QRgb const& textColor);
    void setupNewMessagePixmap(bool isNew);
    void setupLayouts();
    void showNewMarker();
    application::dm::DateTime serverTime() const;
    // The time for a block of the server's UTC day, else the local date.
    QString timeOrDate(application::dm::DateTime& time) const;

    QLabel* mNewMarker = nullptr;
    QLabel* mNameLabel = nullptr;
    QTextBrowser* mMessageView = nullptr;
    QLabel* mDateLabel = nullptr;
    QFont mFont;
    QVBoxLayout* mContentLayout = nullptr;
};
