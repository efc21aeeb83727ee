// The program's entry: prepares the process, reads the arguments once into the start-up model
// (one parse, before the Qt application, which needs to know whether this is the root service),
// lets the start-up controller start the template of the start mode and runs the
// main loop until a part of the program stops it or SIGTERM ends it (SessionEndWatch.h). The
// final result decides the exit code (0 or 1); it is never printed here.
#include "AppResult.h"
#include "AsClient.h"
#include "RootService.h"
#include "SessionEndWatch.h"

#include "io/FileLimit.h"
#include "manager.h"
#include "process/InstanceLockFiles.h"
#include "startup/Controller/ApplicationStartupController.h"
#include "startup/Controller/StartupModel.h"
#include "threading/MessageLoop.h"
#include "vorna/VornaStartModeConfig.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

using application::controller::ApplicationStartupController;
using application::controller::StartupModel;

namespace {

bool environmentHolds(char const* name)
{
    char const* const value = std::getenv(name);
    return value && *value;
}

// Outlives main's frame: the templates' objects end with the process.
ApplicationStartupController* gController = nullptr;

// Qt's handler until a template installs the log's: warnings then (QStandardPaths on a missing
// XDG_RUNTIME_DIR, as under sudo) are nothing a person can act on, but a platform that cannot start
// (a display that cannot be opened) is said on standard error before Qt ends the process.
void earlyQtMessage(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    bool const platform = context.category && std::string_view(context.category).rfind("qt.qpa", 0) == 0;
    if (type == QtCriticalMsg || type == QtFatalMsg || (type == QtWarningMsg && platform))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Root's processes without a login session (the service's unit, sudo, pkexec) get a runtime folder of
// their own: Qt would make /tmp/runtime-root otherwise, and the children they start share it.
void giveRootARuntimeFolder()
{
    if (::geteuid() != 0 || environmentHolds("XDG_RUNTIME_DIR"))
        return;
    if (std::string const own = service::runtimeLockFolder(); !own.empty())
        setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
}

} // namespace

int main(int argc, char** argv)
{
    hx::FixFileLimit();
    giveRootARuntimeFolder();
    // The restarter and a configurator over ssh run without a display; the root service never
    // opens one, even where DISPLAY is set.
    bool const withoutDisplay = !environmentHolds("QT_QPA_PLATFORM") && !environmentHolds("DISPLAY");
    std::string const commandLine
        = application::controller::joinArguments(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    SmartPtr<StartupModel> model(new StartupModel(commandLine.c_str(), vorna::cNoStartMode));
    if (application::controller::RootService::startsRootService(*model->mCommandLine) || withoutDisplay)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (withoutDisplay)
        application::controller::noteStartWithoutDisplay();
    qInstallMessageHandler(&earlyQtMessage);
    int exitCode = 0;
    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        hx::SaveArgcArgv(argc, argv);
        SessionEndWatch const sessionEnd;
        gController = new ApplicationStartupController();
        gController->start(model, &onAppResult);

        hx::ErrorID const final = hx::MessageLoop::getSingleton()->Start();
        bool unexpected = false;
        translateResultIntoMessage(final, &unexpected);
        gController->stop(unexpected ? final : hx::NoError);
        exitCode = unexpected ? 1 : 0;
    }
    return exitCode;
}
