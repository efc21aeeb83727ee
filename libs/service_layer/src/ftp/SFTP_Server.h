// service::ftp::SFTP_Server: the process-based SFTP server. It owns one DropbearProcess at a time:
// checks that the server program is there, picks a free loopback port (10002 to 19999), starts the
// child with this installation's host key and a password of its own, and reports when the child
// accepts connections (its own listener, not another program's that took the port first, in which
// case the next free port is tried). The host key is read, or made, at the first start. Its URL carries the login (the
// account we run as) and the password the peer needs; its fingerprint text lets the peer check the host key.
//
// States: 0 not initialised (also after exit), 1 ready (after init, stop, a failed start or the
// child's end), 2 starting, 3 running. A running child is watched: when it ends by itself it is
// reaped, the end logged, the last error set to hx_ProcessDoesNotExists and the state to 1 (the
// change signal tells), so that no address of a dead server stays.
//
// Belongs to the thread that creates it (a thread object): every operation runs there and every
// result is posted back to it, or delivered there by the start's wait. The start-up wait never
// blocks that thread.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "ftp/LastErrorBase.h"
#include "ftp/SFTP_ServerInterface.h"
#include "ftp/SftpHostKey.h"
#include "policies/CallPolicy.h"

#include <cstdint>
#include <memory>

namespace hx::threading {
class ThreadInfo;
}

namespace service {
class DropbearProcess;
}

namespace service::ftp {

class SFTP_Server : public SFTP_ServerInterface,
                    public LastErrorBase,
                    public hx::delegate::CallBack,
                    public hx::SingleThreadPolicy,
                    public hx::smart_ptr::Obj {
public:
    static constexpr int cFirstPort = 10002;
    static constexpr int cEndPort = 20000;
    static constexpr unsigned long cStartTimeOutMs = 60000;
    // Starts on a port that another program took before the child could bind it.
    static constexpr int cPortAttempts = 5;

    SFTP_Server();
    SFTP_Server(SFTP_Server const&) = delete;
    SFTP_Server& operator=(SFTP_Server const&) = delete;
    ~SFTP_Server() override;

    // Checks the server program and reads (or makes) the host key: 0, hx_ProcessDoesNotExists or
    // the host key's error.
    void init(Done const& done) override;
    void exit(std::function<void()> const& done) override;
    // 0 once the server accepts connections; sl_AddrInUse without a free port,
    // hx_ProcessDoesNotExists when the child ends first, sl_TimeOut after a minute.
    void start(Done const& done) override;
    void stop() override;
    bool isInitialized() const override { return mInitialized; }
    void setBindIp(std::string const& ip) override { mBindIp = ip; }
    bool isActive() const override { return mState == 3; }
    hx::ErrorID lastError() const override { return LastErrorBase::lastError(); }
    int getCurrentPort() const override;
    sl::Url getUrl() const override;
    std::string getServerKeyFingerPrint() const override { return mHostKey.fingerprint; }
    std::map<std::string, std::string> getFTP2LocalPathsMap() const override { return { { "/", "/" } }; }
    ChangeSignal& notifyChangeSignal() override { return mChanged; }
    int state() const override { return mState; }

private:
    void post(std::function<void()> task) const;
    void setState(int state);
    void startFrom(int firstPort, int attempts, Done const& done);
    // Tells onChildEnded when the child of that start ends.
    void watchChild(uint64_t generation);
    void onChildEnded(uint64_t generation);

    bool mInitialized = false;
    std::string mBindIp = "127.0.0.1";
    ChangeSignal mChanged;
    int mState = 0;
    std::string mPassword;
    std::unique_ptr<DropbearProcess> mProcess;
    SftpHostKey mHostKey;
    SmartPtr<hx::threading::ThreadInfo> mOwner;
    // Which child a pending start-up wait belongs to; a later start or stop makes it stale.
    uint64_t mGeneration = 0;
    // Pending waits find it false once the server is gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace service::ftp
