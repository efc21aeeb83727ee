#include "ftp/DropbearProcess.h"

#include "process/InstanceLockFiles.h"

#include "FullLog.h"
#include "io/Path.h"
#include "str_utils.h"
#include "threading/unix/unix_tools.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace service {

namespace {

// In the user's runtime folder: /tmp may be closed to us, and the key is nobody else's business.
char const* const cKeyFileName = "/vorna_dropbear_private_key_XXXXXX";
char const* const cPidFileName = "/vorna_dropbear_pid_XXXXXX";
// How often (50 ms apart) a child that took no password is looked at for its end.
constexpr int cEndLooks = 40;

// The server removes the key file once it has read it; one that is left (the server never got that
// far) goes here, as does the pid file once read.
void deleteOwnFile(std::string* path)
{
    if (path->empty())
        return;
    if (::unlink(path->c_str()) != 0 && errno != ENOENT)
        HX_LOG(LogError) << "Could not delete " << *path << std::endl;
    path->clear();
}

} // namespace

DropbearProcess::DropbearProcess()
    : ManagedProcessBase(false, true)
{
    mInterface = "127.0.0.1";
    mPort = 1235;
}

DropbearProcess::~DropbearProcess()
{
    std::str_wipe(mPassword);
    deleteOwnFile(&mPidFilePath);
    deleteOwnFile(&mKeyFilePath);
    if (mKillOnDestroy && mServerPid > 0)
        ::kill(mServerPid, SIGKILL);
}

std::string DropbearProcess::executablePath() const
{
    return hx::io::Path(hx::io::Path::mApplicationDirectory + "dropbear", true).GetCanonicalPath_wo_Separator();
}

hx::ErrorID DropbearProcess::run()
{
    hx::ErrorID const result = ManagedProcessBase::run();
    if (result == hx::NoError && writeToProcess(mPassword + "\n") != hx::NoError) {
        std::str_wipe(mPassword);
        // A server that ended at once closed its input before reading: its end is the failure.
        for (int look = 0; look < cEndLooks; ++look) {
            if (wait(true) != hx::hx_ServiceAlreadyRunning) {
                HX_LOG(LogError) << "dropbear ended before it read its password" << std::endl;
                return hx::hx_ProcessDoesNotExists;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        HX_LOG(LogError) << "could not hand the password to dropbear" << std::endl;
        kill();
        return hx::hx_CouldNotWriteFile;
    }
    std::str_wipe(mPassword);
    return result;
}

hx::ErrorID DropbearProcess::wait(bool noHang)
{
    hx::ErrorID const result = ManagedProcessBase::wait(noHang);
    if (result != hx::NoError)
        return result;
    deleteOwnFile(&mKeyFilePath);
    if (mPidFileMode && mExitCode == 0 && !mPidFilePath.empty()) {
        std::ifstream pidFile(mPidFilePath);
        int pid = -1;
        if (pidFile >> pid)
            mServerPid = pid;
    }
    deleteOwnFile(&mPidFilePath);
    return result;
}

hx::ErrorID DropbearProcess::constructCall(hx::threading::CommandLineConstructor* commandLine)
{
    if (mHostKey.empty()) {
        HX_LOG(LogError) << "Private key not set" << std::endl;
        return hx::hx_WrongParameter;
    }
    std::string const folder = runtimeLockFolder();
    if (folder.empty()) {
        HX_LOG(LogError) << "Could not write private key file: no runtime folder" << std::endl;
        return hx::hx_CouldNotCreateFile;
    }
    std::string const pattern = folder + cKeyFileName;
    std::vector<char> keyName(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
    hx::ErrorID result = hx::threading::unix_tools::generateTemporaryWithGivenContent(
        keyName.data(), mHostKey.data(), mHostKey.size());
    if (result != hx::NoError) {
        HX_LOG(LogError) << "Could not write private key file" << std::endl;
        return result;
    }
    mKeyFilePath = keyName.data();
    std::vector<std::string>& words = commandLine->mWords;
    words.insert(words.end(), { "-r", mKeyFilePath });
    if (mPidFileMode) {
        std::string const pidPattern = folder + cPidFileName;
        std::vector<char> pidName(pidPattern.c_str(), pidPattern.c_str() + pidPattern.size() + 1);
        result = hx::threading::unix_tools::randomFilename(pidName.data());
        if (result != hx::NoError)
            return result;
        mPidFilePath = pidName.data();
        words.insert(words.end(), { "-P", mPidFilePath });
    } else {
        words.push_back("-F");
    }
    words.insert(words.end(), { "-p", mInterface + ":" + std::to_string(mPort), "-E" });
    return hx::NoError;
}

} // namespace service
