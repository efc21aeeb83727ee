// The type stores: compile-time compositions that choose which layers the stacks of a shared
// desktop have. A store names the most-derived class of each object kind (window manager, EMF
// content, bitmap content, window node); every layer reaches the other kinds through it, so a
// node reference travels as a pointer to the store's node class and a re-sent call names the
// store's top handler. The replicated and relaying layers take the store as template argument,
// the painting and recording layers the layer below.
//
// Only WindowTypeStore4Proxy_w_Paint_Recording_Proxy runs: the remote-access endpoint registers its
// type list for the proxy and client roles. The three others are complete stacks that nothing
// registers. WindowManagerTypeLists.h names all four lists.
//
// GetWindowManagerStaticTypeInfo<Store>() is the list a type repository registers for a store: the
// four most-derived classes, then the property record and the colour filter. Built once per store
// under the type lock, from any thread, also from one that already reads under that lock; never
// freed.
#pragma once

#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/WindowProperties.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/TypeCreation.h"

#include <atomic>
#include <vector>

namespace service {

template <class t_TypeStore> class WindowManagerRMI;
template <class t_TypeStore> class WindowManagerProxy;
template <class t_Parent> class WindowManagerPainting;
template <class t_Parent> class WindowManagerRecording;
template <class t_TypeStore> class WindowNodeRMI;
template <class t_TypeStore> class WindowNodeProxy;
template <class t_Parent> class WindowNodePainting;
template <class t_Parent> class WindowNodeRecording;
template <class t_TypeStore> class WindowBmpContentRMI;
template <class t_TypeStore> class WindowBmpContentProxy;
template <class t_Parent> class WindowBmpContentPainting;
template <class t_Parent> class WindowBmpContentRecording;
template <class t_TypeStore> class WindowEmfContentRMI;
template <class t_TypeStore> class WindowEmfContentProxy;
template <class t_Parent> class WindowEmfContentPainting;
template <class t_Parent> class WindowEmfContentRecording;

using TypeInfoList = std::vector<sl::TypeInfo const*>;

// RMI, Proxy, Painting, Recording: the store that runs.
struct WindowTypeStore4Proxy_w_Paint_Recording_Proxy {
    using Self = WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
    using WindowManager = WindowManagerRecording<WindowManagerPainting<WindowManagerProxy<Self>>>;
    using WindowEmfContent = WindowEmfContentRecording<WindowEmfContentPainting<WindowEmfContentProxy<Self>>>;
    using WindowBmpContent = WindowBmpContentRecording<WindowBmpContentPainting<WindowBmpContentProxy<Self>>>;
    using WindowNode = WindowNodeRecording<WindowNodePainting<WindowNodeProxy<Self>>>;
};

// RMI, Proxy, Recording.
struct WindowTypeStore4Proxy_w_Recording_Proxy {
    using Self = WindowTypeStore4Proxy_w_Recording_Proxy;
    using WindowManager = WindowManagerRecording<WindowManagerProxy<Self>>;
    using WindowEmfContent = WindowEmfContentRecording<WindowEmfContentProxy<Self>>;
    using WindowBmpContent = WindowBmpContentRecording<WindowBmpContentProxy<Self>>;
    using WindowNode = WindowNodeRecording<WindowNodeProxy<Self>>;
};

// RMI, Proxy, Painting.
struct WindowTypeStore4Proxy_w_Paint_Proxy {
    using Self = WindowTypeStore4Proxy_w_Paint_Proxy;
    using WindowManager = WindowManagerPainting<WindowManagerProxy<Self>>;
    using WindowEmfContent = WindowEmfContentPainting<WindowEmfContentProxy<Self>>;
    using WindowBmpContent = WindowBmpContentPainting<WindowBmpContentProxy<Self>>;
    using WindowNode = WindowNodePainting<WindowNodeProxy<Self>>;
};

// RMI, Proxy.
struct WindowTypeStore4Proxy {
    using Self = WindowTypeStore4Proxy;
    using WindowManager = WindowManagerProxy<Self>;
    using WindowEmfContent = WindowEmfContentProxy<Self>;
    using WindowBmpContent = WindowBmpContentProxy<Self>;
    using WindowNode = WindowNodeProxy<Self>;
};

template <class t_TypeStore> TypeInfoList const& GetWindowManagerStaticTypeInfo()
{
    static std::atomic<TypeInfoList const*> slot { nullptr };
    return *sl::createTypeRecord(slot, []() -> TypeInfoList const* {
        return new TypeInfoList { t_TypeStore::WindowManager::getStaticTypeInfo(),
            t_TypeStore::WindowEmfContent::getStaticTypeInfo(), t_TypeStore::WindowBmpContent::getStaticTypeInfo(),
            t_TypeStore::WindowNode::getStaticTypeInfo(), WindowProperties::getStaticTypeInfo(),
            applicationsharing::ColorFilterUrpAdapter::getStaticTypeInfo() };
    });
}

} // namespace service
