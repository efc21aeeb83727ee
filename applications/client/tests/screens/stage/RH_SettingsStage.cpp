// The remote host's settings dialog on the test user's desktop, as the remote host's user process
// opens it: the settings in the remote host's role, read from the machine's folder its environment
// names (HX_SHARED_DATA_DIR) and written only through root's service on the socket below
// HX_RUNTIME_DIR; the restart through the execute service, whose pkexec is the first one on PATH.
// One command a line: "rh" opens the dialog; "rh-from-menu" opens it as the tray's menu entry does,
// the menu its parent, after the menu showed under a tray icon at the screen's top right corner;
// "shown" follows each command. Each reconnect request
// is written as "reconnect"; started with "--log", each log line as "log <line>" too. "ready" once
// it takes commands; ends with its input.
#include "screens/stage/StageInput.h"
#include "screens/stage/StageLog.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "io/Path.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/SettingsRH.h"
#include "process/ExecuteServiceImpl.h"
#include "process/IPC_ClientService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"
#include "time/LayerTimer.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

class RemoteHostSettingsStage {
public:
    RemoteHostSettingsStage()
    {
        mServices.registerType<::service::IPC_ClientService>();
        mServices.registerType<::service::ExecuteServiceImpl>();
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        auto& creator = mFacade->localRepo()->creator();
        creator.registerType<application::dm::Configuration_w_Qt>();
        creator.registerType<application::dm::ProductRole>();
        creator.registerType<SayingConnection>();
        // The role first: the settings open the remote host's store by it.
        mFacade->instance<application::dm::ProductRole>()->set(vorna::remoteHost);
        mFacade->instance<application::dm::Configuration>();
    }
    ~RemoteHostSettingsStage()
    {
        mDialog.reset();
        mFacade.reset();
        mServices.shutdownServices();
    }

    void perform(QStringList const& words)
    {
        if (words.value(0) == QLatin1String("rh")) {
            mDialog = SettingsRH::createAndShow(*mFacade, nullptr);
        } else if (words.value(0) == QLatin1String("rh-from-menu")) {
            if (mMenu.actions().isEmpty())
                mMenu.addAction(QStringLiteral("Einstellungen ..."));
            QRect const screen = QGuiApplication::primaryScreen()->geometry();
            mMenu.popup(QPoint(screen.right() - 10, screen.top() + 32));
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            mMenu.hide();
            mDialog = SettingsRH::createAndShow(*mFacade, &mMenu);
        } else
            sayOnStage("unknown " + words.value(0).toStdString());
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        sayOnStage("shown");
    }

private:
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    QMenu mMenu;
    std::shared_ptr<SettingsRH> mDialog;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QApplication application(argc, argv);
    // The organisation names root's socket, as the program's own start names it.
    QCoreApplication::setOrganizationName("Tavolux");
    QCoreApplication::setApplicationName("RH_SettingsStage");
    hx::io::Path::mMachineOrganisation = "Tavolux";
    hx::io::Path::Init();
    // The restarter is this program, as the program's own start names it.
    hx::io::Path::mProcessPathWithName = std::filesystem::read_symlink("/proc/self/exe").string();
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    prepareStage();
    bool const logging = argc > 1 && std::strcmp(argv[1], "--log") == 0;
    if (logging)
        sayLogLines();
    // A company's logo is asked of a port where nothing answers.
    Label_w_Gravatar::setAvatarServiceHost(QStringLiteral("127.0.0.1:9"));
    int status = 0;
    {
        RemoteHostSettingsStage stage;
        StageInput input(stage);
        sayOnStage("ready");
        status = application.exec();
    }
    hx::time::LayerTimer::releaseSingleton();
    loop.EndForAssignedThread();
    if (logging)
        hx::FullLog::LogExit();
    return status;
}
