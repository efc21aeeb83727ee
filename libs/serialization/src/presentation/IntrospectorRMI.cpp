#include "presentation/IntrospectorRMI.h"

#include "LogTiming.h"
#include "Reflection.h"
#include "command_line/commandLineOptions.h"
#include "presentation/SerializationContext.h"
#include "time/LayerTimer.h"

namespace sl::presentation {

using hx::time::LayerTimer;

std::string const IntrospectorServer::cOptionName = "enableIntrospection";

void IntrospectorRMI::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_INTERFACE);
    SL_METHOD(type, IntrospectorRMI, SetUpdatePeriodRequest, HOME_CHANNEL);
    SL_METHOD(type, IntrospectorRMI, OnSetUpdatePeriodEvent, ALL_SUBSCRIBERS);
    SL_PROPERTY(type, IntrospectorRMI, mObjectRepository);
    SL_PROPERTY(type, IntrospectorRMI, mUpdatePeriod);
    SL_STATIC_PROPERTY(type, IntrospectorRMI, IntrospectorSingletonInstanceName);
}

IntrospectorRMI::IntrospectorRMI()
    : mObjectRepository(new SerializableObjectInfo())
{
}

IntrospectorRMI::~IntrospectorRMI()
{
    mObjectRepository->Clear();
}

void IntrospectorRMI::SetUpdatePeriodRequest(unsigned int period)
{
    if (period == 0)
        period = 1;
    remoteInvoke(AddressLabel(), &IntrospectorRMI::OnSetUpdatePeriodEvent, period);
    {
        hx::smart_ptr::HoldAlive hold(this);
        IExternizableAndRpcServerContext current(this, false);
        OnSetUpdatePeriodEvent(period);
    }
    mInvokedEvent(this, "OnSetUpdatePeriodEvent");
}

void IntrospectorRMI::OnSetUpdatePeriodEvent(unsigned int period)
{
    mUpdatePeriod = period;
}

IntrospectorServer::IntrospectorServer()
    : IntrospectorRMI()
    , mRefreshTimerId(LayerTimer::INVALID_HANDLE)
{
    setUrpPath(IntrospectorSingletonInstanceName);
    // The type is an interface; this object is its home, which a peer's subscription asks for.
    mBehaviourTraits.store(BehaviourTraitsConstants(IS_INTERFACE | IS_SERVER));
    // The root node belongs to the introspector, wherever it is first written.
    mObjectRepository->setRootObj(this);
    RegisterChild(mObjectRepository.get());
}

IntrospectorServer::~IntrospectorServer()
{
    disconnect_all();
    stopRefreshTimer();
    mIsActive = false;
    std::lock_guard<std::recursive_mutex> tree(mTreeLock);
    mObjectRepository->Clear();
}

bool IntrospectorServer::isOffered()
{
    return hx::hasOptionString(cOptionName);
}

std::shared_ptr<ObjectRepository> IntrospectorServer::createServerRepository()
{
    if (!isOffered())
        return std::make_shared<ObjectRepository>();
    // The shared pointer holds a counted reference: the introspector is a shared object.
    SmartPtr<IntrospectorServer> introspector(new IntrospectorServer());
    IntrospectorServer* repository = introspector.get();
    return std::shared_ptr<ObjectRepository>(
        repository, [introspector](ObjectRepository*) mutable { introspector = SmartPtr<IntrospectorServer>(); });
}

std::string IntrospectorServer::ownerNameOf(IExternizable const* object)
{
    IExternizable const* owner = object ? object->getRootObj() : nullptr;
    return owner ? owner->getInstanceName() : std::string();
}

SmartPtr<SerializableObjectInfo> IntrospectorServer::ownerNode(std::string const& ownerName) const
{
    if (!ownerName.empty()) {
        if (SmartPtr<SerializableObjectInfo> found = mObjectRepository->Find(ownerName))
            return found;
    }
    return mObjectRepository;
}

SmartPtr<SerializableObjectInfo> IntrospectorServer::GetOwnerDescr(IExternizable const* object) const
{
    if (!object)
        return {};
    std::string const ownerName = ownerNameOf(object);
    std::lock_guard<std::recursive_mutex> tree(mTreeLock);
    return ownerNode(ownerName);
}

bool IntrospectorServer::assignObject(IExternizable* object)
{
    if (!ObjectRepository::assignObject(object))
        return false;
    if (!mIsActive || object == this)
        return true;
    // Nodes and records registered while the tree is being built or sent are the tree itself.
    if (SerializationContext::GetSerializationContext()->hasObjectInParentContextStack(this) >= 0)
        return true;
    // Nor is anything the tree owns, wherever it is written.
    if (object->isOwnedByType(getTypeInfo()->GetCppName()))
        return true;
    record(object);
    return true;
}

void IntrospectorServer::record(IExternizable* object)
{
    std::string const name = object->getInstanceName();
    std::string const ownerName = ownerNameOf(object);
    SmartPtr<SerializableObjectInfo> node;
    {
        IExternizableAndRpcServerContext current(this, false);
        node = SerializableObjectInfo::Create(object);
    }
    std::lock_guard<std::recursive_mutex> order(mForwardLock);
    SmartPtr<SerializableObjectInfo> owner;
    {
        hx::threading::ScopedWriteLock lock(this);
        std::lock_guard<std::recursive_mutex> tree(mTreeLock);
        if (!mIsActive)
            return;
        owner = ownerNode(ownerName);
        owner->addChild(name, node);
    }
    IExternizableAndRpcServerContext current(this, false);
    owner->remoteInvoke(AddressLabel(), &SerializableObjectInfo::AddInstance, name, node);
}

IExternizable* IntrospectorServer::removeObject(hx::smart_ptr::HoldAlive& hold, std::string const& path)
{
    if (mIsActive) {
        hx::smart_ptr::HoldAlive found;
        if (IExternizable* object = getIExternizableInstance(found, path)) {
            std::string const name = object->getInstanceName();
            std::string const ownerName = ownerNameOf(object);
            std::lock_guard<std::recursive_mutex> order(mForwardLock);
            SmartPtr<SerializableObjectInfo> owner;
            SmartPtr<SerializableObjectInfo> dropped;
            {
                hx::threading::ScopedWriteLock lock(this);
                std::lock_guard<std::recursive_mutex> tree(mTreeLock);
                if (mIsActive) {
                    owner = ownerNode(ownerName);
                    dropped = owner->removeChild(name);
                }
            }
            if (owner) {
                IExternizableAndRpcServerContext current(this, false);
                owner->remoteInvoke(AddressLabel(), &SerializableObjectInfo::RemoveInstance, name);
            }
        }
    }
    // Also without an object: the entry "NULL" must go at shut-down.
    return ObjectRepository::removeObject(hold, path);
}

bool IntrospectorServer::renameObject(
    std::string const& oldPath, std::string const& newPath, IExternizable const* object)
{
    if (!ObjectRepository::renameObject(oldPath, newPath, object))
        return false;
    if (!mIsActive || !object)
        return true;
    std::string oldLocation;
    std::string oldName;
    std::string newLocation;
    std::string newName;
    AddressLabel::SplitPath(oldLocation, oldName, oldPath);
    AddressLabel::SplitPath(newLocation, newName, newPath);
    std::string const ownerName = ownerNameOf(object);
    std::lock_guard<std::recursive_mutex> order(mForwardLock);
    SmartPtr<SerializableObjectInfo> owner;
    SmartPtr<SerializableObjectInfo> replaced;
    {
        hx::threading::ScopedWriteLock lock(this);
        std::lock_guard<std::recursive_mutex> tree(mTreeLock);
        if (!mIsActive)
            return true;
        owner = ownerNode(ownerName);
        replaced = owner->renameChild(oldName, newName);
    }
    IExternizableAndRpcServerContext current(this, false);
    owner->remoteInvoke(AddressLabel(), &SerializableObjectInfo::RenameInstance, oldName, newName);
    return true;
}

void IntrospectorServer::onClientsChangingSubscribtion(bool hasSubscribers)
{
    if (!hasSubscribers) {
        stopRefreshTimer();
        // The nodes go after the locks: a node leaving its server comes back to the repository.
        SerializableObjectInfo::Children dropped;
        hx::threading::ScopedWriteLock lock(this);
        std::lock_guard<std::recursive_mutex> tree(mTreeLock);
        dropped.swap(mObjectRepository->mChilds);
        mObjectRepository->Clear();
        mIsActive = false;
        return;
    }
    {
        hx::threading::ScopedWriteLock lock(this);
        std::lock_guard<std::recursive_mutex> tree(mTreeLock);
        if (mIsActive)
            return;
        // From here on registrations are recorded; one that the walk below meets as well keeps
        // its first node.
        mIsActive = true;
    }
    std::set<std::string> paths;
    getObjects(paths);
    std::string const ownType = getTypeInfo()->GetCppName();
    for (std::string const& path : paths) {
        hx::smart_ptr::HoldAlive hold;
        IExternizable* object = getIExternizableInstance(hold, path);
        if (!object || object->getRootObj() || object->getTypeInfo()->GetCppName() == ownType)
            continue;
        std::string const name = object->getInstanceName();
        SmartPtr<SerializableObjectInfo> node;
        {
            IExternizableAndRpcServerContext current(this, false);
            node = SerializableObjectInfo::Create(object);
        }
        // The first client gets the whole tree with the introspector's state: nothing to pass on.
        hx::threading::ScopedWriteLock lock(this);
        std::lock_guard<std::recursive_mutex> tree(mTreeLock);
        mObjectRepository->addChild(name, node);
    }
    std::lock_guard<std::mutex> timer(mTimerLock);
    if (mRefreshTimerId == LayerTimer::INVALID_HANDLE)
        startRefreshTimer(
            "virtual void sl::presentation::IntrospectorServer::onClientsChangingSubscribtion(bool)", 217);
}

void IntrospectorServer::OnSetUpdatePeriodEvent(unsigned int period)
{
    uint32_t const old = mUpdatePeriod;
    mUpdatePeriod = period;
    if (old == period)
        return;
    stopRefreshTimer();
    std::lock_guard<std::mutex> timer(mTimerLock);
    startRefreshTimer("virtual void sl::presentation::IntrospectorServer::OnSetUpdatePeriodEvent(unsigned int)", 110);
}

uint32_t IntrospectorServer::refreshTimer() const
{
    std::lock_guard<std::mutex> timer(mTimerLock);
    return mRefreshTimerId;
}

void IntrospectorServer::startRefreshTimer(char const* function, int line)
{
    LayerTimer& layer = LayerTimer::get();
    int const ticks = int(uint64_t(mUpdatePeriod) * 100000 / layer.tickLengthQs());
    mRefreshTimerId = layer.SetTimer(LayerTimer::QP_NORMAL, 0, &PeriodicRefreshProperties, this, ticks, nullptr,
        MakeMSVCLikeFuncAndLine(function, line));
}

void IntrospectorServer::stopRefreshTimer()
{
    uint32_t id;
    {
        std::lock_guard<std::mutex> timer(mTimerLock);
        id = mRefreshTimerId;
        mRefreshTimerId = LayerTimer::INVALID_HANDLE;
    }
    // Outside the timer lock: the kill waits for a refresh that is running.
    if (id != LayerTimer::INVALID_HANDLE)
        LayerTimer::get().KillTimer(id);
}

void IntrospectorServer::PeriodicRefreshProperties(void* data, unsigned long const&)
{
    auto* introspector = static_cast<IntrospectorServer*>(data);
    std::lock_guard<std::recursive_mutex> tree(introspector->mTreeLock);
    introspector->mObjectRepository->SendUpdate();
}

bool IntrospectorServer::comparesObject(IExternizable const* object) const
{
    return !object->isOwnedByType(getTypeInfo()->GetCppName());
}

} // namespace sl::presentation
