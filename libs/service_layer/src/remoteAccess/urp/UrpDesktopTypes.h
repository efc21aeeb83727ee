// The shared-desktop classes the object-protocol endpoint replicates: the live store's manager,
// windows and contents with their painting and recording layers. Its replicas are made as proxy
// and client, and creation by name looks both roles up in the type's behaviour trait; the
// relaying layers carry no proxy role, so each live class gets a top that adds the two roles and
// nothing else. Nodes and contents made for a replica are therefore still the live store's classes.
#pragma once

#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentRecording.h"
#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowEmfContentRecording.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowNodeRecording.h"
#include "applicationsharing/WindowTypeStore.h"

namespace service {

using UrpLiveStore = WindowTypeStore4Proxy_w_Paint_Recording_Proxy;

template <class t_Live> class UrpReplica : public t_Live {
    SL_REMOTE_REFLECTION(UrpReplica, t_Live)
};

template <class t_Live> void UrpReplica<t_Live>::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, t_Live::getStaticTypeInfo()->mXmlName);
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT,
        (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_CLIENT | sl::IS_PROXY);
}

// Only for the type list: the layers themselves compose over the live store.
struct UrpDesktopStore {
    using WindowManager = UrpReplica<UrpLiveStore::WindowManager>;
    using WindowEmfContent = UrpReplica<UrpLiveStore::WindowEmfContent>;
    using WindowBmpContent = UrpReplica<UrpLiveStore::WindowBmpContent>;
    using WindowNode = UrpReplica<UrpLiveStore::WindowNode>;
};

// The list a replica's type repository registers, with "WindowManager" for the replica roles.
TypeInfoList const& urpDesktopTypes();

} // namespace service
