// The connection-state strip over the settings dialogs' model: its text for every error, its
// picture and text for each connection state, the error it keeps while a new connection is made,
// the connection events it posts, and the dialogs its links open for each role.
#include "../FakeRpcService.h"
#include "SettingsModel.h"

#include "presentation/UI/ConnectionStateView.h"
#include "presentation/UI/ProxyNeedsAuth.h"
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsConnection.h"
#include "presentation/UI/SettingsRH.h"

#include "domainmodel/ProductRole.h"
#include "events/AppEventName.h"
#include "events/EventBusEndpoint.h"
#include "process/ExecuteServiceImpl.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using application::test::FakeRpcService;
using application::test::SettingsModelTest;

// The ids of the events that reach the bus, in order.
class StripEvents : public application::EventBusEndpoint {
public:
    explicit StripEvents(application::EventBus& bus)
        : application::EventBusEndpoint(bus, 20)
    {
    }
    void onEventBus(std::shared_ptr<QEvent> const& event) override { ids.push_back(int(event->type())); }
    std::vector<int> ids;
};

constexpr int cError = application::CONNECTION_ERROR;
constexpr int cSuccess = application::CONNECTION_SUCCESS;

class ConnectionStateViewTest : public SettingsModelTest {
protected:
    ConnectionStateViewTest()
    {
        mRpc = new FakeRpcService("home");
        mRpc->connected = false;
        serviceRepository().registerType(FakeRpcService::cServiceName, mRpc);
        serviceRepository().registerType<::service::ExecuteServiceImpl>();
        connection->setCurrentConnectionState(dm::OFFLINE, hx::NoError);
        strip = std::make_unique<ConnectionStateView>(nullptr);
        strip->setup(repository(), bus);
        settle();
        events.ids.clear();
    }
    ~ConnectionStateViewTest() override
    {
        strip.reset();
        settle();
        mRpc = nullptr;
    }

    QString text() const { return strip->form()->labelOnlineStatusText->text(); }
    QImage picture() const
    {
        return strip->form()->labelOnlineStatusPixmap->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    QImage expected(char const* name) const
    {
        QPixmap const shown = strip->form()->labelOnlineStatusPixmap->pixmap();
        return QPixmap(QStringLiteral(":/shared/%1.png").arg(QLatin1String(name)))
            .scaled(shown.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }
    void serverConnected(bool connected)
    {
        mRpc->connected = connected;
        mRpc->notifyChange();
        settle();
    }

    application::EventBus bus;
    StripEvents events { bus };
    SmartPtr<FakeRpcService> mRpc;
    std::unique_ptr<ConnectionStateView> strip;
};

QString general(char const* name)
{
    return QStringLiteral("Der Verbindungsaufbau ist fehlgeschlagen. Bitte wenden Sie sich mit dem Fehlercode '%1' "
                          "an den tavolux Support.")
        .arg(QLatin1String(name));
}

QString orange(char const* href, char const* text)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:#ffaa00\">%2</a>")
        .arg(QLatin1String(href), QLatin1String(text));
}

TEST(ConnectionStateViewTexts, EachErrorHasItsTextAndTheRestTheGeneralOneWithTheName)
{
    struct Case {
        int error;
        QString text;
    };
    Case const cases[] = {
        { 100103,
            QStringLiteral("Der Server lehnt Ihre Rozav-Version ab. Bitten updaten Sie oder ändern Sie ")
                + orange("open config", "hier") + QStringLiteral(" den Verbindungsserver.") },
        { 100210, QStringLiteral("Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung.") },
        { 100211,
            QStringLiteral("Verbindungsaufbau fehlgeschlagen. ") + orange("open config", "Manuelle Einstellungen") },
        { 100236,
            QStringLiteral("Das Login oder Passwort für Proxy ist falsch. Bitte ") + orange("open proxy auth", "hier")
                + QStringLiteral(" eingeben!") },
        { 100261, QStringLiteral("Die verschlüsselte Authentifizierung des Riduve-Moduls ist fehlgeschlagen.") },
        { 100104, general("sl_ServerVersionMismatch") },
        { 100001, general("sl_TimeOut") },
        { 0, general("NoError") },
        { 123456789, general("unknown ErrorID id (123456789)") },
    };
    for (Case const& c : cases)
        EXPECT_EQ(ConnectionStateView::stateTextFor(hx::ErrorID(c.error)), c.text) << c.error;
}

TEST_F(ConnectionStateViewTest, TheFirstNotificationShowsOfflineWithoutAnyChange)
{
    EXPECT_EQ(text(), QStringLiteral("Verbindungsaufbau..."));
    EXPECT_EQ(picture(), expected("status_offline"));
    // The pictures differ, so that comparing them tells the states apart.
    ASSERT_FALSE(picture().isNull());
    EXPECT_NE(expected("status_offline"), expected("status_busy"));
    EXPECT_NE(expected("status_offline"), expected("status_online"));
    EXPECT_EQ(strip->objectName(), QStringLiteral("ConnectionStateView"));
    EXPECT_EQ(strip->form()->labelOnlineStatusText->font().pixelSize(), 12);
    EXPECT_TRUE(strip->form()->labelOnlineStatusText->textFormat() == Qt::RichText);
    EXPECT_FALSE(strip->form()->labelOnlineStatusText->openExternalLinks());
}

TEST_F(ConnectionStateViewTest, OfflineErrorsShowTheirTextsAndPostAnErrorOnEveryUpdate)
{
    struct Case {
        int error;
        QString text;
    };
    Case const cases[] = {
        { 100210, QStringLiteral("Es besteht keine Verbindung zum Internet. Prüfen Sie Ihre Netzwerkverbindung.") },
        { 100203, QStringLiteral("Erzwungenes Neuverbinden") },
        { 100246,
            QStringLiteral("Der Server nimmt derzeit keine weiteren Verbindungen an. ")
                + orange("OPEN_MAINTENANCE_URL", "Weitere Informationen") },
        { 100104, general("sl_ServerVersionMismatch") },
    };
    for (Case const& c : cases) {
        events.ids.clear();
        connectionBecomes(dm::OFFLINE, hx::ErrorID(c.error));
        EXPECT_EQ(text(), c.text) << c.error;
        EXPECT_EQ(picture(), expected("status_offline")) << c.error;
        EXPECT_EQ(strip->lastConnectionError(), hx::ErrorID(c.error));
        strip->updateConnectionStateView();
        settle();
        EXPECT_EQ(events.ids, (std::vector<int> { cError, cError })) << c.error;
    }
}

TEST_F(ConnectionStateViewTest, TheFirstErrorStaysWhileConnectingAgain)
{
    connectionBecomes(dm::OFFLINE, hx::sl_WrongProxyCredentials);
    connectionBecomes(dm::CONNECTING, hx::sl_UnknownNetworkProperties);
    EXPECT_EQ(text(), ConnectionStateView::stateTextFor(hx::sl_WrongProxyCredentials));
    EXPECT_EQ(picture(), expected("status_offline"));
    EXPECT_EQ(strip->lastConnectionError(), hx::sl_WrongProxyCredentials);
}

TEST_F(ConnectionStateViewTest, ConnectingWithoutAKeptErrorShowsBusyAndThePreparedText)
{
    connectionBecomes(dm::CONNECTING, hx::NoError);
    EXPECT_EQ(text(), QStringLiteral("Verbindungsaufbau..."));
    EXPECT_EQ(picture(), expected("status_busy"));
    EXPECT_TRUE(events.ids.empty());
    // No internet while connecting is kept as well.
    connectionBecomes(dm::CONNECTING, hx::sl_NotConnectedToInternet);
    EXPECT_EQ(picture(), expected("status_offline"));
    EXPECT_EQ(strip->lastConnectionError(), hx::sl_NotConnectedToInternet);
    connectionBecomes(dm::CONNECTING, hx::NoError);
    EXPECT_EQ(text(), ConnectionStateView::stateTextFor(hx::sl_NotConnectedToInternet));
}

TEST_F(ConnectionStateViewTest, OnlineRegistersFirstAndPostsOneSuccessOnceTheServerAnswers)
{
    connectionBecomes(dm::OFFLINE, hx::sl_NotConnectedToInternet);
    events.ids.clear();
    connectionBecomes(dm::ONLINE, hx::NoError);
    EXPECT_EQ(text(), QStringLiteral("Registrieren am Server ..."));
    EXPECT_EQ(picture(), expected("status_busy"));
    EXPECT_EQ(strip->lastConnectionError(), hx::sl_NotConnectedToInternet) << "cleared only once connected";
    EXPECT_TRUE(events.ids.empty());

    serverConnected(true);
    EXPECT_EQ(text(), QStringLiteral("Verbindungstest erfolgreich"));
    EXPECT_EQ(picture(), expected("status_online"));
    EXPECT_EQ(strip->lastConnectionError(), hx::NoError);
    EXPECT_EQ(strip->statusText(), QStringLiteral("Verbindungsaufbau...")) << "prepared, not shown";
    strip->updateConnectionStateView();
    settle();
    EXPECT_EQ(events.ids, std::vector<int> { cSuccess }) << "no second success in a row";

    connectionBecomes(dm::OFFLINE, hx::sl_TimeOut);
    connectionBecomes(dm::ONLINE, hx::NoError);
    EXPECT_EQ(events.ids, (std::vector<int> { cSuccess, cError, cSuccess }));
}

TEST_F(ConnectionStateViewTest, WaitingForInputShowsTheErrorAndKeepsIt)
{
    connectionBecomes(dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    EXPECT_EQ(text(), ConnectionStateView::stateTextFor(hx::sl_WrongProxyCredentials));
    EXPECT_EQ(picture(), expected("status_offline"));
    EXPECT_EQ(strip->lastConnectionError(), hx::sl_WrongProxyCredentials);
    EXPECT_EQ(events.ids, std::vector<int> { cError });
}

TEST_F(ConnectionStateViewTest, ProxyLinkOpensTheProxyLoginAndOtherTargetsNothing)
{
    connectionBecomes(dm::NEED_USER_INPUT, hx::sl_WrongProxyCredentials);
    for (char const* ignored : { "Open Config", "open proxy auth ", "https://example.org", "" })
        strip->onUrlWithinLabelClicked(QLatin1String(ignored));
    settle();
    EXPECT_EQ(strip->proxyDialog(), nullptr);
    EXPECT_EQ(strip->settingsDialog(), nullptr);
    Q_EMIT strip->form()->labelOnlineStatusText->linkActivated(QStringLiteral("open proxy auth"));
    settle();
    ASSERT_NE(dynamic_cast<ProxyNeedsAuth*>(strip->proxyDialog()), nullptr);
    EXPECT_TRUE(strip->proxyDialog()->isVisible());
}

TEST_F(ConnectionStateViewTest, SettingsLinkOpensTheDialogOfTheRunningRole)
{
    struct Case {
        vorna::COMPONENT_ROLE role;
        char const* dialog;
        std::function<bool(QDialog*)> is;
    };
    Case const cases[] = {
        { vorna::remoteHost, "SettingsRH", [](QDialog* d) { return dynamic_cast<SettingsRH*>(d) != nullptr; } },
        { vorna::host, "SettingsConnection",
            [](QDialog* d) { return dynamic_cast<SettingsConnection*>(d) != nullptr; } },
        { vorna::guest, "SettingsAdHoc", [](QDialog* d) { return dynamic_cast<SettingsAdHoc*>(d) != nullptr; } },
        { vorna::roleUndefined, "SettingsAdHoc",
            [](QDialog* d) { return dynamic_cast<SettingsAdHoc*>(d) != nullptr; } },
    };
    for (Case const& c : cases) {
        repository().instance<dm::ProductRole>()->set(c.role);
        strip->onUrlWithinLabelClicked(QStringLiteral("open config"));
        settle();
        EXPECT_TRUE(c.is(strip->settingsDialog())) << c.dialog;
    }
}

} // namespace
