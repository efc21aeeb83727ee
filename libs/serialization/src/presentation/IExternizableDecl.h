// sl::IExternizable: the base of replicated remote objects, as far as the serialization layer
// meets it: a serialisable object with a working role, configured at creation, and the rule that
// takes a class name apart into its base name and role suffix. Objects named by reference while a
// message is read are found with sl::GetObjectPtr.
#pragma once

#include "Naming.h"
#include "delegate/SmartPtr.h"
#include "presentation/IProperty.h"
#include "presentation/RPC_Server.h"

#include <string>

namespace sl {

class IExternizable : public ISerializable {
public:
    BehaviourTraitsConstants getWorkBehaviour() const override { return mWorkBehaviour; }
    void configure(std::string const& name, BehaviourTraitsConstants role, bool flag, unsigned int first,
        unsigned int second) override;

    // Suffixes "RMI", "Server", "Proxy", "Client", "Data", tested in this order: on a match `rest`
    // is the name without it and the result its role bit; otherwise `rest` is the whole name, the
    // suffix empty and the result 1.
    static int splitObjectType(std::string& rest, std::string& suffix, std::string const& className);

    std::string mObjectName;
    SmartPtr<RPC_Server> mRpcServer;

protected:
    BehaviourTraitsConstants mWorkBehaviour = IS_UNKNOWN;
};

// The object registered under `name` relative to the object being read, held alive by `hold`;
// null for "NULL" and on a thread without a current RPC server.
IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive& hold, std::string const& name);

} // namespace sl
