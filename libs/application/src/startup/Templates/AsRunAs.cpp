#include "startup/Templates/AsRunAs.h"

#include "FullLog.h"
#include "threading/Process.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace application::controller {

namespace {

bool isExecutableFile(std::filesystem::path const& path)
{
    struct stat status { };
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The start reports a program that cannot be executed only by the child's exit status, after we
// have gone; so the program is looked for first, the way the start's exec looks for it: a name
// with a separator from the working folder the child enters, a bare name through PATH.
bool runAsProgramFound(hx::threading::ProcessOptions const& options)
{
    std::string const& program = options.processName().empty() && !options.arguments().empty()
        ? options.arguments().front()
        : options.processName();
    if (program.empty())
        return false;
    if (program.find('/') != std::string::npos) {
        std::filesystem::path const path(program);
        if (path.is_relative() && !options.workingDirectory().empty())
            return isExecutableFile(std::filesystem::path(options.workingDirectory()) / path);
        return isExecutableFile(path);
    }
    char const* const searched = std::getenv("PATH");
    std::string_view folders = searched ? searched : "/bin:/usr/bin";
    for (;;) {
        size_t const end = folders.find(':');
        std::string_view const folder = folders.substr(0, end);
        if (isExecutableFile(std::filesystem::path(folder.empty() ? "." : folder) / program))
            return true;
        if (end == std::string_view::npos)
            return false;
        folders.remove_prefix(end + 1);
    }
}

} // namespace

tavolux::VornaStartMode AsRunAs::implements()
{
    return tavolux::AsRunAs;
}

SmartPtr<IStartupTemplate> AsRunAs::create()
{
    return SmartPtr<IStartupTemplate>(new AsRunAs());
}

hx::ErrorID AsRunAs::startProcess(hx::threading::ProcessOptions const& options)
{
    hx::ErrorID error = hx::hx_FileDoesNotExists;
    if (runAsProgramFound(options)) {
        hx::threading::Process process;
        error = hx::threading::runAs(process, options);
    }
    if (error != hx::NoError)
        HX_LOG(LogError) << "failed to start '" << options.mExecutable << "' due to: " << error << std::endl;
    return error;
}

void AsRunAs::onAppPreInit(hx::ErrorID, SmartPtr<StartupModel> const& model, OnResult const& callback)
{
    checkThread("AsRunAs::onAppPreInit");
    model->lazyInit();
    hx::ErrorID const error = startProcess(*model->mStartModeConfig->getProcessOptions());
    mModel = model;
    postResult(error == hx::NoError ? hx::hx_Quit : error, callback);
}

} // namespace application::controller
