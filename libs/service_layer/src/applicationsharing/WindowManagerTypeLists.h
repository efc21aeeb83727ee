// The type lists of the four stores: the live one, which the object-protocol endpoint registers, and
// the recording-only, the painting-only and the plain relaying stack, which nothing registers. Each
// is GetWindowManagerStaticTypeInfo of its store: built once on first use under the type lock, from
// any thread, and never freed.
#pragma once

#include "applicationsharing/WindowTypeStore.h"

namespace service::WindowManager {

// WindowTypeStore4Proxy_w_Paint_Recording_Proxy.
TypeInfoList const& GetProxy_w_Painting_Recording_StaticTypeInfo();
// WindowTypeStore4Proxy_w_Recording_Proxy.
TypeInfoList const& GetProxy_w_Recording_StaticTypeInfo();
// WindowTypeStore4Proxy_w_Paint_Proxy.
TypeInfoList const& GetProxy_w_Painting_StaticTypeInfo();
// WindowTypeStore4Proxy.
TypeInfoList const& GetProxy_StaticTypeInfo();

} // namespace service::WindowManager
