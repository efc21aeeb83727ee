#include "transport/DetectionInterface.h"

#include <curl/curl.h>
#include <mutex>

namespace sl {

int curlInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return 0;
}

} // namespace sl
