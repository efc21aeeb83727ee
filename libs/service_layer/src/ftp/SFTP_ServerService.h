// service::SFTP_ServerService: offers this computer's files to the other side of a session. It
// publishes the address under which the SFTP server is reached through the gateway (carrying the
// login and password of the local server), the fingerprint text of the server's host key, the last
// error and a change notification, and it turns local paths into the paths the server shows.
// The transfer signals are the server's; the local logging connects to them.
//
// Lives in the service repository under "SFTP_ServerService"; bound to the thread that made it.
#pragma once

#include "ftp/SFTP_ServerInterface.h"
#include "service/Service.h"

#include "ErrorID.h"
#include "transport/Url.h"

#include <string>

namespace service {

class SFTP_ServerService : public Service {
public:
    static constexpr char const* cServiceName = "SFTP_ServerService";

    using PathSignal = ftp::SFTP_ServerInterface::PathSignal;
    using FinishedSignal = ftp::SFTP_ServerInterface::FinishedSignal;

    ~SFTP_ServerService() override;

    // Where the server is reached through the gateway, with its login and password; empty until the
    // remote forwarding succeeds, and again once it failed or stopped working.
    virtual sl::Url sftpServerUrl() const = 0;
    // "ssh-rsa <bits> <MD5 as xx:xx:...>"; empty while the server has no host key.
    virtual std::string fingerPrint() const = 0;
    virtual hx::ErrorID lastError() const = 0;
    // The path under which the server shows a local path; empty when it shows none.
    virtual std::string convertLocalInFTPPath(std::string const& localPath) const = 0;
    virtual PathSignal& downloadSignal() = 0;
    virtual PathSignal& uploadSignal() = 0;
    virtual FinishedSignal& fileTransferFinishedSignal() = 0;
};

} // namespace service
