/*
 * Edits the connection server and the log switch, and shows the live connection state. Unlike a
 * form with its own copy of the settings, it compares its widgets directly with the configuration,
 * so the answer of dataHasChanged shifts as soon as something is stored; overtake therefore notes
 * the answer first. The server goes through two readings: hostOfTypedServer for comparing, and
 * getServerUrlFromUi for building the address to store. State changes arrive through a
 * subscription and redraw the row.
 */
#include "presentation/UI/SettingsTabSupportInRH.h"

#include "presentation/UI/ProxyNeedsAuth.h"

#include "FullLog.h"
#include "UiToolsLinks.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/online/DesiredConnection.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace {

// Matched to the members of Wording by position, as in the connection tab, so both lists must
// change together when that type does.
ConnectionStateRow::Wording const cSupportTabWording = {
    "SettingsTabSupportInRH",
    "Die Version der Software ist mit dem Server nicht kompatibel. Bitte ändern Sie den Verbindungsserver.",
    "Die Version der Software ist mit dem Server nicht kompatibel. Bitte updaten Sie oder ändern Sie den "
    "Verbindungsserver.",
    "Keine funktionierende Verbindung zum Internet gefunden, prüfen Sie Ihre Netzwerkverbindung.",
    "Der Server nimmt derzeit keine weiteren Verbindungen an. Bitte probieren Sie es in einigen Minuten erneut. ",
    "Die Login-Daten fürden Proxy-Server sind nicht korrekt, bitte geben Sie Ihre Daten ",
    "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode '%0' an den "
    "tavolux Support.",
};

std::string hostOfTypedServer(QString const& typed)
{
    // Parsing the input as a URL reduces it to the bare host: a scheme, port, login or path typed
    // along with it does not take part in the comparison. Empty input gives an empty host.
    QByteArray const host = QUrl::fromUserInput(typed).host().toUtf8();
    return std::string(host.constData(), size_t(host.size()));
}

} // namespace

SettingsTabSupportInRH::SettingsTabSupportInRH(application::service::DO_Repository& repository, QWidget* parent,
    std::function<void()> const& onTakeOver, bool hideState)
    : SettingsTabBase<Ui::TabContentSupportInRH>(repository, parent)
    , mStateRow(cSupportTabWording)
    , mHideConnectionState(hideState)
{
    mUi->onlineStatusIcon->setVisible(!mHideConnectionState);
    mUi->onlineStatusText->setVisible(!mHideConnectionState);
    mUi->pushButtonTakeOver->setVisible(!mHideConnectionState);
    // The subscription has to come before the first view update, which returns at once while
    // mDesiredConnection is null.
    connecting(onTakeOver);
    updateConnectionView();
    SmartPtr<application::dm::Configuration> const configuration = instance<application::dm::Configuration>();
    mUi->lineEditTavoluxServerAddress->setText(QString::fromUtf8(configuration->getServerAddress().server()));
    prefillLogingOutputGroupBox();
}

SettingsTabSupportInRH::~SettingsTabSupportInRH()
{
    // Ends the notifications before the members they use go away, then releases the dialog while
    // the tab is still there.
    disconnect_all();
    mProxyLogin.reset();
}

void SettingsTabSupportInRH::connecting(std::function<void()> const& onTakeOver)
{
    exchangeAndSubscribeDO(instance<application::dm::DesiredConnection>(), &mDesiredConnection, this,
        &SettingsTabSupportInRH::updateConnectionView);
    QObject::connect(mUi->openLogDirectory, &QPushButton::clicked, this, [this] { onOpenLogDirectory(); });
    // Captured by copy, because the click comes long after the constructor's parameter has ended.
    QObject::connect(mUi->pushButtonTakeOver, &QPushButton::clicked, this, [onTakeOver] {
        if (onTakeOver)
            onTakeOver();
    });
    QObject::connect(mUi->onlineStatusText, &QLabel::linkActivated, this,
        [this](QString const& link) { onUrlWithinLabelClicked(link); });
}

void SettingsTabSupportInRH::prefillLogingOutputGroupBox()
{
    mUi->checkBoxLoggingActivated->setChecked(instance<application::dm::Configuration>()->isLoggingToFileEnabled());
}

void SettingsTabSupportInRH::updateConnectionView()
{
    checkThread("SettingsTabSupportInRH::updateConnectionView");
    if (!mDesiredConnection)
        return;
    mStateRow.show(mUi->onlineStatusIcon, mUi->onlineStatusText, mDesiredConnection->getCurrentConnectionState(),
        mDesiredConnection->lastError());
}

bool SettingsTabSupportInRH::dataHasChanged() const
{
    SmartPtr<application::dm::Configuration> const configuration = findLocal<application::dm::Configuration>();
    // Only the host is compared. Typing another port behind the stored host is therefore no change
    // and asks for no reconnect.
    if (hostOfTypedServer(mUi->lineEditTavoluxServerAddress->text()) != configuration->getServerAddress().server())
        return true;
    return configuration->isLoggingToFileEnabled() != mUi->checkBoxLoggingActivated->isChecked();
}

bool SettingsTabSupportInRH::hasChangedDataWhichRequiresReconnect() const
{
    // Before taking over, the comparison finds the edits; afterwards the form usually agrees with
    // the configuration and only the flag still tells of them.
    return dataHasChanged() || mChangedAtOvertake;
}

void SettingsTabSupportInRH::overtake()
{
    checkThread("SettingsTabSupportInRH::overtake");
    // Must be read before the two calls below store the values, since it compares with the
    // configuration they write to.
    mChangedAtOvertake = dataHasChanged();
    overtakeServerConfiguration();
    overtakeLogConfiguration();
}

std::string SettingsTabSupportInRH::getServerUrlFromUi() const
{
    return tools::getGatewayAdress(mUi->lineEditTavoluxServerAddress->text());
}

void SettingsTabSupportInRH::overtakeServerConfiguration()
{
    SmartPtr<application::dm::Configuration> const configuration = instance<application::dm::Configuration>();
    // The field shows the host alone: while it still names the stored host, the stored address
    // stays with the login and port the field does not show.
    std::string const stored = configuration->getServerAddress().server();
    // The check for an empty stored host matters when the field is empty too: the two would be
    // equal, and the early return would keep the default server from being set below.
    if (!stored.empty() && hostOfTypedServer(mUi->lineEditTavoluxServerAddress->text()) == stored)
        return;
    application::dm::Url_w_SSH_Auth const url(getServerUrlFromUi());
    // An address is stored only if it has both a host and a usable port. toUInt gives 0 for a
    // missing or unreadable port, so that case takes the default server just like an empty host.
    if (!url.server().empty() && QString::fromStdString(url.port()).toUInt() > 0)
        configuration->setServerAddress(url);
    else
        configuration->setServerToDefaultAddress();
}

void SettingsTabSupportInRH::overtakeLogConfiguration()
{
    // Written at every overtake, changed or not; this does not depend on the early return for the
    // server.
    instance<application::dm::Configuration>()->setEnableLoggingOutputInFile(
        mUi->checkBoxLoggingActivated->isChecked());
}

void SettingsTabSupportInRH::onOpenLogDirectory()
{
    // The folder is created before it is opened, because it may not exist while logging to files
    // has not been used yet. If opening fails, the user sees no message; only the log gets an
    // entry.
    SmartPtr<application::dm::Configuration> const configuration = instance<application::dm::Configuration>();
    // Made as the log writer makes it (owner-only), never opened to everyone.
    configuration->createLoggingFolderIfNotExists();
    // "file:///" and the absolute path, as a file URL.
    QString const folder = QDir::toNativeSeparators(QString::fromUtf8(configuration->getLoggingFileOutputPath()));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        HX_LOG(LogError) << "Could not open logging folder" << std::endl;
}

void SettingsTabSupportInRH::onUrlWithinLabelClicked(QString const& link)
{
    // Compared with the constants that ConnectionStateRow defines, so a link with another target
    // has no effect.
    if (link == QLatin1String(ConnectionStateRow::cOpenProxyAuth))
        createAndShowProxyLogin();
    else if (link == QLatin1String(ConnectionStateRow::cOpenMaintenanceUrl))
        tools::openJumplink(tools::maintenance);
}

void SettingsTabSupportInRH::createAndShowProxyLogin()
{
    // The tab keeps the dialog alive through this pointer. Opening it again replaces the earlier
    // one, and proxyLogin() then returns the new dialog.
    mProxyLogin = ProxyNeedsAuth::createAndShowQueryForActiveProxy(this, *objects());
}
