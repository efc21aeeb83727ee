#include "remoteAccess/vnc/unix/VncProcess.h"

#include "FullLog.h"
#include "io/Path.h"
#include "str_utils.h"

#include <algorithm>

namespace service::app_sharing {

VncProcess::VncProcess()
    : ManagedProcessBase(false, true)
{
    mInterface = "127.0.0.1";
    mPort = 0;
}

std::string VncProcess::executablePath() const
{
    return hx::io::Path(hx::io::Path::mApplicationDirectory + "tvxvncserver", true).GetCanonicalPath_wo_Separator();
}

void VncProcess::generateServerPassword()
{
    std::str_wipe(mServerPassword);
    mServerPassword = std::createUID(std::string(cPasswordLength, '~'));
}

hx::ErrorID VncProcess::run()
{
    hx::ErrorID const result = ManagedProcessBase::run();
    if (result == hx::NoError) {
        std::string line = mServerPassword + "\n";
        hx::ErrorID const written = writeToProcess(line);
        std::str_wipe(line);
        if (written != hx::NoError) {
            HX_LOG(LogError) << "could not hand the password to tvxvncserver" << std::endl;
            kill();
            return hx::hx_CouldNotWriteFile;
        }
    }
    return result;
}

hx::ErrorID VncProcess::constructCall(hx::threading::CommandLineConstructor* commandLine)
{
    std::vector<std::string>& words = commandLine->mWords;
    if (!mInterface.empty())
        words.insert(words.end(), { "-listen", mInterface });
    if (mPort != 0)
        words.insert(words.end(), { "-rfbport", std::to_string(mPort) });
    if (!mClipRect.IsEmpty())
        words.insert(words.end(),
            { "-clip", std::to_string(unsigned(mClipRect.Width())), std::to_string(unsigned(mClipRect.Height())),
                std::to_string(mClipRect.left), std::to_string(mClipRect.top) });
    words.push_back("-interactive");
    return hx::NoError;
}

void VncProcess::stop()
{
    writeToProcess("stop\n");
}

void VncProcess::allowViewerInput(bool allowed)
{
    writeToProcess(allowed ? "input:on\n" : "input:off\n");
}

void VncProcess::adjustRect(hx::Rect const& rect)
{
    unsigned const width = rect.IsEmpty() ? 0u : unsigned(rect.Width());
    unsigned const height = rect.IsEmpty() ? 0u : unsigned(rect.Height());
    writeToProcess("clip:" + std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(rect.left)
        + "+" + std::to_string(rect.top) + "\n");
}

} // namespace service::app_sharing
