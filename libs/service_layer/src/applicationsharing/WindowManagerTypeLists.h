// The type lists of the stores that no endpoint registers: the recording-only, the painting-only and
// the plain relaying stack. Each is GetWindowManagerStaticTypeInfo of its store: built once on first
// use under the type lock, from any thread, and never freed.
#pragma once

#include "applicationsharing/WindowTypeStore.h"

namespace service::WindowManager {

// WindowTypeStore4Proxy_w_Recording_Proxy.
TypeInfoList const& GetProxy_w_Recording_StaticTypeInfo();
// WindowTypeStore4Proxy_w_Paint_Proxy.
TypeInfoList const& GetProxy_w_Painting_StaticTypeInfo();
// WindowTypeStore4Proxy.
TypeInfoList const& GetProxy_StaticTypeInfo();

} // namespace service::WindowManager
