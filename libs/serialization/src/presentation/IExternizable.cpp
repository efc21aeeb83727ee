#include "presentation/IExternizableDecl.h"

#include "FullLog.h"
#include "presentation/LocalMessage.h"
#include "presentation/RPC_Server.h"
#include "presentation/RemoteClock.h"
#include "presentation/SerializableTypeInfo.h"
#include "presentation/SerializationContext.h"
#include "threading/Thread.h"
#include "threading/ThreadObj.h"

#include <ostream>

namespace sl {

namespace {

using hx::threading::ScopedLock;
using hx::threading::ScopedReadLock;
using hx::threading::ScopedWriteLock;

std::string freshName()
{
    return RPC_Server::getNewObjName();
}

} // namespace

void IExternizable::init()
{
    mCreationChannel = SerializationContext::PeekCurrentChannel();
    mStateChangeTime = remoteTimeMs();
}

void IExternizable::takeFreshName()
{
    setUrpPath(freshName());
}

IExternizable::IExternizable()
{
    init();
    takeFreshName();
    addLifeCycleMark(hx::LifeCycleState(cMarkDefault));
}

IExternizable::IExternizable(hx::Empty const&)
{
    init();
    addLifeCycleMark(hx::LifeCycleState(cMarkEmptyOrThreadObj));
}

IExternizable::IExternizable(std::string const& path)
{
    init();
    registerAs(path);
    addLifeCycleMark(hx::LifeCycleState(cMarkPath));
}

IExternizable::IExternizable(std::string const& path, SmartPtr<hx::threading::ThreadInfo> const& thread)
{
    init();
    moveToThread(thread);
    registerAs(path);
    addLifeCycleMark(hx::LifeCycleState(cMarkPathThreadInfo));
}

IExternizable::IExternizable(hx::threading::ThreadObj* thread)
{
    init();
    if (thread)
        moveToThread(thread->getInfo());
    takeFreshName();
    addLifeCycleMark(hx::LifeCycleState(cMarkEmptyOrThreadObj));
}

IExternizable::IExternizable(std::string const& path, hx::threading::ThreadObj* thread)
{
    init();
    if (thread)
        moveToThread(thread->getInfo());
    registerAs(path);
    addLifeCycleMark(hx::LifeCycleState(cMarkPathThreadObj));
}

IExternizable::IExternizable(SmartPtr<hx::threading::ThreadInfo> const& thread)
{
    init();
    moveToThread(thread);
    takeFreshName();
    addLifeCycleMark(hx::LifeCycleState(cMarkThreadInfo));
}

IExternizable::IExternizable(
    IExternizable const& other, std::string const& name, bool copySubscriptions, bool copyHomeState)
    : ISerializable(other)
{
    init();
    mBehaviourTraits.store(other.mBehaviourTraits.load());
    mWorkBehaviour.store(other.mWorkBehaviour.load());
    if (copySubscriptions) {
        mSubscribtionMatrix.copyBitsFrom(other.mSubscribtionMatrix);
        mReplyChannel.store(other.mReplyChannel.load());
    }
    if (copyHomeState) {
        mSubscribtionState.store(other.mSubscribtionState.load());
        mHomeChannel.store(other.mHomeChannel.load());
        mStateChangeTime = other.mStateChangeTime.load();
        mStateChangeReason = other.mStateChangeReason.load();
    }
    uint32_t const events = other.mChannelEventState.load();
    mChannelEventState = ((events & 0xFFFFu) << 16) | (events & 0xFFFF0000u);
    {
        IExternizableAndRpcServerContext context(other.getRpcServer(), nullptr, false);
        registerAs(other.getLocation() + name);
    }
    configure(getUrpPath(), other.getWorkBehaviour(), other.mAutoLifeCycle.load(), other.mShutDownDelayMs.load(),
        other.mReTryConnectDelayMs.load());
    addLifeCycleMark(hx::LifeCycleState(cMarkCopy));
}

IExternizable::~IExternizable()
{
    addLifeCycleMark(hx::LifeCycleState(0x8000));
    // Its introspection record goes with it: a later object must never be shown with it.
    SerializablePropertyInfo::Forget(this);
    {
        RPC_Server::AccessRpcServerContext access(getRpcServer());
        bool const root = (mSubscribtionState.load() & ROOT) != 0;
        onObjectHomeDisconnecting(hx::sl_DeleteObjectHome, root, getNumberAtLeastWeakRootSubscribers() > 0);
        localUnlink();
        addLifeCycleMark(hx::LifeCycleState(0x2000000));
    }
    // Removal from the server released them already, unless the object was never filed there.
    if (SmartPtr<RPC_Server> server = getRpcServer())
        server->releaseTimers(this);
    disconnect_all();
    mAutoLifeCyclePointer = SmartPtr<IExternizable>();
    addLifeCycleMark(hx::LifeCycleState(0x20000000));
}

TypeInfo const* IExternizable::initTypeInfo() const
{
    return reflection::initTypeInfo<IExternizable>();
}

TypeInfo const* IExternizable::getTypeInfo() const
{
    TypeInfo const* type = mTypeInfo.load(std::memory_order_acquire);
    if (!type) {
        type = initTypeInfo();
        mTypeInfo.store(type, std::memory_order_release);
    }
    return type;
}

BehaviourTraitsConstants IExternizable::getBehaviourTraits() const
{
    BehaviourTraitsConstants traits = mBehaviourTraits.load();
    if (traits != IS_UNINITIALIZED)
        return traits;
    uint64_t trait = getTypeInfo()->GetCustomTrait(C_BEHAVIOUR_TRAIT);
    traits = trait == ~uint64_t(0) ? IS_UNKNOWN : BehaviourTraitsConstants(trait);
    mBehaviourTraits.store(traits);
    return traits;
}

BehaviourTraitsConstants IExternizable::getWorkBehaviour() const
{
    BehaviourTraitsConstants work = mWorkBehaviour.load();
    if (work != IS_UNINITIALIZED)
        return work;
    ScopedWriteLock lock(this);
    work = mWorkBehaviour.load();
    if (work == IS_UNINITIALIZED) {
        work = getBehaviourTraits();
        mWorkBehaviour.store(work);
    }
    return work;
}

void IExternizable::configure(std::string const& path, BehaviourTraitsConstants behaviour, bool autoLifeCycle,
    unsigned int shutDownDelayMs, unsigned int reTryConnectDelayMs)
{
    hx::smart_ptr::HoldAlive hold(this);
    setUrpPath(path.empty() ? getUrpPath() : path);
    mWorkBehaviour.store(behaviour);
    mAutoLifeCycle = autoLifeCycle;
    mShutDownDelayMs = shutDownDelayMs;
    mReTryConnectDelayMs = reTryConnectDelayMs;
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

namespace {

bool methodEndsWith(std::string const& text, std::string const& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace

int IExternizable::splitFooType(
    std::string& prefix, std::string& body, std::string& suffix, std::string const& methodName)
{
    size_t prefixLength = 0;
    if (methodName.compare(0, cEventPrefix.size(), cEventPrefix) == 0) {
        prefix = cEventPrefix;
        prefixLength = prefix.size();
    } else if (methodName.compare(0, cAlternativeEventPrefix.size(), cAlternativeEventPrefix) == 0) {
        prefix = cAlternativeEventPrefix;
        prefixLength = prefix.size();
    }
    int kind;
    if (prefixLength && methodEndsWith(methodName, cEventAppendix)) {
        kind = 1;
        suffix = cEventAppendix;
    } else if (methodEndsWith(methodName, cRequestAppendix)) {
        kind = 2;
        suffix = cRequestAppendix;
    } else if (prefixLength && methodEndsWith(methodName, cResponseAppendix)) {
        kind = 4;
        suffix = cResponseAppendix;
    } else {
        prefix.clear();
        body.clear();
        suffix.clear();
        return 8;
    }
    size_t length
        = methodName.size() >= prefixLength + suffix.size() ? methodName.size() - prefixLength - suffix.size() : 0;
    body = methodName.substr(prefixLength, length);
    return kind;
}

void IExternizable::onFinishReflectionSetup(TypeInfo* type)
{
    ISerializable::onFinishReflectionSetup(type);
    if (type->GetCustomTrait(C_BEHAVIOUR_TRAIT) == ~uint64_t(0))
        return;
    std::string name = type->mXmlName;
    std::string rest;
    std::string suffix;
    while (splitObjectType(rest, suffix, name) != IS_UNKNOWN)
        name = rest;
    type->mXmlName = name;
}

bool IExternizable::setUrpPath(std::string const& path)
{
    RPC_Server::AccessRpcServerContext access(getRpcServer());
    if (!getUrpPath().empty() && access)
        return access.get()->renameObject(this, path);
    setUrpPathElements(path);
    return true;
}

bool IExternizable::setUrpPath(std::string const& location, std::string const& name)
{
    return setUrpPath(AddressLabel::MergePath(location, name));
}

void IExternizable::setUrpPathElements(std::string const& path)
{
    ScopedWriteLock lock(this);
    mUrpPath = path;
    AddressLabel::SplitPath(mLocation, mInstanceName, path);
}

bool IExternizable::registerAs(std::string const& path)
{
    std::string location;
    std::string name;
    AddressLabel::SplitPath(location, name, path);
    return registerAs(location, name);
}

bool IExternizable::registerAs(std::string const& location, std::string const& name)
{
    SmartPtr<RPC_Server> server;
    bool assign;
    {
        ScopedWriteLock lock(this);
        server = mRpcServer;
        bool changed = !(name == mInstanceName && location == mLocation);
        bool firstPlacement = mUrpPath.empty() || !server;
        if (!server)
            server = SerializationContext::GetCurrentRPC_Server();
        if (!mRootObj) {
            auto* parent = const_cast<IExternizable*>(SerializationContext::GetCurrentParent(this));
            if (parent && parent != this) {
                mRootObj = parent;
                parent->RegisterChild(this);
            }
        }
        std::string effective = location;
        bool set = changed;
        if (mRootObj && !mRootObj->getLocation().empty()) {
            if (location.empty())
                effective = mRootObj->getLocation();
            set = location.empty() || changed;
        }
        if (set)
            setUrpPath(AddressLabel::MergePath(effective, name));
        assign = server && firstPlacement && !mUrpPath.empty();
    }
    if (assign)
        server->assignObject(this);
    ScopedReadLock lock(this);
    return !mUrpPath.empty() && mRpcServer;
}

std::string IExternizable::getRessourcePath() const
{
    std::string location;
    std::string name;
    std::string const path = getUrpPath();
    AddressLabel::SplitPath(location, name, path);
    RPC_Server::AccessRpcServerContext access(getRpcServer());
    if (!access)
        return path;
    RPC_Server* server = access.get();
    std::string const instance = getInstanceName();
    if (location.empty()) {
        if (server->isRootServer())
            return server->getName() + "/" + instance;
        return AddressLabel::FlipPath(server->getRootRpcServerNetworkAddress()) + server->getName() + "/" + instance;
    }
    std::string const rootName = server->getRootRpcServerName();
    size_t start = 0;
    while (start < location.size()) {
        size_t slash = location.find('/', start);
        if (slash == std::string::npos)
            break;
        std::string element = location.substr(start, slash + 1 - start);
        if (element == rootName) {
            std::string rest = location.substr(slash + 1);
            return element + rest + instance;
        }
        start = slash + 1;
    }
    return AddressLabel::FlipPath(server->retrievePath2NearestRootNode(location)) + path;
}

std::string IExternizable::getUrpPath() const
{
    ScopedReadLock lock(this);
    return mUrpPath;
}

std::string IExternizable::getInstanceName() const
{
    ScopedReadLock lock(this);
    return mInstanceName;
}

std::string IExternizable::getLocation() const
{
    ScopedReadLock lock(this);
    return mLocation;
}

void IExternizable::setRootObj(IExternizable const* root)
{
    mRootObj = const_cast<IExternizable*>(root);
}

IExternizable* IExternizable::getRootObj() const
{
    ScopedReadLock lock(this);
    return mRootObj;
}

void IExternizable::RegisterChild(IExternizable* child)
{
    ScopedLock lock(mChildren);
    mChildren.insert(child);
}

void IExternizable::DeregisterChild(IExternizable* child)
{
    ScopedLock lock(mChildren);
    mChildren.erase(child);
}

void IExternizable::RemoveRootObj(IExternizable const* root)
{
    ScopedWriteLock lock(this);
    if (mRootObj == root)
        mRootObj = nullptr;
}

void IExternizable::localUnlinkFromRoot()
{
    IExternizable* root = getRootObj();
    if (!root)
        return;
    root->DeregisterChild(this);
    RemoveRootObj(root);
}

void IExternizable::localUnlink()
{
    if (getRpcServer() && !getUrpPath().empty())
        getRpcServer()->removeObject(this);
    {
        ScopedLock lock(mChildren);
        for (auto it = mChildren.begin(); it != mChildren.end();) {
            IExternizable* child = *it++;
            hx::smart_ptr::HoldAlive hold;
            if (!child->isShutDown())
                hold.set(child);
            child->localUnlink();
        }
    }
    localUnlinkFromRoot();
}

bool IExternizable::isOwnedByType(std::string const& typeName) const
{
    for (IExternizable const* object = this; object; object = object->getRootObj()) {
        if (object->getTypeInfo()->GetCppName() == typeName)
            return true;
    }
    return false;
}

bool IExternizable::isOwnedByObject(std::string const& name) const
{
    for (IExternizable const* object = this; object; object = object->getRootObj()) {
        if (object->getInstanceName() == name)
            return true;
    }
    return false;
}

bool IExternizable::isInSubtreeOf(IExternizable const* root) const
{
    for (IExternizable const* object = this; object; object = object->getRootObj()) {
        if (object == root)
            return true;
    }
    return false;
}

SmartPtr<RPC_Server> IExternizable::getRpcServer() const
{
    ScopedReadLock lock(this);
    return mRpcServer;
}

bool IExternizable::rpcServerIsActive() const
{
    SmartPtr<RPC_Server> server = getRpcServer();
    return server && server->isConnected();
}

SmartPtr<hx::threading::ThreadInfo> IExternizable::getWorkingThreadInfo() const
{
    hx::threading::ThreadObj* owner = getOwnerThreadObj();
    return owner ? owner->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

void IExternizable::onRPC_ServerAdded(SmartPtr<RPC_Server> server)
{
    {
        ScopedWriteLock lock(this);
        mRpcServer = server;
    }
    subscribeChannelEvents(false);
}

void IExternizable::onRPC_ServerRemoving()
{
    hx::smart_ptr::HoldAlive hold(this);
    SmartPtr<RPC_Server> server = getRpcServer();
    if (server && (mChannelEventState.load() & 0xFFFFu)) {
        disconnectChannelEvents(*server);
        mChannelEventState = 0x10000;
    }
    onSubscriberDisconnecting(-3, hx::sl_ConnectionClosed, false, false);
    onObjectHomeDisconnecting(hx::sl_ConnectionClosed, false, false);
    {
        ScopedWriteLock lock(this);
        mRpcServer = SmartPtr<RPC_Server>();
    }
    // Scheduling holds the object lock while it files a message, so none is filed after this.
    if (server)
        server->releaseTimers(this);
    evualateAutoLifeCycleMode(true);
}

void IExternizable::onRemovedSinkConnector(int channel)
{
    hx::smart_ptr::HoldAlive hold(this);
    if (channel == mHomeChannel.load())
        onObjectHomeDisconnecting(hx::sl_ConnectionClosed, false, true);
    else
        onSubscriberDisconnecting(channel, hx::sl_ConnectionClosed, true, false);
}

bool IExternizable::onFailedLocalInvoke(std::string const&, Message&)
{
    return false;
}

bool IExternizable::onFailedRawInvoke(std::string const&, ArgContainer const&)
{
    return false;
}

std::ostream& operator<<(std::ostream& out, IExternizable const& object)
{
    {
        ScopedReadLock lock(&object);
        TypeInfo const* type = object.mTypeInfo.load();
        uint32_t n;
        uint32_t word;
        {
            ScopedLock matrix(object.mSubscribtionMatrix);
            n = object.mSubscribtionMatrix.getSetPositions(IExternizable::SUBSCRIBER);
            word = n ? object.mSubscribtionMatrix.grid().word(0, IExternizable::SUBSCRIBER) : 0;
        }
        bool subscribed
            = (object.mSubscribtionState.load() & (IExternizable::SYNCHRONIZED | IExternizable::SUBSCRIBING)) != 0;
        out << hx::tab << object.mUrpPath << " <--> " << (type ? type->GetCppName() : std::string("unknown")) << "   ( "
            << n << "(0x" << std::hex << n << std::dec << ")"
            << ", " << (subscribed ? 1 : 0) << "(channel: " << object.mHomeChannel.load() << ")"
            << ", " << n << "(0x" << std::hex << word << std::dec << ")"
            << ")" << std::endl;
    }
    ScopedLock lock(object.mChildren);
    for (IExternizable const* child : object.mChildren)
        out << *child;
    return out;
}

bool SortIExternizableForPath::operator()(IExternizable const* a, IExternizable const* b) const
{
    if (!a || !b)
        return a < b;
    if (a->mHomeChannel.load() != b->mHomeChannel.load())
        return a->mHomeChannel.load() < b->mHomeChannel.load();
    return a->getUrpPath() < b->getUrpPath();
}

IExternizable* GetObjectPtr(hx::smart_ptr::HoldAlive& hold, std::string const& name)
{
    if (name == cNullObjectName)
        return nullptr;
    SmartPtr<RPC_Server> server = SerializationContext::GetCurrentRPC_Server();
    if (!server)
        return nullptr;
    std::shared_ptr<ObjectRepository> repository = server->getObjectRepository();
    if (!repository)
        return nullptr;
    std::string path = name;
    if (name.find('/') == std::string::npos) {
        if (IExternizable const* current = SerializationContext::GetCurrentObject())
            path = current->getLocation() + name;
    }
    return repository->getIExternizableInstance(hold, path);
}

} // namespace sl
