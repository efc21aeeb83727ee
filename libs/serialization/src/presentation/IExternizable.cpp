#include "presentation/IExternizableDecl.h"

namespace sl {

void IExternizable::configure(std::string const& name, BehaviourTraitsConstants role, bool, unsigned int, unsigned int)
{
    mObjectName = name;
    mWorkBehaviour = role;
}

int IExternizable::splitObjectType(std::string& rest, std::string& suffix, std::string const& className)
{
    struct Suffix {
        std::string const& text;
        int role;
    };
    Suffix const suffixes[] = { { cInterfaceAppendix, IS_INTERFACE }, { cServerAppendix, IS_SERVER },
        { cProxyAppendix, IS_PROXY }, { cClientAppendix, IS_CLIENT }, { cMessageAppendix, cDataBehaviour } };
    for (Suffix const& s : suffixes) {
        if (className.size() >= s.text.size()
            && className.compare(className.size() - s.text.size(), s.text.size(), s.text) == 0) {
            rest = className.substr(0, className.size() - s.text.size());
            suffix = s.text;
            return s.role;
        }
    }
    rest = className;
    suffix.clear();
    return IS_UNKNOWN;
}

IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive&, std::string const&)
{
    // Objects are registered by RPC servers; until a server holds objects by path, a reference
    // names nothing that could be found here.
    return nullptr;
}

} // namespace sl
