// The connection-state row of the connection and service tabs: the state picture and the state
// text (rich text with "hier" and "Mehr Informationen" links) for the desired connection's current
// state and error. The two tabs word five texts differently and translate in their own context, so
// each gives its wording. The last error shown for OFFLINE is kept for the row's life: while it
// is set, CONNECTING keeps the text that stands. Main thread only (checked in debug builds).
#pragma once

#include "domainmodel/DomainEnums.h"

#include "ErrorID.h"

#include <QPixmap>
#include <QString>

class QLabel;

class ConnectionStateRow {
public:
    // Link targets in the state text.
    static constexpr char const* cOpenProxyAuth = "open proxy auth";
    static constexpr char const* cOpenMaintenanceUrl = "open maintenance url";

    struct Wording {
        char const* context;
        char const* versionTooNew;
        char const* versionTooOld;
        char const* noInternet;
        char const* serverOverload;
        char const* wrongProxyLogin;
        // With "%0" for the error's number.
        char const* supportCode;
    };

    enum Picture { keepPicture, online, busy, offline };
    struct Shown {
        Picture picture = keepPicture;
        bool changesText = false;
        QString text;
    };

    explicit ConnectionStateRow(Wording const& wording);

    // What the row shows for the state and error; notes an OFFLINE error as the last one.
    Shown shownFor(application::dm::CurrentOnlineState state, hx::ErrorID error);
    // Sets picture and text on the labels.
    void show(QLabel* icon, QLabel* text, application::dm::CurrentOnlineState state, hx::ErrorID error);
    hx::ErrorID lastError() const { return mLastError; }

private:
    QString tr(char const* text) const;
    QString offlineText(hx::ErrorID error) const;
    QString needInputText(hx::ErrorID error) const;

    Wording mWording;
    QPixmap mOnlinePixmap;
    QPixmap mBusyPixmap;
    QPixmap mOfflinePixmap;
    hx::ErrorID mLastError = hx::NoError;
};
