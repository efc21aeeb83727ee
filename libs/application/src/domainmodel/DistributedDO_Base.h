// application::dm::DistributedDO_Base: a domain object that one process owns and publishes in the
// server's key-value store and that other processes hold as copies. It knows its address (the
// owner's home and its identity), reaches the process's RPC service, writes its state as one JSON
// text and reads it back, and keeps the sync-state bits that the distributed object repository's
// observers set:
//   1 value present (stored at the server, or read from the owner's entry)
//   2 owner online (the entry's "$home" reads "HOME_ONLINE")
//   4 entry followed (the copy's subscription is live)
// 7 means in sync. Every change of the bits raises the object's change notification.
//
// A concrete class writes its state in `serialize`, inside one complex type named after its type,
// and reads it in `deserialize`, which reads every value before it changes any, so that a text that
// does not read leaves the object as it was.
//
// Lives on the domain model's thread; not locked.
#pragma once

#include "domainmodel/DomainObject.h"

#include "Reflection.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "rpc/Addr.h"

#include <cstdint>
#include <string>

namespace service {
class RpcService;
}

namespace sl {
class Message;
}

namespace vorna {
class VersionInfo;
}

namespace application::dm {

class DistributedDO_Base : public DomainObjectTraits<DomainObjectBehaviour::DistributedObject>,
                           public hx::delegate::CallBack {
public:
    enum SyncBits : uint32_t {
        cValuePresent = 1,
        cOwnerOnline = 2,
        cFollowed = 4,
        cInSync = 7,
    };

    DistributedDO_Base();
    ~DistributedDO_Base() override;

    // Takes the RPC service from the object's service registry; none without a registry.
    void onCreationDone() override;
    void onShutdownBegin() override;

    // The state as written to the store's "$value".
    virtual void serialize(sl::Message& message) const = 0;
    // Reads nothing and returns null; concrete classes read their state and return themselves.
    virtual DistributedDO_Base* deserialize(sl::Message& message);
    // The owner's entry was removed or the copy's subscription was lost.
    virtual void onDisconnected(hx::ErrorID error);
    // A class whose stored form changed between versions replaces this; the base ignores the version.
    virtual DistributedDO_Base* deserialize(sl::Message& message, vorna::VersionInfo const& version);

    // For a copy the owner's address; for an own object this process's home, "/", the identity.
    std::string getAddr() const;
    // Home, "/", identity: the key of a copy's entry. Sets the identity too.
    void setAddr(std::string const& address);
    // A compact JSON array holding the array that `serialize` writes.
    std::string asJsonString() const;
    // Reads `json`, written by a class of version `versionText`; false, the object as it was, when
    // the version or the text does not read.
    bool fromJsonString(std::string const& json, std::string const& versionText);

    bool isForeignCopy() const { return mForeignCopy; }
    void setForeignCopy(bool foreign) { mForeignCopy = foreign; }
    uint32_t syncState() const { return mSyncState; }
    // Raises the change notification when the value changes.
    void setSyncState(uint32_t state);
    void setSyncBits(uint32_t bits) { setSyncState(mSyncState | bits); }
    void clearSyncBits(uint32_t bits) { setSyncState(mSyncState & ~bits); }

    SmartPtr<::service::RpcService> const& rpcService() const { return mRpc; }
    // This process's name at the server; empty without an RPC service.
    std::string ownHome() const;

protected:
    SmartPtr<::service::RpcService> mRpc;

private:
    bool mForeignCopy = false;
    // Only the home part is kept: the object part is the domain object's identity.
    std::string mOwnerHome;
    uint32_t mSyncState = 0;
};

// Not empty and exactly 7.
bool inSync(SmartPtr<DistributedDO_Base> const& object);

} // namespace application::dm

// The object as a serialisable value: writing calls `serialize`, a null object is written as a
// reference to the null object; reading calls `deserialize(sl::Message&)` of the target. The const
// form is what a pointer to a constant object writes through.
namespace sl {
template <> TypeInfo const* RpcProperty<application::dm::DistributedDO_Base, 0>::getStaticTypeInfo();
template <> void RpcProperty<application::dm::DistributedDO_Base, 0>::serialize(Message& message, void* value);
template <> void* RpcProperty<application::dm::DistributedDO_Base, 0>::deserialize(void* value, Message& message);
template <> TypeInfo const* RpcProperty<application::dm::DistributedDO_Base, TypeInfo::IS_CONST>::getStaticTypeInfo();
template <>
void RpcProperty<application::dm::DistributedDO_Base, TypeInfo::IS_CONST>::serialize(Message& message, void* value);
} // namespace sl
