// The shared-desktop classes the object-protocol endpoint replicates and paints: the painting
// layers over the relaying ones for the manager and its windows. Window contents are not decoded
// here yet, so a window shows its fill; the contents stay plain replicated objects. The top classes
// take the replica roles, client and proxy: the relaying layer serves the desktop again.
#pragma once

#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowTypeStore.h"

namespace service {

class UrpDesktopManager;
class UrpDesktopNode;

struct UrpDesktopStore {
    using WindowManager = UrpDesktopManager;
    using WindowEmfContent = WindowContentRMI;
    using WindowBmpContent = WindowContentRMI;
    using WindowNode = UrpDesktopNode;
};

class UrpDesktopNode : public WindowNodePainting<WindowNodeProxy<UrpDesktopStore>> {
    SL_REMOTE_REFLECTION(UrpDesktopNode, WindowNodePainting<WindowNodeProxy<UrpDesktopStore>>)
};

class UrpDesktopManager : public WindowManagerPainting<WindowManagerProxy<UrpDesktopStore>> {
    SL_REMOTE_REFLECTION(UrpDesktopManager, WindowManagerPainting<WindowManagerProxy<UrpDesktopStore>>)
};

// The list a replica's type repository registers, with "WindowManager" for the replica roles.
TypeInfoList const& urpDesktopTypes();

} // namespace service
