#include "update/RepositoryConfinement.h"

#include "FullLog.h"
#include "io/Confinement.h"

namespace service {

namespace {

// The part of `path` below `root`: "" for the root itself, nothing when path does not start
// with it.
bool partBelow(std::string const& path, std::string const& root, std::string* rest)
{
    if (root.empty() || root.back() != '/')
        return false;
    if (path == root || path + "/" == root) {
        rest->clear();
        return true;
    }
    if (path.compare(0, root.size(), root) != 0)
        return false;
    *rest = path.substr(root.size());
    return true;
}

} // namespace

bool isInsideRepository(std::string const& path, std::string const& root)
{
    std::string rest;
    return partBelow(path, root, &rest) && (rest.empty() || hx::io::staysInside(rest));
}

hx::ErrorID checkRepositoryPlace(std::string const& what, std::string const& path, std::string const& root)
{
    std::string rest;
    bool const inside = isInsideRepository(path, root) && partBelow(path, root, &rest);
    // The repository folder itself is the installer's; only what lies below it is looked at.
    if (inside && (rest.empty() || hx::io::noLinkOnTheWay(root, rest)))
        return hx::NoError;
    HX_LOG(LogError) << "update refused " << what << ": '" << path << "' "
                     << (inside ? "passes a symbolic link in" : "lies outside") << " the repository '" << root << "'"
                     << std::endl;
    return hx::hx_WrongName;
}

} // namespace service
