#include "presentation/UI/ConnectionStateRow.h"

#include "UiTools.h"
#include "UiToolsStyle.h"
#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QLabel>

#include <sstream>

namespace {

constexpr char const* cStateLinkColour = "#ffaa00";

QString errorNameOf(hx::ErrorID error)
{
    std::ostringstream name;
    name << error;
    return QString::fromStdString(name.str());
}

} // namespace

ConnectionStateRow::ConnectionStateRow(Wording const& wording)
    : mWording(wording)
    , mOnlinePixmap(QStringLiteral(":/shared/status_online.png"))
    , mBusyPixmap(QStringLiteral(":/shared/status_busy.png"))
    , mOfflinePixmap(QStringLiteral(":/shared/status_offline.png"))
{
}

QString ConnectionStateRow::tr(char const* text) const
{
    return QCoreApplication::translate(mWording.context, text);
}

ConnectionStateRow::Shown ConnectionStateRow::shownFor(application::dm::CurrentOnlineState state, hx::ErrorID error)
{
    HX_CHECK_MAIN_THREAD("ConnectionStateRow::shownFor");
    Shown shown;
    switch (state) {
    case application::dm::OFFLINE:
        if (error != hx::NoError)
            mLastError = error;
        shown.picture = offline;
        shown.changesText = true;
        shown.text = offlineText(error);
        break;
    case application::dm::CONNECTING:
        shown.picture = busy;
        shown.changesText = mLastError == hx::NoError;
        if (shown.changesText)
            shown.text = tr("Verbindungsaufbau ...");
        break;
    case application::dm::ONLINE:
        shown.picture = online;
        shown.changesText = true;
        shown.text = tr("Verbindung erfolgreich");
        break;
    case application::dm::NEED_USER_INPUT:
        shown.picture = offline;
        shown.changesText = true;
        shown.text = needInputText(error);
        break;
    default:
        break;
    }
    return shown;
}

QString ConnectionStateRow::offlineText(hx::ErrorID error) const
{
    switch (error) {
    case hx::sl_ProtocollVersionToNew:
        return tr(mWording.versionTooNew);
    case hx::sl_ProtocollVersionToOld:
        return tr(mWording.versionTooOld);
    case hx::sl_NotConnectedToInternet:
        return tr(mWording.noInternet);
    case hx::sl_InvalidServerAddress:
        return tr("Der Server ist ungültig. Stellen Sie einen gültigen Server ein.");
    case hx::sl_ServerOverload:
        return tr(mWording.serverOverload)
            + tools::link(
                QLatin1String(cOpenMaintenanceUrl), tr("Mehr Informationen"), QLatin1String(cStateLinkColour));
    case hx::sl_CouldntConnectSshNetworkOrTargetUrl:
        return tr("Verbindung zum Server konnte nicht hergestellt werden. Stellen Sie einen gültigen Server ein.");
    default: {
        // The sentence with the error's name is translated as a whole.
        QByteArray const sentence
            = (QStringLiteral("Keine Verbindung möglich. Fehlercode: ") + errorNameOf(error)).toUtf8();
        return tr(sentence.constData());
    }
    }
}

QString ConnectionStateRow::needInputText(hx::ErrorID error) const
{
    switch (error) {
    case hx::sl_UnknownNetworkProperties:
        return tr("Die Verbindung konnte nicht hergestellt werden. Die Einstellungen sind nicht korrekt.");
    case hx::sl_WrongSSHTunnelCredentials:
        return tr("Die verschlüsselte Authentifizierung des Moduls ist fehlgeschlagen.");
    case hx::sl_WrongProxyCredentials:
        return tr(mWording.wrongProxyLogin)
            + tools::link(QLatin1String(cOpenProxyAuth), tr("hier"), QLatin1String(cStateLinkColour)) + tr(" ein!");
    default:
        return tr(mWording.supportCode).replace(QLatin1String("%0"), QString::number(uint32_t(error)));
    }
}

void ConnectionStateRow::show(QLabel* icon, QLabel* text, application::dm::CurrentOnlineState state, hx::ErrorID error)
{
    HX_CHECK_MAIN_THREAD("ConnectionStateRow::show");
    Shown const shown = shownFor(state, error);
    QPixmap const* const pictures[] = { nullptr, &mOnlinePixmap, &mBusyPixmap, &mOfflinePixmap };
    if (shown.picture != keepPicture)
        tools::assignScaled(icon, pictures[shown.picture]);
    if (shown.changesText)
        text->setText(shown.text);
}
