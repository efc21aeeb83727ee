#include "unix/SSHProcess.h"

#include "FullLog.h"
#include "threading/ThreadObj.h"
#include "threading/unix/unix_tools.h"
#include "time/Time.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <unistd.h>

namespace sl {

namespace {

void option(hx::threading::CommandLineConstructor* commandLine, std::string const& value)
{
    commandLine->mWords.push_back("-o");
    commandLine->mWords.push_back(value);
}

// ssh expands "%" tokens in the socket, identity and known-hosts paths, and splits an option's
// value at blanks unless it is quoted: a private folder below a temporary folder whose name holds
// a percent sign or a blank would otherwise name another file.
std::string sshExpandedPath(std::string const& path)
{
    std::string escaped;
    for (char c : path) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

std::string sshOptionPath(std::string const& path)
{
    std::string const expanded = sshExpandedPath(path);
    if (expanded.find_first_of(" \t\"'\\") == std::string::npos)
        return expanded;
    std::string quoted = "\"";
    for (char c : expanded) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

std::string privateFolderBase()
{
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
}

} // namespace

hx::ErrorID sshErrorFromOutput(std::string const& output)
{
    if (output.empty())
        return hx::NoError;
    for (SSHErrorText const& row : cSSHErrorTexts) {
        if (output.find(row.text) != std::string::npos)
            return row.error;
    }
    return hx::hx_UnknownOsNetworkError;
}

std::string SSHProcess::ListeningSetting::toString() const
{
    if (!mPath.empty())
        return sshExpandedPath(mPath);
    return mHost.empty() ? std::to_string(mPort) : mHost + ":" + std::to_string(mPort);
}

std::string SSHProcess::ForwardingSetting::toString() const
{
    return mListen.toString() + ":" + mTargetHost + ":" + std::to_string(mTargetPort);
}

SSHProcess::SSHProcess()
    : ManagedProcessBase(true, false)
{
}

SSHProcess::~SSHProcess()
{
    // Stopped first, so that ssh makes nothing in the folder while it is cleared.
    if (state() == Running)
        kill();
    deleteKeyFile();
    deleteServerPublicKeyFile();
    if (mControlMaster)
        deleteControlSocket();
    removePrivateFolder();
}

std::string SSHProcess::executablePath() const
{
    return cExecutable;
}

hx::ErrorID SSHProcess::constructCall(hx::threading::CommandLineConstructor* commandLine)
{
    if (mHost.empty()) {
        HX_LOG(LogError) << "No host given" << std::endl;
        return hx::hx_WrongParameter;
    }
    // Started without its key or known host, ssh would fail for a reason it cannot name: the file
    // that could not be written is the error.
    hx::ErrorID result = mPrivateKey.empty() ? hx::NoError : generateKeyFile();
    if (result == hx::NoError && !mServerPublicKey.empty())
        result = generateServerPublicKeyfile();
    if (result == hx::NoError && mControlMaster)
        result = setControlSocketIfNotYetSet();
    if (result != hx::NoError)
        return result;
    constructCommandLineInto(commandLine);
    return hx::NoError;
}

bool SSHProcess::ensurePrivateFolder()
{
    if (!mPrivateFolder.empty())
        return true;
    std::string pattern = privateFolderBase() + "/" + cFolderPattern;
    if (mkdtemp(pattern.data()) == nullptr) {
        HX_LOG(LogError) << "Could not create private folder " << pattern << std::endl;
        return false;
    }
    mPrivateFolder = pattern;
    return true;
}

hx::ErrorID SSHProcess::writePrivateFile(char const* pattern, std::string const& content, std::string* path)
{
    path->clear();
    if (ensurePrivateFolder()) {
        std::string name = mPrivateFolder + "/" + pattern;
        if (!hx::threading::unix_tools::generateTemporaryWithGivenContent(
                name.data(), content.data(), content.size())) {
            *path = name;
            return hx::NoError;
        }
    }
    HX_LOG(LogError) << "Very bad, cannot create key file" << std::endl;
    return hx::hx_CouldNotCreateFile;
}

hx::ErrorID SSHProcess::generateKeyFile()
{
    return writePrivateFile(cKeyFilePattern, mPrivateKey, &mKeyFilePath);
}

hx::ErrorID SSHProcess::generateServerPublicKeyfile()
{
    return writePrivateFile(cKnownHostFilePattern, mServerPublicKey, &mKnownHostFilePath);
}

hx::ErrorID SSHProcess::setControlSocketIfNotYetSet()
{
    if (!mControlSocketPath.empty())
        return hx::NoError;
    // Nobody else may enter the folder, so a fixed name inside it cannot be taken before ssh binds it.
    if (!ensurePrivateFolder()) {
        HX_LOG(LogError) << "Could not generate socket file" << std::endl;
        return hx::hx_CouldNotCreateFile;
    }
    mControlSocketPath = mPrivateFolder + "/" + cControlSocketName;
    return hx::NoError;
}

void SSHProcess::constructCommandLineInto(hx::threading::CommandLineConstructor* commandLine) const
{
    std::vector<std::string>& words = commandLine->mWords;
    if (!mKeyFilePath.empty()) {
        // ssh checks the file of "-i" as written and expands it later: a percent sign fails one of
        // the two, so such a path goes as an option in its expanded form.
        if (mKeyFilePath.find('%') == std::string::npos) {
            words.push_back("-i");
            words.push_back(mKeyFilePath);
        } else {
            option(commandLine, "IdentityFile=" + sshOptionPath(mKeyFilePath));
        }
    }
    option(commandLine, "BatchMode=yes");
    option(commandLine, "PasswordAuthentication=no");
    if (!mUser.empty())
        words.push_back("-oUser=" + mUser);
    if (mNoRemoteCommand)
        words.push_back("-N");
    if (mBackground)
        words.push_back("-f");
    if (mPort != 22) {
        words.push_back("-p");
        words.push_back(std::to_string(mPort));
    }
    if (mControlMaster) {
        words.push_back("-M");
        if (mControlSocketPath.empty())
            HX_LOG(LogError) << "Bad: Being control master, but no control socket set" << std::endl;
        option(commandLine, "ClearAllForwardings=yes");
        option(commandLine, "ServerAliveInterval=7");
    } else {
        option(commandLine, "ExitOnForwardFailure=yes");
    }
    if (!mControlSocketPath.empty()) {
        words.push_back("-S");
        words.push_back(sshExpandedPath(mControlSocketPath));
    }
    if (mDynamic.present()) {
        words.push_back("-D");
        words.push_back(mDynamic.toString());
    }
    if (mLocal.mListen.present()) {
        words.push_back("-L");
        words.push_back(mLocal.toString());
    }
    if (mRemote.mListen.mPort != 0) {
        words.push_back("-R");
        words.push_back(mRemote.toString());
    }
    if (mSkipHostKeyCheck) {
        if (!mKnownHostFilePath.empty())
            HX_LOG(LogError) << "Bad: skipping host key while a host key is set!" << std::endl;
        option(commandLine, "StrictHostKeyChecking=no");
        option(commandLine, "UserKnownHostsFile=/dev/null");
    } else if (!mKnownHostFilePath.empty()) {
        option(commandLine, "UserKnownHostsFile=" + sshOptionPath(mKnownHostFilePath));
    }
    if (mNoHostIpCheck)
        option(commandLine, "CheckHostIP=no");
    words.push_back(mHost);
    if (!mRemoteCommand.empty())
        words.push_back(mRemoteCommand);
}

hx::ErrorID SSHProcess::controlSocketExists() const
{
    if (state() != Running) {
        HX_LOG(LogError) << "Bad state" << std::endl;
        return hx::sl_WrongState;
    }
    if (mControlSocketPath.empty()) {
        HX_LOG(LogError) << "No control socket set" << std::endl;
        return hx::hx_NotInitialized;
    }
    return hx::threading::unix_tools::socketExists(mControlSocketPath) ? hx::NoError : hx::hx_FileDoesNotExists;
}

hx::ErrorID SSHProcess::waitForControlSocket(int timeoutMs) const
{
    uint64_t const start = hx::time::time_ms();
    for (;;) {
        hx::ErrorID found = controlSocketExists();
        if (found != hx::hx_FileDoesNotExists)
            return found;
        if (hx::time::time_ms() - start >= uint64_t(timeoutMs < 0 ? 0 : timeoutMs))
            return hx::sl_TimeOut;
        hx::threading::Sleep(25);
    }
}

hx::ErrorID SSHProcess::sshError() const
{
    return sshErrorFromOutput(mStdErr);
}

void SSHProcess::deleteKeyFile()
{
    deleteFileAndClearString(&mKeyFilePath);
}

void SSHProcess::deleteServerPublicKeyFile()
{
    deleteFileAndClearString(&mKnownHostFilePath);
}

void SSHProcess::deleteControlSocket()
{
    if (mControlSocketPath.empty())
        return;
    unlink(mControlSocketPath.c_str());
    mControlSocketPath.clear();
}

void SSHProcess::removePrivateFolder()
{
    if (mPrivateFolder.empty())
        return;
    // Also what a killed ssh may have left (its half-bound socket name); the folder is ours alone.
    std::error_code failed;
    std::filesystem::remove_all(mPrivateFolder, failed);
    if (failed)
        HX_LOG(LogError) << "Could not delete " << mPrivateFolder << std::endl;
    mPrivateFolder.clear();
}

} // namespace sl
