// sl::HTTPRequest: the process-wide view of HTTP requests that the library's release needs: a flag
// that asks every running request to stop, and the count of request objects alive.
#pragma once

#include <atomic>
#include <cstdint>

namespace sl {

class HTTPRequest {
public:
    // Asks every running request to stop; returns at once.
    static void cancelAllRequests();
    // Polls every 10 ms until no request is alive (true) or `ms` have passed (logged, false).
    static bool waitForPendingRequests(int ms);

    static std::atomic<bool> cancelAllRequestsIsRequested;
    static std::atomic<int32_t> gLivingHttpRequests;
};

} // namespace sl
