#include "presentation/SerializableObjectInfo.h"

#include "FullLog.h"
#include "Reflection.h"

namespace sl {

void SerializableObjectInfo::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_METHOD(type, SerializableObjectInfo, AddInstance, ALL_SUBSCRIBERS);
    SL_METHOD(type, SerializableObjectInfo, RenameInstance, ALL_SUBSCRIBERS);
    SL_METHOD(type, SerializableObjectInfo, RemoveInstance, ALL_SUBSCRIBERS);
    SL_METHOD(type, SerializableObjectInfo, UpdateFooStatistik, ALL_SUBSCRIBERS);
    SL_METHOD(type, SerializableObjectInfo, UpdateXmlContent, ALL_SUBSCRIBERS);
    SL_STATIC_PROPERTY(type, SerializableObjectInfo, cInCalls);
    SL_STATIC_PROPERTY(type, SerializableObjectInfo, cInXmlSize);
    SL_STATIC_PROPERTY(type, SerializableObjectInfo, cInBinarySize);
    SL_STATIC_PROPERTY(type, SerializableObjectInfo, cOutCalls);
    SL_STATIC_PROPERTY(type, SerializableObjectInfo, cOutXmlSize);
    SL_STATIC_PROPERTY(type, SerializableObjectInfo, cOutBinarySize);
    SL_PROPERTY(type, SerializableObjectInfo, mTypeDescr);
    SL_PROPERTY(type, SerializableObjectInfo, mChilds);
    SL_PROPERTY(type, SerializableObjectInfo, mFooStatistic);
}

SerializableObjectInfo::SerializableObjectInfo() = default;

SerializableObjectInfo::SerializableObjectInfo(IExternizable* object)
{
    if (!object)
        return;
    CurrentObjectContext current(this);
    mTypeDescr = SerializablePropertyInfo::Create(object);
    std::set<IExternizable*> children;
    {
        hx::threading::ScopedWriteLock lock(object);
        hx::threading::ScopedLock set(object->mChildren);
        children = object->mChildren;
    }
    for (IExternizable* child : children) {
        // A child already on its way out is not described.
        hx::smart_ptr::HoldAlive hold(child);
        if (!hold)
            continue;
        AddInstance(child->getInstanceName(), Create(child));
    }
}

SerializableObjectInfo::~SerializableObjectInfo() = default;

SmartPtr<SerializableObjectInfo> SerializableObjectInfo::Create(IExternizable* object)
{
    SmartPtr<SerializableObjectInfo> node;
    {
        // Nothing built here joins a server; the nodes of owned children join this node.
        RPC_ServerContext noServer(SmartPtr<RPC_Server>(), false);
        node = SmartPtr<SerializableObjectInfo>(new SerializableObjectInfo(object));
    }
    node->registerAs(node->getInstanceName());
    return node;
}

void SerializableObjectInfo::addChild(std::string const& name, SmartPtr<SerializableObjectInfo> const& node)
{
    mChilds.emplace(name, node);
}

SmartPtr<SerializableObjectInfo> SerializableObjectInfo::removeChild(std::string const& name)
{
    SmartPtr<SerializableObjectInfo> dropped;
    auto found = mChilds.find(name);
    if (found != mChilds.end()) {
        dropped = found->second;
        mChilds.erase(found);
    }
    return dropped;
}

SmartPtr<SerializableObjectInfo> SerializableObjectInfo::renameChild(
    std::string const& oldName, std::string const& newName)
{
    SmartPtr<SerializableObjectInfo> replaced;
    auto found = mChilds.find(oldName);
    if (found == mChilds.end())
        return replaced;
    SmartPtr<SerializableObjectInfo> moved = found->second;
    mChilds.erase(found);
    SmartPtr<SerializableObjectInfo>& entry = mChilds[newName];
    replaced = entry;
    entry = moved;
    return replaced;
}

void SerializableObjectInfo::AddInstance(std::string const& name, SmartPtr<SerializableObjectInfo> node)
{
    addChild(name, node);
    remoteInvoke(AddressLabel(), &SerializableObjectInfo::AddInstance, name, node);
}

void SerializableObjectInfo::RemoveInstance(std::string const& name)
{
    SmartPtr<SerializableObjectInfo> dropped = removeChild(name);
    remoteInvoke(AddressLabel(), &SerializableObjectInfo::RemoveInstance, name);
}

void SerializableObjectInfo::RenameInstance(std::string const& oldName, std::string const& newName)
{
    SmartPtr<SerializableObjectInfo> replaced = renameChild(oldName, newName);
    remoteInvoke(AddressLabel(), &SerializableObjectInfo::RenameInstance, oldName, newName);
}

void SerializableObjectInfo::UpdateFooStatistik(FooStatistic const& statistics)
{
    // Distinct bodies: two empty ones could be folded into one address, and the method table
    // tells methods apart by address.
    HX_LOG(LogVerbose) << "statistics of " << statistics.size() << " objects ignored" << std::endl;
}

void SerializableObjectInfo::UpdateXmlContent(std::string const& text)
{
    HX_LOG(LogVerbose) << "xml content of " << text.size() << " bytes ignored" << std::endl;
}

SmartPtr<SerializableObjectInfo> SerializableObjectInfo::Find(std::string const& name) const
{
    auto found = mChilds.find(name);
    if (found != mChilds.end())
        return found->second;
    for (auto const& [key, child] : mChilds) {
        if (!child)
            continue;
        if (SmartPtr<SerializableObjectInfo> deeper = child->Find(name))
            return deeper;
    }
    return {};
}

void SerializableObjectInfo::SendUpdate() const
{
    for (auto const& [key, child] : mChilds) {
        if (child)
            child->SendUpdate();
    }
}

void SerializableObjectInfo::Clear()
{
    Children children;
    children.swap(mChilds);
    mFooStatistic.clear();
    mTypeDescr = SmartPtr<SerializablePropertyInfo>();
}

} // namespace sl
