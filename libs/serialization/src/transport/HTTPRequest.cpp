#include "transport/HTTPRequest.h"

#include "FullLog.h"
#include "threading/ThreadObj.h"
#include "time/Time.h"

namespace sl {

std::atomic<bool> HTTPRequest::cancelAllRequestsIsRequested { false };
std::atomic<int32_t> HTTPRequest::gLivingHttpRequests { 0 };

void HTTPRequest::cancelAllRequests()
{
    cancelAllRequestsIsRequested = true;
}

bool HTTPRequest::waitForPendingRequests(int ms)
{
    uint64_t start = hx::time::time_ms();
    for (;;) {
        if (gLivingHttpRequests.load() == 0)
            return true;
        hx::threading::Sleep(10);
        if (hx::time::time_ms() - start > static_cast<uint64_t>(ms))
            break;
    }
    HX_LOG(LogProfile) << "Waited more than " << ms << " for " << gLivingHttpRequests.load()
                       << " pending http requests, giving up!" << std::endl;
    return false;
}

} // namespace sl
