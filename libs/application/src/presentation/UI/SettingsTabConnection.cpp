/*
 * Moves the proxy and browser settings from the stored configuration into a form and back. The
 * constructor copies the stored record into mProxySettings and fills the widgets from that copy,
 * which then serves as the baseline for telling whether the user has edited something. overtake
 * first compares form and baseline, then writes the form into the baseline and hands the whole
 * record to the configuration. Apart from this, a subscription to the connection object redraws
 * the state row whenever that object reports a change, and links clicked in that row come back
 * here.
 */
#include "presentation/UI/SettingsTabConnection.h"

#include "presentation/UI/ProxyNeedsAuth.h"

#include "UiToolsLinks.h"
#include "domainmodel/Configuration.h"
#include "domainmodel/online/DesiredConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The texts are assigned to the members of Wording by position, so their order has to follow its
// declaration. Swapping two of them still compiles but shows the wrong message for a state.
ConnectionStateRow::Wording const cConnectionTabWording = {
    "SettingsTabConnection",
    "Der Server lehnt Ihre Rozav-Version ab. Bitte ändern Sie den Verbindungsserver.",
    "Der Server lehnt Ihre Rozav-Version ab. Bitte updaten Sie oder ändern Sie den Verbindungsserver.",
    "Keine Verbindung zum Internet gefunden, prüfen Sie bitte Ihre Netzwerkverbindung.",
    "Der Server nimmt derzeit keine weiteren Verbindungen an. Bitte probieren Sie es in wenigen Minuten erneut. ",
    "Die Login-Daten für den Proxy-Server sind nicht korrekt! Bitte geben Sie die Daten ",
    "Es ist ein Fehler beim Verbindungsaufbau aufgetreten - Bitte wenden Sie sich mit dem Fehlercode %0 an den "
    "tavolux Support.",
};

std::string connectionTabText(QString const& text)
{
    // The byte array needs a name: constData points into it and would dangle if the array were a
    // temporary that ended before the copy. The explicit size also keeps text after an embedded
    // zero byte.
    QByteArray const bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

std::vector<std::pair<char const*, char const*>> const& SettingsTabConnection::userAgents()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The second text of a pair is what gets stored and searched for, the first is only
    // displayed; changing an agent text means a record stored with the old one no longer finds its
    // entry.
    static std::vector<std::pair<char const*, char const*>> const agents = {
        { "Internet Explorer 10.6",
            "Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR "
            "3.0.4506.2152; "
            ".NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0" },
        { "Internet Explorer 10", "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/5.0)" },
        { "Internet Explorer 9.0", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)" },
        { "Internet Explorer 8.0", "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)" },
        { "Firefox 25.01", "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:25.0) Gecko/20100101 Firefox/25.0" },
        { "Firefox 24.0", "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:24.0) Gecko/20100101 Firefox/24.0" },
        { "Firefox 23.0", "Mozilla/5.0 (Windows NT 6.2; rv:22.0) Gecko/20130405 Firefox/23.0" },
        { "Chrome 32.0.1667.0",
            "Mozilla/5.0 (Windows NT 6.2; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/32.0.1667.0 "
            "Safari/537.36" },
        { "Chrome 31.0.1650.16",
            "Mozilla/5.0 (Windows NT 5.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/31.0.1650.16 Safari/537.36" },
        { "Chrome 30.0.1599.17",
            "Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/30.0.1599.17 "
            "Safari/537.36" },
        { "Opera 12.00", "Opera/9.80 (Windows NT 6.1; U; es-ES) Presto/2.9.181 Version/12.00" },
        { "Opera 11.10", "Opera/9.80 (Windows NT 6.0; U; en) Presto/2.8.99 Version/11.10" },
        { "Opera 8.51", "Mozilla/5.0 (Windows NT 5.1; U) Opera 8.51" },
        { "Safari 6.0",
            "Mozilla/5.0 (iPad; CPU OS 6_0 like Mac OS X) AppleWebKit/536.26 (KHTML, like Gecko) Version/6.0 "
            "Mobile/10A5355d Safari/8536.25" },
        { "Mozilla 2.2", "Mozilla/5.0 (Windows; U; Windows NT 6.1; rv:2.2) Gecko/20110201" },
        { "Netscape 9.1.0285",
            "Mozilla/5.0 (Windows; U; Win 9x 4.90; SG; rv:1.9.2.4) Gecko/20101104 Netscape/9.1.0285" },
    };
    return agents;
}

// The proxy record is created before the body runs because setup assigns through the pointer and
// the prefill methods read from it.
SettingsTabConnection::SettingsTabConnection(application::service::DO_Repository& repository, QWidget* parent,
    std::function<void()> const& onTakeOver, bool hideState)
    : SettingsTabBase<Ui::TabContentConnection>(repository, parent)
    , mProxySettings(std::make_shared<::service::ProxySettings>())
    , mStateRow(cConnectionTabWording)
    , mShowConnectionState(!hideState)
{
    setup(onTakeOver);
}

SettingsTabConnection::~SettingsTabConnection()
{
    // Notifications are cut first, so that no state change calls into a tab that is being taken
    // down. The login dialog was created with this tab as its argument and is released while the
    // tab still exists.
    disconnect_all();
    mProxyLogin.reset();
}

void SettingsTabConnection::setup(std::function<void()> const& onTakeOver)
{
    // The record is copied by value, so edits stay in this tab until overtake hands them over.
    // Both the subscription and the copy must come before the prefill calls and the first view
    // update at the end, which read them.
    exchangeAndSubscribeDO(instance<application::dm::DesiredConnection>(), &mDesiredConnection, this,
        &SettingsTabConnection::onChangedConnectionState);
    *mProxySettings = instance<application::dm::Configuration>()->networkSettings();
    mUi->onlineStatusIcon->setVisible(mShowConnectionState);
    mUi->onlineStatusText->setVisible(mShowConnectionState);
    mUi->pushButtonTakeOver->setVisible(mShowConnectionState);
    // The validator only restrains typing and lets unfinished input such as an empty field stand,
    // so portOfForm checks the number again. The tab is its parent and deletes it.
    mUi->lineEditPort->setValidator(new QIntValidator(0, 65535, this));
    // The callback is captured by copy because the parameter is a reference that may be gone by
    // the time of a click. An empty function is allowed and makes the button do nothing.
    QObject::connect(mUi->pushButtonTakeOver, &QPushButton::clicked, this, [onTakeOver] {
        if (onTakeOver)
            onTakeOver();
    });
    QObject::connect(mUi->onlineStatusText, &QLabel::linkActivated, this,
        [this](QString const& target) { onUrlWithinLabelClicked(target); });
    prefillProxyConfigurationSettings();
    prefillExtentedConnectionSettings();
    updateConnectionView();
}

void SettingsTabConnection::onChangedConnectionState()
{
    updateConnectionView();
}

void SettingsTabConnection::updateConnectionView()
{
    checkThread("SettingsTabConnection::updateConnectionView");
    // Without a connection object there is no state to show, and the row keeps what it had.
    if (!mDesiredConnection)
        return;
    mStateRow.show(mUi->onlineStatusIcon, mUi->onlineStatusText, mDesiredConnection->getCurrentConnectionState(),
        mDesiredConnection->lastError());
}

void SettingsTabConnection::onUrlWithinLabelClicked(QString const& target)
{
    // The link targets are the constants that ConnectionStateRow defines; a target that matches
    // neither is ignored.
    if (target == QLatin1String(ConnectionStateRow::cOpenProxyAuth))
        createAndShowProxyLogin();
    else if (target == QLatin1String(ConnectionStateRow::cOpenMaintenanceUrl))
        tools::openJumplink(tools::maintenance);
}

void SettingsTabConnection::createAndShowProxyLogin()
{
    // Assigning the new dialog drops this tab's hold on an earlier one, so a pointer taken from
    // proxyLogin() before should not be kept across this call.
    mProxyLogin = ProxyNeedsAuth::createAndShowQueryForActiveProxy(this, *objects());
}

void SettingsTabConnection::prefillProxyConfigurationSettings()
{
    // The box means the opposite of the stored flag. With automatic detection the address fields
    // are left unfilled, and dataHasChanged does not look at them in that mode either.
    mUi->checkBoxConfigureProxyManuel->setChecked(!mProxySettings->mAutodetect);
    if (!mUi->checkBoxConfigureProxyManuel->isChecked())
        return;
    mUi->lineEditServerAdresse->setText(QString::fromUtf8(mProxySettings->mAddr.mHost));
    // Port 0 stands for no port and is shown as an empty field. portOfForm reads an empty field as
    // 0 again, so an untouched form does not count as changed.
    if (mProxySettings->mAddr.mPort == 0)
        mUi->lineEditPort->clear();
    else
        mUi->lineEditPort->setText(QString::number(mProxySettings->mAddr.mPort));
}

void SettingsTabConnection::prefillExtentedConnectionSettings()
{
    mUi->checkBoxOffroadModus->setChecked(mProxySettings->mBehaviour.mOffroad);
    // The entries must be in the box before the search below. A stored agent that is not in the
    // list gives index -1, which leaves nothing selected and is read back as an empty agent.
    for (auto const& [name, agent] : userAgents())
        addUserAgentItem(QString::fromUtf8(name), QString::fromUtf8(agent));
    mUi->comboBoxInternetBrowser->setCurrentIndex(
        mUi->comboBoxInternetBrowser->findData(QString::fromUtf8(mProxySettings->mBehaviour.mUserAgent), Qt::UserRole,
            Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void SettingsTabConnection::addUserAgentItem(QString const& name, QString const& agent)
{
    // Inserting at the current count appends, which keeps the order of userAgents(). The agent
    // text goes in as user data, where findData and getSelectedUserAgent look for it.
    mUi->comboBoxInternetBrowser->insertItem(mUi->comboBoxInternetBrowser->count(), QIcon(), name, agent);
}

std::string SettingsTabConnection::getSelectedUserAgent() const
{
    if (mUi->comboBoxInternetBrowser->currentIndex() < 0)
        return {};
    return connectionTabText(mUi->comboBoxInternetBrowser->currentData(Qt::UserRole).toString());
}

uint16_t SettingsTabConnection::portOfForm() const
{
    bool read = false;
    // Text that is no number fails to parse and gives 0. The range check comes before the cast,
    // since 70000 parses well but would be cut to 4464 in 16 bits; it gives 0 instead.
    unsigned const port = mUi->lineEditPort->text().toUInt(&read, 10);
    return read && port <= 65535 ? uint16_t(port) : 0;
}

bool SettingsTabConnection::dataHasChanged() const
{
    bool const manual = mUi->checkBoxConfigureProxyManuel->isChecked();
    // With autodetect stored as true and the box checked, this compares true with false and
    // reports a change. Past this line both sides agree on the mode.
    if (mProxySettings->mAutodetect != !manual)
        return true;
    // The address counts only in manual mode, so text left in the fields after unchecking the box
    // is no change.
    if (manual
        && (mProxySettings->mAddr.mHost != connectionTabText(mUi->lineEditServerAdresse->text())
            || mProxySettings->mAddr.mPort != portOfForm()))
        return true;
    if (mProxySettings->mBehaviour.mOffroad != mUi->checkBoxOffroadModus->isChecked())
        return true;
    return mProxySettings->mBehaviour.mUserAgent != getSelectedUserAgent();
}

void SettingsTabConnection::overtake()
{
    checkThread("SettingsTabConnection::overtake");
    // This must come before the two calls below: they copy the form into the record that
    // dataHasChanged compares against, and the difference would be lost.
    mChangedAtOvertake = dataHasChanged();
    overtakeFromConnectionSetting();
    overtakeFromExtentedConnectionSetting();
    SmartPtr<application::dm::Configuration> const configuration = instance<application::dm::Configuration>();
    // The proxy dialog may have stored a login since the form was filled: that one is kept.
    ::service::ProxySettings const stored = configuration->networkSettings();
    mProxySettings->mLogin = stored.mLogin;
    mProxySettings->mBehaviour.mAuthNeedsDomain = stored.mBehaviour.mAuthNeedsDomain;
    // The whole record is written at once, so everything the form does not show must already be
    // right in it, which is why the login and its domain flag are fetched just before.
    configuration->userNetworkSettings(*mProxySettings);
}

void SettingsTabConnection::overtakeFromConnectionSetting()
{
    bool const manual = mUi->checkBoxConfigureProxyManuel->isChecked();
    mProxySettings->mAutodetect = !manual;
    // Switching to automatic clears the host and port in the record, so a manual address is not
    // remembered for later.
    mProxySettings->mAddr.mHost = manual ? connectionTabText(mUi->lineEditServerAdresse->text()) : std::string();
    mProxySettings->mAddr.mPort = manual ? portOfForm() : 0;
}

void SettingsTabConnection::overtakeFromExtentedConnectionSetting()
{
    mProxySettings->mBehaviour.mOffroad = mUi->checkBoxOffroadModus->isChecked();
    mProxySettings->mBehaviour.mUserAgent = getSelectedUserAgent();
}

bool SettingsTabConnection::hasChangedDataWhichRequiresReconnect() const
{
    // The flag covers edits already taken over, the comparison those still only in the form. A
    // second overtake without new edits sets the flag back to false.
    return mChangedAtOvertake || dataHasChanged();
}
