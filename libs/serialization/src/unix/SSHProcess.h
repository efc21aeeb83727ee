// sl::SSHProcess: one run of the system's ssh client as a managed child (through the watcher), either
// the control master that logs in to the gateway and opens a control socket, or a slave that reaches
// the gateway through that socket, sets up one forwarding and goes to the background. The settings
// below turn into ssh's argument list; run() writes the private key and the gateway's known-hosts
// line into files of a private folder and starts ssh, or fails with hx_CouldNotCreateFile and starts
// nothing when one cannot be written (a full disk). What ssh wrote to its error output is turned
// into an hx::ErrorID by sshErrorFromOutput.
//
// Secrets never reach the command line: the key and the known host travel as files that only the
// owner may read, inside a folder of our own (mkdtemp, 0700, under $XDG_RUNTIME_DIR when set, else
// the temporary folder); the master's control socket is named inside that folder too, so no other
// local user can take or swap any of the names. The destructor stops a running ssh, then removes the
// files and the folder. A slave shares the master's socket path and never removes it.
//
// Owned by the SSH tunnel; used on its owner's thread only (the base checks run, wait and kill).
#pragma once

#include "ErrorID.h"
#include "threading/unix/ManagedProcessBase.h"

#include <string>
#include <utility>

namespace sl {

// A text ssh writes to its error output and the error it names.
struct SSHErrorText {
    char const* text;
    hx::ErrorID error;
};
// In the order they are looked for: an output naming several is decided by the first.
inline constexpr SSHErrorText cSSHErrorTexts[] = {
    { "Could not resolve hostname", hx::sl_ServerNotFound },
    { "Connection refused", hx::sl_ConnectionRefused },
    { "Permission denied", hx::sl_WrongSSHTunnelCredentials },
    { "Connection closed by remote host", hx::sl_DisconnectByServer },
    { "Connection timed out", hx::sl_TimeOut },
    { "Host key verification failed", hx::sl_ServerCertificateCorrupted },
};

// What ssh's error output names: the first listed text found decides; empty output is NoError,
// anything else hx_UnknownOsNetworkError.
hx::ErrorID sshErrorFromOutput(std::string const& output);

class SSHProcess : public hx::threading::ManagedProcessBase {
public:
    static constexpr char const* cExecutable = "/usr/bin/ssh";
    // The private folder's and its files' names; the Xs are drawn by mkdtemp and mkstemp.
    static constexpr char const* cFolderPattern = "vorna_SSH_XXXXXX";
    static constexpr char const* cKeyFilePattern = "vorna_Key_XXXXXX";
    static constexpr char const* cKnownHostFilePattern = "vorna_KnownHost_XXXXXX";
    static constexpr char const* cControlSocketName = "vorna_SSH_Socket";

    // A port or a Unix socket to listen on; absent while both the port is 0 and the path is empty.
    // The path (ssh's tokens escaped), else "host:port", or the port alone without host.
    struct ListeningSetting {
        ListeningSetting() = default;
        ListeningSetting(std::string host, int port)
            : mHost(std::move(host))
            , mPort(port)
        {
        }
        static ListeningSetting unixSocket(std::string path)
        {
            ListeningSetting setting;
            setting.mPath = std::move(path);
            return setting;
        }

        std::string mHost;
        int mPort = 0;
        std::string mPath;
        bool present() const { return mPort != 0 || !mPath.empty(); }
        std::string toString() const;
    };
    // A listening side and where it leads; absent while the listening side is.
    // "listening:targetHost:targetPort" (the target host is written also when empty).
    struct ForwardingSetting {
        ListeningSetting mListen;
        std::string mTargetHost;
        int mTargetPort = 0;
        std::string toString() const;
    };

    SSHProcess();
    ~SSHProcess() override;

    std::string executablePath() const override;
    // hx_WrongParameter without a host; else makes the files (one that cannot be made is logged and
    // its argument left out) and appends the arguments.
    hx::ErrorID constructCall(hx::threading::CommandLineConstructor* commandLine) override;
    void constructCommandLineInto(hx::threading::CommandLineConstructor* commandLine) const;

    hx::ErrorID generateKeyFile();
    hx::ErrorID generateServerPublicKeyfile();
    // Names the socket inside the private folder unless a path is set already.
    hx::ErrorID setControlSocketIfNotYetSet();

    // sl_WrongState unless running, hx_NotInitialized without a socket path, else NoError when the
    // socket exists and hx_FileDoesNotExists while it does not.
    hx::ErrorID controlSocketExists() const;
    // The same, polled every 25 ms for at most timeoutMs (then sl_TimeOut). Blocks the caller.
    hx::ErrorID waitForControlSocket(int timeoutMs) const;
    // sshErrorFromOutput of what ssh wrote (collected once it ended, was waited for or stopped).
    hx::ErrorID sshError() const;

    void deleteKeyFile();
    void deleteServerPublicKeyFile();
    void deleteControlSocket();

    std::string const& keyFilePath() const { return mKeyFilePath; }
    std::string const& knownHostFilePath() const { return mKnownHostFilePath; }
    std::string const& controlSocketPath() const { return mControlSocketPath; }
    std::string const& privateFolder() const { return mPrivateFolder; }
    // A slave takes its master's socket path.
    void setControlSocketPath(std::string const& path) { mControlSocketPath = path; }
    int32_t exitCode() const { return mExitCode; }
    std::string const& errorOutput() const { return mStdErr; }

    bool mNoRemoteCommand = true;
    bool mBackground = false;
    std::string mRemoteCommand;
    std::string mHost;
    std::string mUser;
    std::string mPrivateKey;
    std::string mServerPublicKey;
    bool mSkipHostKeyCheck = false;
    bool mNoHostIpCheck = false;
    int mPort = 22;
    bool mControlMaster = false;
    ListeningSetting mDynamic;
    ForwardingSetting mLocal;
    ForwardingSetting mRemote;

private:
    // Makes the private folder on first use; false (logged) when it cannot be made.
    bool ensurePrivateFolder();
    // A file of the private folder from the pattern, holding `content`, named in `path` (left empty,
    // and logged, when it cannot be made).
    hx::ErrorID writePrivateFile(char const* pattern, std::string const& content, std::string* path);
    void removePrivateFolder();

    std::string mPrivateFolder;
    std::string mKeyFilePath;
    std::string mKnownHostFilePath;
    std::string mControlSocketPath;
};

} // namespace sl
