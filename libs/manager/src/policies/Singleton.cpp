#include "policies/Singleton.h"

namespace hx {

std::atomic<int32_t> gCountManagerInitializations { 0 };

} // namespace hx
