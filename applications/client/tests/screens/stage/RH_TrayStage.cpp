// The remote host's tray on a desktop, over domain objects the test drives: a desired connection
// whose state it sets, settings whose remote-access switch it sets, and a local computer whose
// request has a session or none. Commands, a line each, fields split at tabs; each answered "done":
//   state <n> <error>   the connection reaches state n (0 offline, 1 connecting, 2 online)
//   allow <0|1>         the settings' remote-access switch
//   session <0|1>       a request with a session, or none
//   chat <n>            the unread chat count announced on the event bus
//   badge <n>           writes "badge <hex>": the badge with n as a StatusNotifier item's pixmap
//                       bytes (ARGB, each pixel big-endian), drawn here as the tray's badge is drawn
// Writes "shown" once the tray is shown with a tray host, "no tray" without; ends with its input.
// With HX_STAGE_ALIVE (the gateway's alive check) in its environment, the settings and the desired
// connection are the program's own, over the real network service to the server its settings name
// (in the test user's own all-users file); HX_STAGE_CA names the certificate of the authority the
// server's tunnel presents, HX_STAGE_PROGRAM_DIR the folder of the tunnel's watcher. "state" and
// "allow" are then unknown.
#include "presentation/UI/RH_Tray.h"

#include "LocalSettings.h"
#include "screens/stage/StageMain.h"

#include "Serialization.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/online/impl/DesiredConnectionImpl.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "process/IPC_ClientService.h"
#include "transport/CACertStore.h"

#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/session/SessionImpl.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "events/EventBus.h"
#include "io/Path.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include "UiToolsStyle.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

namespace dm = application::dm;

void say(std::string const& line)
{
    std::cout << line << std::endl;
}

class StageSettings : public application::test::LocalSettings {
public:
    bool getAllowRemoteAccess() const override { return allow; }
    bool allow = false;
};

class StageConnection : public dm::DesiredConnection {
public:
    bool reconnectIfSettingsChanged() override { return false; }
    void connect() override { }
    void disconnect() override { }
};

class StageMembership : public dm::LocalComputerInquiryImpl {
public:
    SmartPtr<dm::InquiryRdModelProjection> currentInquiry() const override { return current; }
    SmartPtr<dm::InquiryRdModelProjection> current;
};

class StageComputer : public dm::LocalComputer {
public:
    SmartPtr<dm::Computer> computer() const override { return nullptr; }
    SmartPtr<dm::LocalComputerInquiryImpl> localComputerInquiry() const override { return membership; }
    SmartPtr<StageMembership> membership = new StageMembership();
};

class StageRequest : public dm::InquiryRdModelProjectionActive {
public:
    SmartPtr<dm::Session> assignedSession() const override { return session; }
    SmartPtr<dm::Session> session = new dm::SessionImpl();
};

class TrayStage {
public:
    TrayStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<StageComputer>();
        if (char const* const alive = std::getenv("HX_STAGE_ALIVE"))
            connectLive(alive);
        else {
            creator.registerType<StageSettings>();
            creator.registerType<StageConnection>();
            mSettings = hx::smart_ptr::static_pointer_cast<StageSettings>(mFacade->instance<dm::Configuration>());
            mConnection
                = hx::smart_ptr::static_pointer_cast<StageConnection>(mFacade->instance<dm::DesiredConnection>());
        }
        mComputer = hx::smart_ptr::static_pointer_cast<StageComputer>(mFacade->instance<dm::LocalComputer>());
        mTray = std::make_unique<RH_Tray>(*mFacade, mBus);
        mTray->show();
        say(QSystemTrayIcon::isSystemTrayAvailable() ? "shown" : "no tray");
    }
    ~TrayStage()
    {
        mTray.reset();
        mComputer = nullptr;
        mConnection = nullptr;
        mSettings = nullptr;
        bool const live = mLive != nullptr;
        if (live)
            mLive->onShutdownBegin();
        mLive = nullptr;
        mFacade.reset();
        // The network service ends the tunnel and its children.
        if (live)
            mServices.shutdownServices();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        if (mLive && (command == QLatin1String("state") || command == QLatin1String("allow"))) {
            say("unknown " + command.toStdString());
        } else if (command == QLatin1String("state")) {
            mConnection->setCurrentConnectionState(
                dm::CurrentOnlineState(words.value(1).toInt()), hx::ErrorID(words.value(2).toInt()));
        } else if (command == QLatin1String("allow")) {
            mSettings->allow = words.value(1) == QLatin1String("1");
            mSettings->notifyChange();
        } else if (command == QLatin1String("session")) {
            mComputer->membership->current = words.value(1) == QLatin1String("1") ? new StageRequest() : nullptr;
            mComputer->membership->notifyChange();
        } else if (command == QLatin1String("badge")) {
            tools::PixmapWithNumber const badge(
                QPixmap(QStringLiteral(":/shared/chat_notify_orange.png")), QSize(30, 30), 6, 8, 99);
            QImage const picture
                = badge.withNumber(words.value(1).toInt()).toImage().convertToFormat(QImage::Format_ARGB32);
            std::string hex;
            char digits[3];
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    QRgb const pixel = picture.pixel(x, y);
                    for (int shift : { 24, 16, 8, 0 }) {
                        std::snprintf(digits, sizeof digits, "%02x", unsigned(pixel >> shift) & 0xffu);
                        hex += digits;
                    }
                }
            say("badge " + hex);
        } else if (command == QLatin1String("chat")) {
            mTray->post2EventBus(
                application::AppEvent<application::CHAT_GLOBAL_AMOUT_CHANGE, int>::create(words.value(1).toInt()));
        }
        // The notifications run from the queue; "done" once they did.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
        say("done");
    }

private:
    // The program's own settings and connection, ONLINE wanted, the alive check at `alive`.
    void connectLive(char const* alive)
    {
        if (char const* const ca = std::getenv("HX_STAGE_CA")) {
            std::ifstream authority(ca);
            std::stringstream pem;
            pem << authority.rdbuf();
            sl::CACertStore::setOperatorCertificate(pem.str());
        }
        mServices.registerType<::service::IPC_ClientService>();
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<dm::Configuration_w_Qt>();
        creator.registerType<dm::DesiredConnectionImpl>();
        // The settings first: they set where the network service finds the gateway's key files.
        mFacade->instance<dm::Configuration>()->setDesiredOnlineState(dm::ONLINE);
        mServices.registerType<::service::NetworkConnectionService_w_ServerOverloadProtection>();
        hx::smart_ptr::static_pointer_cast<::service::NetworkConnectionService_w_ServerOverloadProtection>(
            mServices.instance<::service::NetworkConnectionService>())
            ->setServerCheckUrl(alive);
        mLive = mFacade->instance<dm::DesiredConnection>();
    }

    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    application::EventBus mBus;
    SmartPtr<StageSettings> mSettings;
    SmartPtr<StageConnection> mConnection;
    SmartPtr<StageComputer> mComputer;
    SmartPtr<dm::DesiredConnection> mLive;
    std::unique_ptr<RH_Tray> mTray;
};

} // namespace

int main(int argc, char** argv)
{
    bool const live = std::getenv("HX_STAGE_ALIVE") != nullptr;
    if (live) {
        // The folders the settings find, as the program's start sets them.
        QCoreApplication::setOrganizationName("Tavolux");
        QCoreApplication::setApplicationName("RH_TrayStage");
        hx::io::Path::mMachineOrganisation = "Tavolux";
        hx::io::Path::Init();
        if (char const* const programs = std::getenv("HX_STAGE_PROGRAM_DIR"))
            hx::io::Path::mApplicationDirectory = programs;
        // The real connection's route search and tunnels need the transport library.
        sl::InitializeSerialization();
    }
    int const status = runStage<TrayStage>(argc, argv);
    if (live)
        sl::ReleaseSerialization();
    return status;
}
