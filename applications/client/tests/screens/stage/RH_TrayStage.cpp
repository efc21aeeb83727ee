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
// With HX_RUNTIME_DIR in its environment the settings are the remote host's own: read from the
// machine's folder that HX_SHARED_DATA_DIR names, written only through root's service on the
// socket below HX_RUNTIME_DIR; "allow" is then unknown.
// With HX_STAGE_ALIVE (the gateway's alive check) in its environment, the domain model is the
// program's own (DM_Builder, as the remote host's user process builds it), over the real network
// service to the server its settings name (in the test user's own all-users file); HX_STAGE_CA
// names the certificate of the authority the server's tunnel presents, HX_STAGE_PROGRAM_DIR the
// folder of the tunnel's watcher. "state", "allow" and "session" are then unknown, and two more
// commands drive the local computer:
//   user                writes "user <address>" of the local computer's logged-on user once it
//                       is published, "user none" while it has none published
//   desktop <0|1>       the process leaves its login session (0), as when its person is gone, or
//                       is in it again (1); the local computer notices within its second
#include "presentation/UI/RH_Tray.h"

#include "LocalSettings.h"
#include "screens/stage/StageMain.h"

#include "Serialization.h"
#include "StartVocabulary.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "process/IPC_ClientService.h"
#include "rpc/RpcService.h"
#include "threading/LogonSession.h"
#include "transport/CACertStore.h"

#include "domainmodel/DistributedDO_Base.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/online/DesiredConnection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/User.h"
#include "events/AppEvent.h"
#include "events/AppEventName.h"
#include "events/EventBus.h"
#include "io/Path.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include "UiToolsStyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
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

// The system's answers about this process's login session, until the test takes the process out
// of it: then it is in none, as a process whose person has gone. Read from any thread.
class StageSessionProbe : public hx::threading::SessionProbe {
public:
    StageSessionProbe()
        : mSystem(hx::threading::sessionProbe())
    {
    }
    bool windowServerRunning() override { return mSystem.windowServerRunning(); }
    bool loginManagerRunning() override { return mSystem.loginManagerRunning(); }
    std::string callerSession() override { return away ? std::string() : mSystem.callerSession(); }
    std::string activeSeatSession() override { return mSystem.activeSeatSession(); }
    std::string sessionClass(std::string const& session) override { return mSystem.sessionClass(session); }
    std::optional<uint32_t> sessionUser(std::string const& session) override { return mSystem.sessionUser(session); }
    std::optional<uint32_t> auditSession() override { return away ? std::nullopt : mSystem.auditSession(); }

    std::atomic<bool> away { false };

private:
    hx::threading::SessionProbe& mSystem;
};

class TrayStage {
public:
    TrayStage()
    {
        if (char const* const alive = std::getenv("HX_STAGE_ALIVE")) {
            buildProgramModel(alive);
        } else {
            mOwnFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
            auto& creator = mOwnFacade->localRepo()->creator();
            creator.registerType<StageComputer>();
            creator.registerType<StageConnection>();
            if (std::getenv("HX_RUNTIME_DIR")) {
                // The role first: the settings open the remote host's store by it.
                mServices.registerType<::service::IPC_ClientService>();
                creator.registerType<dm::Configuration_w_Qt>();
                creator.registerType<dm::ProductRole>();
                mOwnFacade->instance<dm::ProductRole>()->set(vorna::remoteHost);
            } else {
                creator.registerType<StageSettings>();
                mSettings
                    = hx::smart_ptr::static_pointer_cast<StageSettings>(mOwnFacade->instance<dm::Configuration>());
            }
            mConnection
                = hx::smart_ptr::static_pointer_cast<StageConnection>(mOwnFacade->instance<dm::DesiredConnection>());
            mComputer = hx::smart_ptr::static_pointer_cast<StageComputer>(mOwnFacade->instance<dm::LocalComputer>());
        }
        mTray = std::make_unique<RH_Tray>(RoleViewModel::ofRemoteHost(facade()), mBus);
        mTray->show();
        say(QSystemTrayIcon::isSystemTrayAvailable() ? "shown" : "no tray");
    }
    ~TrayStage()
    {
        mTray.reset();
        mComputer = nullptr;
        mConnection = nullptr;
        mSettings = nullptr;
        if (mBuilder) {
            // The facade goes before the services; the network service ends the tunnel and its
            // children.
            bool demolished = false;
            mBuilder->demolish([&demolished](hx::ErrorID) { demolished = true; });
            QElapsedTimer waited;
            waited.start();
            while (!demolished && waited.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            mBuilder.reset();
            hx::threading::setSessionProbe(nullptr);
            return;
        }
        mOwnFacade.reset();
        mServices.shutdownServices();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        bool const stageCommand = command == QLatin1String("state") || command == QLatin1String("allow")
            || command == QLatin1String("session");
        bool const modelCommand = command == QLatin1String("user") || command == QLatin1String("desktop");
        bool const unknown
            = mBuilder ? stageCommand : modelCommand || (!mSettings && command == QLatin1String("allow"));
        if (unknown) {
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
        } else if (command == QLatin1String("user")) {
            SmartPtr<dm::LoggedOnUser> const user = facade().instance<dm::LocalComputer>()->loggedOnUserPtr();
            bool const published = user && dm::inSync(SmartPtr<dm::DistributedDO_Base>(user.get()));
            say("user " + (published ? user->getAddr() : std::string("none")));
        } else if (command == QLatin1String("desktop")) {
            mProbe.away = words.value(1) != QLatin1String("1");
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
    application::service::DO_Repository& facade() { return mBuilder ? *mBuilder->mObjectRepository : *mOwnFacade; }

    // The program's model, its settings wanting ONLINE, the alive check at `alive`; the process's
    // login session as the stage's probe tells it.
    void buildProgramModel(char const* alive)
    {
        if (char const* const ca = std::getenv("HX_STAGE_CA")) {
            std::ifstream authority(ca);
            std::stringstream pem;
            pem << authority.rdbuf();
            sl::CACertStore::setOperatorCertificate(pem.str());
        }
        hx::threading::setSessionProbe(&mProbe);
        // Bound to the main thread, as in the program.
        mBuilder = std::make_unique<dm::DM_Builder>();
        mBuilder->build(nullptr, tavolux::STARTED_BY_USER_AS_INTERACTIVE);
        ::service::ServiceRepository& services = *mBuilder->mServiceRepository;
        // The settings first: they set where the network service finds the gateway's key files.
        facade().instance<dm::Configuration>()->setDesiredOnlineState(dm::ONLINE);
        hx::smart_ptr::static_pointer_cast<::service::NetworkConnectionService_w_ServerOverloadProtection>(
            services.instance<::service::NetworkConnectionService>())
            ->setServerCheckUrl(alive);
        services.instance<::service::RpcService>();
        facade().instance<dm::DesiredConnection>();
    }

    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mOwnFacade;
    std::unique_ptr<dm::DM_Builder> mBuilder;
    StageSessionProbe mProbe;
    application::EventBus mBus;
    SmartPtr<StageSettings> mSettings;
    SmartPtr<StageConnection> mConnection;
    SmartPtr<StageComputer> mComputer;
    std::unique_ptr<RH_Tray> mTray;
};

} // namespace

int main(int argc, char** argv)
{
    bool const live = std::getenv("HX_STAGE_ALIVE") != nullptr;
    if (live || std::getenv("HX_RUNTIME_DIR")) {
        // The folders the settings find, and root's socket, as the program's start names them.
        QCoreApplication::setOrganizationName("Tavolux");
        QCoreApplication::setApplicationName("RH_TrayStage");
        hx::io::Path::mMachineOrganisation = "Tavolux";
        hx::io::Path::Init();
    }
    if (live) {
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
