// Where the log goes: the default log directory, its creation with the least rights that work,
// and the default file name.
#include "FullLog.h"

#include "SettingsPersister.h"
#include "io/Path.h"
#include "str_utils.h"
#include "threading/LogonSession.h"
#include "threading/Thread.h"

#include <sys/stat.h>

#include <cerrno>
#include <sstream>

namespace hx {

namespace {

// Below the maker's folder and the component platform's folder.
std::string const cLogSubPath = tavolux::DefaultCompanyName + "/" + tavolux::cComponentPlatformName + "/Logging/";

} // namespace

std::string FullLog::getLogFile(std::string const& name)
{
    std::string file = io::Path(name, true).GetFile();
    if (file.empty()) {
        std::ostringstream text;
        text << "log " << sessionStartTime << " " << threading::GetCurrentProcessID() << ".txt";
        file = text.str();
    }
    std::replace(file, "/\\:", '_', 0);
    return file;
}

std::string FullLog::mergeDefaultDirectory(std::string const& dir)
{
    if (!dir.empty())
        return dir;
    // Root logs where system logs go; everybody else into their own data folder, since the
    // machine's folder is root's.
    if (threading::isElevated())
        return "/var/log/" + cLogSubPath;
    return io::Path::mApplicationStorageDirectory + cLogSubPath;
}

void FullLog::prepareLogDirectory(std::string const& dir)
{
    io::Path const path(dir, false);
    if (path.getAttributes() & (io::ATTR_FILE | io::ATTR_DIRECTORY))
        return;
    // Least rights that work: private, or readable by root's group for the service's log.
    mode_t const mode = threading::isElevated() ? 0750 : 0700;
    std::string const canonical = path.GetCanonicalPath_wo_Separator();
    for (size_t slash = canonical.find('/', 1);; slash = canonical.find('/', slash + 1)) {
        std::string const part = canonical.substr(0, slash);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return;
        if (slash == std::string::npos)
            return;
    }
}

} // namespace hx
