#include "applicationsharing/WindowManagerTypeLists.h"

#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentProxy.h"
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

namespace service::WindowManager {

TypeInfoList const& GetProxy_w_Painting_Recording_StaticTypeInfo()
{
    return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>();
}

TypeInfoList const& GetProxy_w_Recording_StaticTypeInfo()
{
    return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy_w_Recording_Proxy>();
}

TypeInfoList const& GetProxy_w_Painting_StaticTypeInfo()
{
    return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy_w_Paint_Proxy>();
}

TypeInfoList const& GetProxy_StaticTypeInfo()
{
    return GetWindowManagerStaticTypeInfo<WindowTypeStore4Proxy>();
}

} // namespace service::WindowManager
