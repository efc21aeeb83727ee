// sl::RPC_Server: the server that holds remote objects by path. The serialization layer only keeps
// counted references to it (the serialization context's server stack).
#pragma once

#include "delegate/SmartPtr.h"

namespace sl {

class RPC_Server : public hx::smart_ptr::Obj { };

} // namespace sl
