#include "SessionEndWatch.h"

#include "FullLog.h"
#include "threading/MessageLoop.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Read by the handler: plain values, set before it is installed.
volatile sig_atomic_t gWriteEnd = -1;
volatile pid_t gOwner = 0;

void setTermReaction(void (*handler)(int))
{
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

extern "C" void onTermSignal(int)
{
    int const saved = errno;
    if (::getpid() != gOwner) {
        // A child between fork and exec: it ends as it would have without us.
        setTermReaction(SIG_DFL);
        ::raise(SIGTERM);
    } else {
        char const byte = 1;
        [[maybe_unused]] ssize_t const written = ::write(gWriteEnd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SessionEndWatch::SessionEndWatch()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        HX_LOG(LogError) << "SIGTERM is not watched: no pipe (" << errno << ")" << std::endl;
        return;
    }
    mReadEnd = ends[0];
    mWriteEnd = ends[1];
    gWriteEnd = mWriteEnd;
    gOwner = ::getpid();
    mNotifier = std::make_unique<QSocketNotifier>(mReadEnd, QSocketNotifier::Read);
    QObject::connect(mNotifier.get(), &QSocketNotifier::activated, [this] { onTerminate(); });
    setTermReaction(&onTermSignal);
}

SessionEndWatch::~SessionEndWatch()
{
    setTermReaction(SIG_DFL);
    gWriteEnd = -1;
    mNotifier.reset();
    if (mReadEnd >= 0) {
        ::close(mReadEnd);
        ::close(mWriteEnd);
    }
}

void SessionEndWatch::onTerminate()
{
    char bytes[16];
    while (::read(mReadEnd, bytes, sizeof bytes) > 0) { }
    setTermReaction(SIG_DFL);
    mNotifier->setEnabled(false);
    HX_LOG(LogProfile) << "SIGTERM: the login session or the service ends" << std::endl;
    hx::MessageLoop* const loop = hx::MessageLoop::getSingleton();
    loop->sessionEndSignal()();
    loop->Stop(hx::hx_Quit);
}
