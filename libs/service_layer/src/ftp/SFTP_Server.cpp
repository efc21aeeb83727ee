#include "ftp/SFTP_Server.h"

#include "FullLog.h"
#include "ftp/DropbearProcess.h"
#include "str_utils.h"
#include "threading/Post.h"
#include "threading/ThreadCheck.h"
#include "threading/unix/unix_tools.h"
#include "time/Time.h"

#include <pwd.h>
#include <unistd.h>

namespace service::ftp {

namespace {

// The account we run as; getlogin() has no answer without a terminal.
std::string loginName()
{
    struct passwd const* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : std::string();
}

} // namespace

SFTP_Server::SFTP_Server()
    : mPassword(std::createUID("~~~~~~~~"))
    , mOwner(hx::threading::currentThreadInfo())
{
}

SFTP_Server::~SFTP_Server()
{
    *mAlive = false;
    disconnect_all();
    mProcess.reset();
    std::fill(mPassword.begin(), mPassword.end(), '\0');
}

void SFTP_Server::post(std::function<void()> task) const
{
    hx::threading::post2thread(mOwner, new hx::delegate::FunctorBox<std::function<void()>>(std::move(task)));
}

void SFTP_Server::setState(int state)
{
    mState = state;
    mChanged();
}

void SFTP_Server::init(Done const& done)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_Server");
    if (!DropbearProcess().executableExists()) {
        HX_LOG(LogError) << "Cannot initialize SFTP_Server, dropbear process doesn't exist" << std::endl;
        if (done)
            post([done] { done(hx::hx_ProcessDoesNotExists); });
        return;
    }
    mInitialized = true;
    setState(1);
    if (done)
        post([done] { done(hx::NoError); });
}

void SFTP_Server::exit(std::function<void()> const& done)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_Server");
    mInitialized = false;
    setState(0);
    ++mGeneration;
    mProcess.reset();
    if (done)
        post(done);
}

void SFTP_Server::start(Done const& done)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_Server");
    startFrom(cFirstPort, cPortAttempts, done);
}

void SFTP_Server::startFrom(int firstPort, int attempts, Done const& done)
{
    setLastError(hx::NoError);
    // Read or made at the first start, not at init: a process that never serves files (the
    // configurator) makes no key.
    if (mHostKey.privateKeyText.empty()) {
        hx::ErrorID const key = loadOrMakeSftpHostKey(sftpHostKeyFile(), mHostKey);
        if (key != hx::NoError) {
            setLastError(key);
            if (done)
                post([done, key] { done(key); });
            return;
        }
    }
    int const port = hx::threading::unix_tools::findNextIpv4ListeningPort(firstPort, cEndPort);
    if (port < 0) {
        if (done)
            post([done] { done(hx::sl_AddrInUse); });
        return;
    }
    mProcess.reset();
    mProcess = std::make_unique<DropbearProcess>();
    uint64_t const generation = ++mGeneration;
    setState(2);
    mProcess->setPidFileMode(false);
    mProcess->setListeningAddress(mBindIp, port);
    mProcess->setHostKey(mHostKey.privateKeyText);
    mProcess->setKillOnDestroy(true);
    mProcess->setPasswordForChild(mPassword);
    hx::ErrorID const result = mProcess->run();
    if (result != hx::NoError) {
        setLastError(result);
        if (done)
            post([done, result] { done(result); });
        mState = 1;
        return;
    }

    std::shared_ptr<bool> const alive = mAlive;
    auto check = [this, alive, generation, port](hx::ErrorID* state) {
        if (!*alive || generation != mGeneration || !mProcess)
            *state = hx::sl_WrongState;
        else if (hx::threading::unix_tools::ipv4ListenerOf(port, mProcess->processId()))
            *state = hx::NoError;
        else
            *state = mProcess->wait(true) == hx::NoError ? hx::hx_ProcessDoesNotExists : hx::hx_ServiceAlreadyRunning;
    };
    auto finished = [this, alive, generation, port, attempts, done](hx::ErrorID result) {
        if (!*alive)
            return;
        // Another program took the port between our look and the child's bind: the next one.
        if (result == hx::hx_ProcessDoesNotExists && generation == mGeneration && attempts > 1
            && hx::threading::unix_tools::ipv4ListenerExists(port)) {
            HX_LOG(LogWarning) << "[SFTP_Server] port " << port << " was taken by another program; the next one"
                               << std::endl;
            startFrom(port + 1, attempts - 1, done);
            return;
        }
        // A later start or stop owns the state now; this caller still gets its answer.
        if (generation == mGeneration) {
            mState = result == hx::NoError ? 3 : 1;
            setLastError(result);
            if (result == hx::NoError)
                watchChild(generation);
        }
        if (done)
            done(result);
    };
    hx::threading::unix_tools::waitUntilNotAsync(
        mOwner, check, hx::hx_ServiceAlreadyRunning, hx::time::time_ms() + cStartTimeOutMs, finished);
}

void SFTP_Server::watchChild(uint64_t generation)
{
    std::shared_ptr<bool> const alive = mAlive;
    mProcess->watchEnd([this, alive, generation] {
        if (*alive && generation == mGeneration && mProcess)
            onChildEnded(generation);
    });
}

void SFTP_Server::onChildEnded(uint64_t generation)
{
    if (mProcess->wait(true) == hx::hx_ServiceAlreadyRunning) {
        watchChild(generation);
        return;
    }
    HX_LOG(LogError) << "[SFTP_Server] the server on port " << mProcess->port()
                     << " ended by itself: its address is withdrawn" << std::endl;
    mProcess.reset();
    setLastError(hx::hx_ProcessDoesNotExists);
    setState(1);
}

void SFTP_Server::stop()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_Server");
    ++mGeneration;
    mProcess.reset();
    setState(1);
}

int SFTP_Server::getCurrentPort() const
{
    return mProcess ? mProcess->port() : -1;
}

sl::Url SFTP_Server::getUrl() const
{
    if (!mProcess)
        return sl::Url();
    sl::Url url = sl::Url::createFromServerAndPort(mBindIp, unsigned(mProcess->port()));
    url.setLogin(loginName());
    url.setPassphrase(mPassword);
    return url;
}

} // namespace service::ftp
