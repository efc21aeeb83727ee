// service::ftp::SFTP_ServerInterface: a file server the other side of a session reaches over
// SFTP. The interface holds the transfer signals the local logging connects to (upload started,
// download started, transfer finished); a server that cannot tell transfers apart never emits them.
// Implementations say on which thread their operations run.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "transport/Url.h"

#include <functional>
#include <map>
#include <string>

namespace service::ftp {

class SFTP_ServerInterface {
public:
    using Done = std::function<void(hx::ErrorID)>;
    using PathSignal = hx::delegate::signal1<std::string const&>;
    using FinishedSignal = hx::delegate::signal2<std::string const&, hx::ErrorID>;
    using ChangeSignal = hx::delegate::signal0<>;

    virtual ~SFTP_ServerInterface() = default;
    virtual void init(Done const& done) = 0;
    virtual void exit(std::function<void()> const& done) = 0;
    virtual void start(Done const& done) = 0;
    virtual void stop() = 0;
    virtual bool isInitialized() const = 0;
    virtual void setBindIp(std::string const& ip) = 0;
    virtual bool isActive() const = 0;
    virtual hx::ErrorID lastError() const = 0;
    virtual int getCurrentPort() const = 0;
    virtual sl::Url getUrl() const = 0;
    virtual std::string getServerKeyFingerPrint() const = 0;
    virtual std::map<std::string, std::string> getFTP2LocalPathsMap() const = 0;
    virtual PathSignal& getDownloadSignal() { return mDownloadStarted; }
    virtual PathSignal& getUploadSignal() { return mUploadStarted; }
    virtual FinishedSignal& getTransferFinishedSignal() { return mTransferFinished; }
    virtual ChangeSignal& notifyChangeSignal() = 0;
    virtual int state() const = 0;

protected:
    PathSignal mUploadStarted;
    PathSignal mDownloadStarted;
    FinishedSignal mTransferFinished;
};

} // namespace service::ftp
