#include "threading/MainThreadCheck.h"

#include <QCoreApplication>
#include <QThread>

namespace hx::threading {

namespace {

// Static initialisation runs on the thread that loads the program.
pthread_t const gLoader = pthread_self();

} // namespace

bool onMainThread()
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        return application->thread() == QThread::currentThread();
    }
    return pthread_equal(pthread_self(), gLoader) != 0;
}

pthread_t mainThread()
{
    return gLoader;
}

} // namespace hx::threading
