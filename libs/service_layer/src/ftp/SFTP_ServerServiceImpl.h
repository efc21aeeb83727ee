// service::SFTP_ServerServiceImpl: the SFTP server service over the process-based SFTP_Server and
// the repository's port-redirection service. On creation it starts the server on the loopback
// interface (once; nothing retries a failed start), then asks for a remote forwarding of the
// server's address, again at every change of the redirection service; an unchanged answer
// notifies nobody. A failed forwarding sets the last error and clears the published address, as
// does a redirection service that stopped working (then without a notification of its own). A
// server that ends by itself takes both addresses with it: the last error becomes the server's
// (hx_ProcessDoesNotExists) and the change is notified, so the session learns that its files are
// no longer offered; the server is not started again.
//
// The local server's password travels only inside the URLs handed to the redirection service and
// published here; nothing of this service writes it to the log.
//
// Bound to the thread that made it, which is also the server's thread: creation, the change
// handler, every answer and the shutdown run there. The shutdown tells the server to exit and
// waits up to 20 s for its answer while that thread's queued tasks keep running.
#pragma once

#include "ftp/SFTP_ServerService.h"

#include "delegate/SmartPtr.h"

namespace service {

class PortRedirectionService;

namespace ftp {
class SFTP_Server;
}

class SFTP_ServerServiceImpl : public SFTP_ServerService {
public:
    static constexpr unsigned cExitWaitMs = 20000;

    SFTP_ServerServiceImpl();
    ~SFTP_ServerServiceImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    sl::Url sftpServerUrl() const override;
    std::string fingerPrint() const override;
    hx::ErrorID lastError() const override { return mLastError; }
    std::string convertLocalInFTPPath(std::string const& localPath) const override;
    PathSignal& downloadSignal() override;
    PathSignal& uploadSignal() override;
    FinishedSignal& fileTransferFinishedSignal() override;

    // The running server's own address with its login and password; empty before it runs.
    sl::Url const& localUrl() const { return mLocalUrl; }

private:
    void onSFTPServerInitialized(hx::ErrorID result);
    void onSFTPServerStartedResult(hx::ErrorID result);
    void onNetworkConnectionChanged();
    // The server's change signal: a server that is no longer active withdraws its addresses.
    void onServerChanged();
    void onStartServerRemoteListen(sl::Url const& url);
    void onServerRemoteListenFailed(hx::ErrorID error);
    void tryListenOnServer();
    void setLastError(hx::ErrorID error);
    void exitServer();

    SmartPtr<PortRedirectionService> mPortRedirection;
    SmartPtr<ftp::SFTP_Server> mServer;
    sl::Url mLocalUrl;
    sl::Url mServerUrl;
    hx::ErrorID mLastError = hx::NoError;
    // Handed out while no server is held (before creation, after shutdown); never emitted.
    PathSignal mNoDownloads;
    PathSignal mNoUploads;
    FinishedSignal mNoTransfers;
};

} // namespace service
