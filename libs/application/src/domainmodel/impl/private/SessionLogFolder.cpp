#include "domainmodel/impl/private/SessionLogFolder.h"

#include <cctype>

namespace application::dm {

std::string sessionLogText(std::string const& stored, std::string const& defaultFolder)
{
    char const* const blanks = " \t\n\r";
    size_t const first = stored.find_first_not_of(blanks);
    if (first == std::string::npos)
        return defaultFolder;
    return stored.substr(first, stored.find_last_not_of(blanks) - first + 1);
}

std::string pathForMobileApp(std::string const& path, std::string const& applicationFolder)
{
    // Only a drive is replaced: two folders of this platform that share their first two
    // characters would otherwise lose a part of the name, with nothing to bring it back.
    auto const hasDrive = [](std::string const& text) {
        return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
    };
    if (path.size() < 3 || !hasDrive(path) || !hasDrive(applicationFolder)
        || std::tolower(static_cast<unsigned char>(path[0]))
            != std::tolower(static_cast<unsigned char>(applicationFolder[0])))
        return path;
    return cAppStartDrive + path.substr(3);
}

} // namespace application::dm
