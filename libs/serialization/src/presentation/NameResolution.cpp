/*
 * Registers the methods that peers may invoke, ties the object to its server's repository and
 * builds the names a process hands out. The attribute given to each method in the reflection setup
 * says where its calls go, and the handling of missing destinations reads those attributes back.
 * The repository pointer is set when a server takes the object and cleared when it leaves, both
 * under the object lock. The name makers are static and keep their results or counters in
 * function-local statics, so they need no instance.
 */
#include "presentation/NameResolution.h"

#include "PlatformInfo.h"
#include "Reflection.h"
#include "presentation/RPC_Server.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <unistd.h>

namespace sl {

std::string const NameResolution::cNameResolutionDefaultName = "NameResolution";
std::string const NameResolution::cDefaultName = "DefaultRpcServerName";

void NameResolution::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_METHOD(type, NameResolution, OnRegistrationEvent, ALL_SUBSCRIBERS);
    SL_METHOD(type, NameResolution, OnRegistrationResponse, REPLY_CHANNEL);
    SL_METHOD(type, NameResolution, OnUpdateRouteEvent, ALL_SUBSCRIBERS);
    SL_METHOD(type, NameResolution, SubscribeRequest, HOME_CHANNEL);
    SL_METHOD(type, NameResolution, OnMissingDestinationResponse, REPLY_CHANNEL);
    SL_METHOD(type, NameResolution, timingRequest, HOME_CHANNEL);
    SL_METHOD(type, NameResolution, onTimingResponse, REPLY_CHANNEL);
    SL_STATIC_PROPERTY(type, NameResolution, cNameResolutionDefaultName);
}

NameResolution::NameResolution()
    : NameResolution(false, std::string(), false)
{
}

// An empty name gives the address "DefaultRpcServerName/". mNetworkAddress is built from
// mBaseName, which works only because mBaseName is declared first in the class.
NameResolution::NameResolution(bool isRoot, std::string const& name, bool isLeafNode)
    : IExternizable(hx::Empty {})
    , mBaseName(name.empty() ? cDefaultName : name)
    , mNetworkAddress(mBaseName + "/")
    , mIsRoot(isRoot)
    , mIsLeafNode(isLeafNode)
{
    setUrpPath(cNameResolutionDefaultName);
    // Connected to the server's channel events once a server takes the object.
    subscribeChannelEvents(true);
}

NameResolution::~NameResolution()
{
    disconnect_all();
}

void NameResolution::onRPC_ServerAdded(SmartPtr<RPC_Server> server)
{
    {
        // The lock ends with this block, so the base class is called without it.
        hx::threading::ScopedWriteLock lock(this);
        mRepository = server ? server->getObjectRepository() : std::shared_ptr<ObjectRepository>();
    }
    IExternizable::onRPC_ServerAdded(server);
}

void NameResolution::onRPC_ServerRemoving()
{
    // The base class goes first, while the repository can still be reached.
    IExternizable::onRPC_ServerRemoving();
    hx::threading::ScopedWriteLock lock(this);
    mRepository.reset();
}

std::shared_ptr<ObjectRepository> NameResolution::repository() const
{
    hx::threading::ScopedReadLock lock(this);
    return mRepository.lock();
}

// Host "my-pc.lan" with process id 500 gives "my_pc_lan_1f4".
std::string NameResolution::createHostName(std::string const& host, unsigned long pid)
{
    std::string cleaned;
    for (char c : host) {
        bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        cleaned += keep ? c : '_';
    }
    char buffer[256];
    std::snprintf(buffer, sizeof buffer - 1, "%s_%lx", cleaned.c_str(), pid);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

std::string const& NameResolution::getHostName()
{
    static std::string const name
        = createHostName(hx::basic_service::GetHostName(), static_cast<unsigned long>(getpid()));
    return name;
}

std::string NameResolution::getNewObjName(char const* prefix)
{
    static std::mutex lock;
    static std::map<std::string, unsigned long> numbers;
    unsigned long n;
    {
        std::lock_guard<std::mutex> guard(lock);
        // A prefix seen for the first time gets a zero entry, so its numbering starts at 0; the
        // lock covers only this step.
        n = numbers[prefix]++;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer - 1, "%s%lx_%lx", prefix, static_cast<unsigned long>(getpid()), n);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

std::string NameResolution::getNetworkAddress() const
{
    hx::threading::ScopedReadLock lock(this);
    return mNetworkAddress;
}

} // namespace sl
