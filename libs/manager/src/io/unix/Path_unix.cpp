// Where things are on this platform: the XDG folders of the user, the all-users folder
// ("/var/lib/" for root), the temporary folder, and the program's own place.
//
// Environment that moves the roots (tests run in a temporary folder this way): HOME, XDG_DATA_HOME,
// XDG_CONFIG_HOME (for user-dirs.dirs), TMPDIR and HX_SHARED_DATA_DIR (the all-users folder).
#include "io/Path.h"

#include "FullLog.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <unistd.h>

#define HX_STDOUT_LINE                                                                                                 \
    std::cout << ::hx::LogPrefix                                                                                       \
    {                                                                                                                  \
        __FILE__ "(" HX_LOG_STR(__LINE__) "): P-T: $"                                                                  \
    }

namespace hx::io {

namespace {

std::string withSeparator(std::string text)
{
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

// An absolute folder from the environment, with its final separator; empty when unset or
// relative (the XDG rules ignore relative values).
std::string folderFromEnvironment(char const* name)
{
    char const* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return withSeparator(value);
}

// A folder of user-dirs.dirs ("XDG_DESKTOP_DIR="$HOME/Desktop"") or the fallback.
std::string userFolder(std::string const& key, std::string const& home, std::string const& fallback)
{
    std::string config = folderFromEnvironment("XDG_CONFIG_HOME");
    if (config.empty())
        config = home + ".config/";
    std::ifstream dirs(config + "user-dirs.dirs");
    std::string line;
    std::string const prefix = "XDG_" + key + "_DIR=";
    std::string found;
    while (std::getline(dirs, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 6, "$HOME/") == 0)
            found = home + value.substr(6);
        else if (!value.empty() && value[0] == '/')
            found = value;
    }
    return found.empty() ? fallback : withSeparator(found);
}

std::string workingDirectory()
{
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    return cwd ? std::string(cwd.get()) : std::string();
}

// The running executable, for a program started by name through the search path.
std::string ownExecutable()
{
    std::string target(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size())
        return {};
    target.resize(size_t(n));
    return target;
}

} // namespace

void Path::InitProgramPaths(int argc, char const* const* argv)
{
    mCommandLine.clear();
    mArguments.clear();
    for (int i = 0; argv != nullptr && i < argc && argv[i] != nullptr; ++i) {
        mCommandLine += std::string(argv[i]) + " ";
        mArguments.emplace_back(argv[i]);
    }
    if (argc == 0)
        HX_STDOUT_LINE << "WARNING, argc not saved" << std::endl;
    std::string cwd = workingDirectory();
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
        HX_STDOUT_LINE << "Could not figure out program path, setting it to " << cwd << std::endl;
        mApplicationDirectory = withSeparator(cwd);
        mProcessPathWithName.clear();
        return;
    }
    std::string name = argv[0];
    if (name.compare(0, 2, "./") == 0)
        name = name.substr(2);
    else if (name.find('/') == std::string::npos && !ownExecutable().empty())
        name = ownExecutable(); // found through the search path, not in the working directory
    if (!name.empty() && name[0] == '/') {
        Path program(name, true);
        mApplicationDirectory = program.GetDirectory();
        mProcessPathWithName = program.GetCanonicalPath_wo_Separator();
        return;
    }
    Path program(withSeparator(cwd), false);
    program.AppendPath(Path(name, true));
    mApplicationDirectory = program.GetDirectory();
    mProcessPathWithName = program.getPath();
    HX_STDOUT_LINE << "mProcessPathWithName " << mProcessPathWithName << std::endl;
}

void Path::InitWellKnownFolders()
{
    char const* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        HX_STDOUT_LINE << "Could not figure out home directory, using /tmp" << std::endl;
        mUserDirectory = "/tmp/";
    } else {
        mUserDirectory = withSeparator(home);
    }
    std::string const& user = mUserDirectory;
    std::string data = folderFromEnvironment("XDG_DATA_HOME");
    if (data.empty())
        data = user + ".local/share/";
    mApplicationStorageDirectory = data;
    mLocalApplicationStorageDirectory = data;
    mDocumentsDirectory = userFolder("DOCUMENTS", user, user);
    mDesktopDirectory = userFolder("DESKTOP", user, user + "Desktop/");
    std::string temp = folderFromEnvironment("TMPDIR");
    mTempDirectory = temp.empty() ? "/tmp/" : temp;
    mInternetCacheDirectory = mTempDirectory;
    std::string machine = folderFromEnvironment("HX_SHARED_DATA_DIR");
    if (machine.empty())
        machine = "/var/lib/";
    // Root writes the machine's folder; a user's process reads the machine's settings from it once
    // a service is installed there, and keeps its own otherwise.
    bool const installed
        = !mMachineOrganisation.empty() && ::access((machine + mMachineOrganisation).c_str(), F_OK) == 0;
    mCommonApplicationStorageDirectory = geteuid() == 0 || installed ? machine : data;
}

void Path::Init()
{
    InitWellKnownFolders();
}

void Path::Exit()
{
}

void Path::setLogFileName(std::string name)
{
    mLogFileName = Path(name, true).GetCanonicalPath();
}

} // namespace hx::io
