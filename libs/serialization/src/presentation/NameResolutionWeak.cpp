// Weak-reference resolution: a resource path, as seen from where the object is published, turned
// into a path reachable from this server.
#include "presentation/NameResolution.h"

#include "StringTokenizer.h"
#include "presentation/WeakReferenceData.h"

namespace sl {

std::string NameResolution::ResolveWeakReference(
    BehaviourTraitsConstants* kind, SmartPtr<presentation::WeakReferenceData> const& ref) const
{
    if (kind)
        *kind = IS_UNKNOWN;
    return ref ? ResolveWeakReference(kind, *ref) : std::string();
}

std::string NameResolution::ResolveWeakReference(
    BehaviourTraitsConstants* kind, presentation::WeakReferenceData const& ref) const
{
    std::string location;
    std::string name;
    AddressLabel::SplitPath(location, name, ref.mResourcePath);
    BehaviourTraitsConstants found = IS_UNKNOWN;
    {
        hx::threading::ScopedReadLock lock(this);
        size_t const own = location.find(mNetworkAddress);
        bool const endsHere = location.size() >= mNetworkAddress.size() && own != std::string::npos
            && location.compare(location.size() - mNetworkAddress.size(), mNetworkAddress.size(), mNetworkAddress) == 0;
        if (location.empty() || endsHere) {
            location.clear();
            found = IS_SERVER;
        } else if (own != std::string::npos) {
            location = location.substr(own + mNetworkAddress.size());
            found = IS_CLIENT;
        } else {
            hx::StringTokenizer elements(location, "/");
            std::string const head = elements.next();
            if (head.empty()) {
                location.clear();
            } else {
                std::string const first = head + "/";
                std::string connection;
                for (auto const& [peer, description] : mDescriptionsByName) {
                    connection = description->RetrieveConnectionTo(first, false).first;
                    if (!connection.empty()) {
                        found = IS_CLIENT;
                        break;
                    }
                }
                std::string tail = elements.GetTail();
                while (!tail.empty() && tail.back() == '/')
                    tail.pop_back();
                if (!tail.empty())
                    connection += tail + "/";
                // Drops a detour through the first element; "" when the connection does not pass it.
                location = AddressLabel::NormalizePath(connection, first);
            }
        }
    }
    if (kind)
        *kind = found;
    return location + name;
}

} // namespace sl
