// The main of a stage program whose views use the main thread's message queue: German texts, the
// queue and the window set-up before the stage, the stage gone before the queue and the layer
// timer. Included by the one source of a stage program.
#pragma once

#include "screens/stage/StageInput.h"

#include "threading/MessageLoop.h"
#include "time/LayerTimer.h"

#include <QApplication>

#include <cstdlib>

// The xcb platform reaches for the session bus through libdbus, which keeps one buffer for the
// process's life, and Qt's D-Bus tray keeps its registrations to the end.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libQt6DBus.so\n";
}

template <class Stage> int runStage(int argc, char** argv)
{
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QApplication application(argc, argv);
    hx::MessageLoop loop;
    loop.AssignCurrentForeignThread();
    prepareStage();
    int status = 0;
    {
        Stage stage;
        StageInput input(stage);
        status = application.exec();
    }
    hx::time::LayerTimer::releaseSingleton();
    loop.EndForAssignedThread();
    return status;
}
