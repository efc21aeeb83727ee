// service::DropbearProcess: the SFTP server child ("dropbear" beside our executable), started
// through the watcher. It builds the child's command line ("-r <key file>", "-F" or "-P <pid
// file>", "-p <address>:<port>", "-E"), owns the temporary key and pid files (in the user's runtime
// folder), and hands the login password to this child alone: on its standard input right after the
// start, never through our own environment, which every later child would inherit.
//
// Owned and used on one thread, like its base.
#pragma once

#include "threading/unix/ManagedProcessBase.h"

#include <string>

namespace service {

class DropbearProcess : public hx::threading::ManagedProcessBase, public hx::threading::ManagedServerProcess {
public:
    DropbearProcess();
    // Deletes the key and pid files; with kill-on-destroy also ends a detached server.
    ~DropbearProcess() override;

    std::string executablePath() const override;
    // Starts the child and writes the password to it: hx_ProcessDoesNotExists when the child ended
    // without taking it, hx_CouldNotWriteFile (and the child ended) when a running one does not.
    hx::ErrorID run() override;
    // As the base; once the child has ended its key file is deleted (the server removes it itself
    // as soon as it has read it), and in pid-file mode the server's process id is read and its file
    // deleted.
    hx::ErrorID wait(bool noHang) override;
    hx::ErrorID constructCall(hx::threading::CommandLineConstructor* commandLine) override;

    void setPidFileMode(bool on) { mPidFileMode = on; }
    // The private key in the text form the server reads.
    void setHostKey(std::string const& text) { mHostKey = text; }
    void setKillOnDestroy(bool on) { mKillOnDestroy = on; }
    // Kept until run hands it to the child.
    void setPasswordForChild(std::string const& password) { mPassword = password; }

    std::string const& keyFilePath() const { return mKeyFilePath; }
    int serverPid() const { return mServerPid; }

private:
    bool mPidFileMode = false;
    std::string mHostKey;
    std::string mPidFilePath;
    std::string mKeyFilePath;
    int mServerPid = -1;
    bool mKillOnDestroy = false;
    std::string mPassword;
};

} // namespace service
