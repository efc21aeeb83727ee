#include "threading/MessageLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace hx {

MessageLoop::MessageLoop()
    : ThreadObj("MessageLoop", false, true)
    , mStartEvent(new threading::CountableEvent(cStartedEvent))
    , mExecutor(new QObject)
{
    mStartEvent->incrementTicks();
    // The queued calls run where the executor lives: on the application's (main) thread.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        mExecutor->moveToThread(application->thread());
    }
}

MessageLoop::~MessageLoop()
{
    disconnect_all();
    mQuit.Release(cQuitEvent);
    // Deleting the executor drops the calls still scheduled for this loop.
    if (mExecutor->thread() == QThread::currentThread()) {
        delete mExecutor;
    } else {
        mExecutor->deleteLater();
    }
}

void MessageLoop::scheduleRun()
{
    QMetaObject::invokeMethod(
        mExecutor, [this] { WaitEx(0); }, Qt::QueuedConnection);
}

void MessageLoop::SignalTask()
{
    scheduleRun();
    // Also wakes a wait that runs on the main thread itself, outside the Qt loop: without this an
    // untimed wait there (for an event that another thread lowers) would never end.
    ThreadObj::SignalTask();
}

void MessageLoop::TriggerTasks()
{
    checkThread("MessageLoop::TriggerTasks");
    WaitEx(0);
}

ErrorID MessageLoop::Start()
{
    checkThread("MessageLoop::Start");
    mRunning = true;
    mStartEvent->tryDecrementTicks(1);
    QCoreApplication::exec();
    mRunning = false;
    return mExitCode.load();
}

void MessageLoop::Stop(ErrorID exitCode)
{
    mExitCode = exitCode;
    post(SmartPtr<delegate::Foo_w_ArgsBase>(delegate::bind_w_args(this, &MessageLoop::endQtLoop, nullptr, nullptr)));
}

void MessageLoop::endQtLoop()
{
    QCoreApplication::exit(0);
}

threading::EVENT MessageLoop::WaitUntilStart()
{
    return threading::WaitForObject(mStartEvent, threading::cInfinite);
}

} // namespace hx
