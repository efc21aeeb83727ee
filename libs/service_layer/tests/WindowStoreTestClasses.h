// What the shared-desktop tests share: a desktop with only the interface's defaults, stand-ins for
// the four kinds a type store names, and layer templates stacked over a store as the manager and
// node stacks are (XML names with their role suffix, roles added layer by layer). Header only: the
// threading tests use it too.
#pragma once

#include "applicationsharing/LocalWindowManagerInterface.h"
#include "applicationsharing/LocalWindowNodeInterface.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowTypeStore.h"

#include "Reflection.h"

#include <cstdint>
#include <ostream>

namespace window_store_test {

using service::LocalWindowManagerInterface;

inline void addRole(sl::TypeInfo* type, sl::BehaviourTraitsConstants role)
{
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | role);
}

// A desktop with only the interface's defaults and the stream-source face; it serves when told.
class ViewedDesktop : public service::LocalWindowManagerStreamSource {
    SL_REMOTE_REFLECTION(ViewedDesktop, LocalWindowManagerInterface)

public:
    bool equals(LocalWindowManagerInterface const& other) const override { return &other == this; }
    bool isServer() const override { return mServes; }
    bool mServes = false;
};

inline void ViewedDesktop::reflectionSetup(sl::TypeInfo* type)
{
    SL_METHOD(type, ViewedDesktop, getRecordingStreamSourceLCI, sl::PRIVATE);
}

class ListNode : public service::LocalWindowNodeInterface {
    SL_REMOTE_REFLECTION(ListNode, sl::IExternizable)

public:
    std::ostream& operator<<(std::ostream& out) const override { return out; }
};

inline void ListNode::reflectionSetup(sl::TypeInfo*)
{
}

class ListEmfContentRMI : public service::WindowContentRMI {
    SL_REMOTE_REFLECTION(ListEmfContentRMI, service::WindowContentRMI)
};

inline void ListEmfContentRMI::reflectionSetup(sl::TypeInfo*)
{
}

class ListBmpContentRMI : public service::WindowContentRMI {
    SL_REMOTE_REFLECTION(ListBmpContentRMI, service::WindowContentRMI)
};

inline void ListBmpContentRMI::reflectionSetup(sl::TypeInfo*)
{
}

struct ListStore {
    using WindowManager = ViewedDesktop;
    using WindowEmfContent = ListEmfContentRMI;
    using WindowBmpContent = ListBmpContentRMI;
    using WindowNode = ListNode;
};

// Distinct stores, each with a list of its own that no other test has built.
template <int N> struct FreshStore : ListStore {
};

// ---- layers over a store

template <class t_TypeStore> class StackManagerRMI : public service::LocalWindowManagerStreamSource {
    SL_REMOTE_REFLECTION(StackManagerRMI, LocalWindowManagerInterface)

public:
    bool equals(LocalWindowManagerInterface const&) const override { return false; }
};

template <class t_TypeStore> void StackManagerRMI<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowManagerRMI");
    addRole(type, sl::IS_INTERFACE);
    SL_METHOD(type, StackManagerRMI, getRecordingStreamSourceLCI, sl::PRIVATE);
}

template <class t_TypeStore> class StackManagerProxy : public StackManagerRMI<t_TypeStore> {
    SL_REMOTE_REFLECTION(StackManagerProxy, StackManagerRMI<t_TypeStore>)

public:
    bool isServer() const override { return true; }
};

template <class t_TypeStore> void StackManagerProxy<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowManagerProxy");
    addRole(type, sl::IS_PROXY);
}

template <class t_Parent> class StackManagerClient : public t_Parent {
    SL_REMOTE_REFLECTION(StackManagerClient, t_Parent)
};

template <class t_Parent> void StackManagerClient<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowManagerClient");
    addRole(type, sl::IS_CLIENT);
}

template <class t_TypeStore> class StackNodeRMI : public service::LocalWindowNodeInterface {
    SL_REMOTE_REFLECTION(StackNodeRMI, sl::IExternizable)

public:
    std::ostream& operator<<(std::ostream& out) const override { return out << "node"; }
};

template <class t_TypeStore> void StackNodeRMI<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowNodeRMI");
    addRole(type, sl::IS_INTERFACE);
}

template <class t_TypeStore> class StackNodeProxy : public StackNodeRMI<t_TypeStore> {
    SL_REMOTE_REFLECTION(StackNodeProxy, StackNodeRMI<t_TypeStore>)
};

template <class t_TypeStore> void StackNodeProxy<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowNodeProxy");
    addRole(type, sl::IS_PROXY);
}

template <class t_Parent> class StackNodeClient : public t_Parent {
    SL_REMOTE_REFLECTION(StackNodeClient, t_Parent)
};

template <class t_Parent> void StackNodeClient<t_Parent>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "WindowNodeClient");
    addRole(type, sl::IS_CLIENT);
}

// RMI, Proxy and a client layer over both kinds, as the live store stacks them.
struct StackStore {
    using WindowManager = StackManagerClient<StackManagerProxy<StackStore>>;
    using WindowEmfContent = ListEmfContentRMI;
    using WindowBmpContent = ListBmpContentRMI;
    using WindowNode = StackNodeClient<StackNodeProxy<StackStore>>;
};

} // namespace window_store_test
