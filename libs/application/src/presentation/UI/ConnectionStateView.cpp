#include "presentation/UI/ConnectionStateView.h"

#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsConnection.h"
#include "presentation/UI/SettingsRH.h"
#include "threading/MainThreadCheck.h"

#include "UiTools.h"
#include "UiToolsLinks.h"
#include "UiToolsStyle.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/online/DesiredConnection.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

#include <sstream>

namespace {

constexpr char const* cStripLinkColour = "#ffaa00";

QString stripErrorName(hx::ErrorID error)
{
    std::ostringstream name;
    name << error;
    return QString::fromStdString(name.str());
}

QString stripLink(char const* href, QString const& text)
{
    return tools::link(QLatin1String(href), text, QLatin1String(cStripLinkColour));
}

} // namespace

void Ui_ConnectionStateView::setupUi(QWidget* strip)
{
    HX_CHECK_MAIN_THREAD("Ui_ConnectionStateView::setupUi");
    if (strip->objectName().isEmpty())
        strip->setObjectName(QStringLiteral("ConnectionStateView"));
    strip->resize(400, 42);
    // 42 high at least, higher for a text of more lines than that holds (a connection error with
    // its code takes four).
    strip->setMinimumSize(340, 42);
    strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    strip->setStyleSheet(QStringLiteral("#ConnectionStateView {\n\tbackground-color: rgb(57,58,66);\n}"));
    horizontalLayout = new QHBoxLayout(strip);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(20, 0, 20, 0);
    labelOnlineStatusPixmap = new QLabel(strip);
    labelOnlineStatusPixmap->setObjectName(QStringLiteral("labelOnlineStatusPixmap"));
    labelOnlineStatusPixmap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    labelOnlineStatusPixmap->setMinimumSize(16, 16);
    labelOnlineStatusPixmap->setMaximumSize(16, 16);
    labelOnlineStatusPixmap->setLineWidth(6);
    labelOnlineStatusPixmap->setPixmap(QPixmap(QStringLiteral(":/shared/status_offline.png")));
    labelOnlineStatusPixmap->setScaledContents(true);
    labelOnlineStatusPixmap->setAlignment(Qt::AlignCenter);
    labelOnlineStatusPixmap->setOpenExternalLinks(false);
    horizontalLayout->addWidget(labelOnlineStatusPixmap);
    labelOnlineStatusText = new QLabel(strip);
    labelOnlineStatusText->setObjectName(QStringLiteral("labelOnlineStatusText"));
    labelOnlineStatusText->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    labelOnlineStatusText->setMinimumHeight(33);
    labelOnlineStatusText->setStyleSheet(QStringLiteral(
        "QLabel {\ncolor: rgb(234, 234, 234);\nbackground-color: transparent;\nfont-family: \"Interstate-Light\";\n}"));
    labelOnlineStatusText->setScaledContents(true);
    labelOnlineStatusText->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    labelOnlineStatusText->setWordWrap(true);
    horizontalLayout->addWidget(labelOnlineStatusText);
    retranslateUi(strip);
}

void Ui_ConnectionStateView::retranslateUi(QWidget* strip)
{
    HX_CHECK_MAIN_THREAD("Ui_ConnectionStateView::retranslateUi");
    strip->setWindowTitle(QCoreApplication::translate("ConnectionStateView", "Form"));
}

ConnectionStateView::ConnectionStateView(QWidget* parent)
    : QWidget(parent)
    , application::EventBusEndpoint(cHistorySize)
    , mIconOnline(std::make_shared<QPixmap>(QStringLiteral(":/shared/status_online.png")))
    , mIconBusy(std::make_shared<QPixmap>(QStringLiteral(":/shared/status_busy.png")))
    , mIconOffline(std::make_shared<QPixmap>(QStringLiteral(":/shared/status_offline.png")))
{
}

ConnectionStateView::~ConnectionStateView()
{
    disconnect_all();
    delete mUi;
    mProxyDialog.reset();
    mSettingsDialog.reset();
    mDesiredConnection = nullptr;
}

void ConnectionStateView::setup(application::service::DO_Repository& repository, application::EventBus& eventBus)
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::setup");
    DM_AccessTools::setup(&repository);
    mDesiredConnection = repository.instance<application::dm::DesiredConnection>();
    EventBusEndpoint::setup(eventBus);
    setup();
}

void ConnectionStateView::setup()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::setup");
    setupUI();
    bindDM_Events();
    tools::setPixelSizeTo(mUi->labelOnlineStatusText, 12);
}

void ConnectionStateView::setupUI()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::setupUI");
    delete mUi;
    mUi = new Ui_ConnectionStateView();
    mUi->setupUi(this);
    QObject::connect(mUi->labelOnlineStatusText, &QLabel::linkActivated, this,
        [this](QString const& href) { onUrlWithinLabelClicked(href); });
    resetLabelText();
}

void ConnectionStateView::bindDM_Events()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::bindDM_Events");
    if (mDesiredConnection)
        mDesiredConnection->onChangesNotify(this, &ConnectionStateView::updateConnectionStateView);
    // Without an RPC service (an isolated repository) there is no server connection to follow.
    if (hasObjects() && services()->instance<::service::RpcService>())
        objects()->changedConnectionEvent().connect(this, &ConnectionStateView::updateConnectionStateView);
}

void ConnectionStateView::show()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::show");
    setVisible(true);
}

bool ConnectionStateView::hide()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::hide");
    bool const wasVisible = isVisible();
    setVisible(false);
    return wasVisible;
}

void ConnectionStateView::updateConnectionStateView()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::updateConnectionStateView");
    if (!mDesiredConnection || !mUi)
        return;
    hx::ErrorID const error = mDesiredConnection->lastError();
    application::dm::CurrentOnlineState const state = mDesiredConnection->getCurrentConnectionState();
    if (error != hx::NoError)
        post2EventBus(application::AppEvent<application::CONNECTION_ERROR>::create());
    switch (state) {
    case application::dm::OFFLINE:
        resetLabelText();
        setStatusIcon(mIconOffline);
        if (error == hx::sl_DisconnectByUser) {
            mLastConnectionError = error;
            mStatusText = tr("Erzwungenes Neuverbinden");
        } else if (error == hx::sl_ServerOverload) {
            mLastConnectionError = error;
            mStatusText = tr("Der Server nimmt derzeit keine weiteren Verbindungen an. ")
                + stripLink(cOpenMaintenanceUrl, tr("Weitere Informationen"));
        } else if (error != hx::NoError) {
            mLastConnectionError = error;
            updateStateText(error);
        }
        setStatusText(mStatusText);
        break;
    case application::dm::CONNECTING:
        if (error == hx::sl_NotConnectedToInternet || mLastConnectionError != hx::NoError) {
            hx::merge(&mLastConnectionError, error);
            setStatusIcon(mIconOffline);
            updateStateText(mLastConnectionError);
            break;
        }
        setStatusIcon(mIconBusy);
        setStatusText(mStatusText);
        break;
    case application::dm::ONLINE:
        if (!objects()->isConnectedToServer()) {
            setStatusIcon(mIconBusy);
            setStatusText(tr("Registrieren am Server ..."));
            break;
        }
        setStatusIcon(mIconOnline);
        mStatusText = tr("Verbindungstest erfolgreich");
        setStatusText(mStatusText);
        mLastConnectionError = hx::NoError;
        resetLabelText();
        post2EventBusIfLastEventNotOfType(application::AppEvent<application::CONNECTION_SUCCESS>::create());
        break;
    case application::dm::NEED_USER_INPUT:
        setStatusIcon(mIconOffline);
        updateStateText(error);
        mLastConnectionError = error;
        break;
    default:
        break;
    }
}

QString ConnectionStateView::stateTextFor(hx::ErrorID error)
{
    switch (error) {
    case hx::sl_ProtocollVersionToOld:
        return tr("Der Server lehnt Ihre Rozav-Version ab. Bitten updaten Sie oder ändern Sie ")
            + stripLink(cOpenConfig, tr("hier")) + tr(" den Verbindungsserver.");
    case hx::sl_NotConnectedToInternet:
        return tr("Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung.");
    case hx::sl_UnknownNetworkProperties:
        return tr("Verbindungsaufbau fehlgeschlagen. ") + stripLink(cOpenConfig, tr("Manuelle Einstellungen"));
    case hx::sl_WrongProxyCredentials:
        return tr("Das Login oder Passwort für Proxy ist falsch. Bitte ") + stripLink(cOpenProxyAuth, tr("hier"))
            + tr(" eingeben!");
    case hx::sl_WrongSSHTunnelCredentials:
        return tr("Die verschlüsselte Authentifizierung des Riduve-Moduls ist fehlgeschlagen.");
    default:
        return tr("Der Verbindungsaufbau ist fehlgeschlagen. Bitte wenden Sie sich mit dem Fehlercode '%0' an den "
                  "tavolux Support.")
            .replace(QLatin1String("%0"), stripErrorName(error));
    }
}

void ConnectionStateView::updateStateText(hx::ErrorID error)
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::updateStateText");
    mStatusText = stateTextFor(error);
    setStatusText(mStatusText);
}

void ConnectionStateView::setStatusText(QString const& text)
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::setStatusText");
    QLabel* const label = mUi->labelOnlineStatusText;
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(false);
    label->setText(text);
    // The layout around sizes the strip: shrunk to its minimum here, a text set again unchanged
    // (which lays nothing out anew) stayed cut to the strip's first line.
    updateGeometry();
}

void ConnectionStateView::setStatusIcon(std::shared_ptr<QPixmap> const& icon)
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::setStatusIcon");
    tools::assignScaled(mUi->labelOnlineStatusPixmap, icon.get());
}

void ConnectionStateView::resetLabelText()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::resetLabelText");
    mStatusText = tr("Verbindungsaufbau...");
}

void ConnectionStateView::resetLastConnectionError()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::resetLastConnectionError");
    mLastConnectionError = hx::NoError;
}

void ConnectionStateView::onUrlWithinLabelClicked(QString const& href)
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::onUrlWithinLabelClicked");
    if (href == QLatin1String(cOpenConfig))
        createAndShowSettings();
    else if (href == QLatin1String(cOpenProxyAuth))
        createAndShowProxyLogin();
    else if (href == QLatin1String(cOpenMaintenanceUrl))
        openMaintenanceJumplLink();
}

void ConnectionStateView::openMaintenanceJumplLink()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::openMaintenanceJumplLink");
    tools::openJumplink(tools::maintenance);
}

void ConnectionStateView::createAndShowSettings()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::createAndShowSettings");
    SmartPtr<application::dm::ProductRole> const productRole = objects()->findLocal<application::dm::ProductRole>();
    vorna::COMPONENT_ROLE const role = productRole ? productRole->role() : vorna::roleUndefined;
    if (role == vorna::remoteHost)
        mSettingsDialog = SettingsRH::createAndShow(*objects(), this);
    else if (role == vorna::host)
        mSettingsDialog
            = SettingsConnection::createAndShow(*objects(), this, [this] { onConnectionSettingsChanged(); });
    else
        mSettingsDialog = SettingsAdHoc::createAndShow(*objects(), this);
}

void ConnectionStateView::createAndShowProxyLogin()
{
    HX_CHECK_MAIN_THREAD("ConnectionStateView::createAndShowProxyLogin");
    mProxyDialog = ProxyNeedsAuth::createAndShowQueryForActiveProxy(this, *objects());
}
