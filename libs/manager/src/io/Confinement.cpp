#include "io/Confinement.h"

#include <sys/stat.h>

namespace hx::io {

bool staysInside(std::string const& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool noLinkOnTheWay(std::string const& folder, std::string const& name)
{
    size_t at = 0;
    while ((at = name.find('/', at)) != std::string::npos) {
        std::string step = folder + name.substr(0, at);
        struct stat st;
        if (::lstat(step.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return false;
        ++at;
    }
    struct stat st;
    std::string whole = folder + name;
    while (!whole.empty() && whole.back() == '/')
        whole.pop_back();
    return !(::lstat(whole.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

} // namespace hx::io
