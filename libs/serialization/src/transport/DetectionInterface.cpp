/*
 * Connects the production implementations of transfers, sockets, system settings and route
 * detection to their creator stacks, and makes detectors from the newest creator. Until curlInit
 * or another caller has pushed one, createDetection returns an empty pointer.
 */
#include "transport/DetectionInterface.h"

#include "transport/CreatorStacks.h"
#include "transport/CurlInterface.h"
#include "transport/detection/DetectInternetSettings.h"
#include "transport/detection/SocketInterface.h"
#include "transport/detection/unix/DetectInternetSettings.h"

#include <curl/curl.h>
#include <mutex>

namespace sl {

namespace {

SmartPtr<CurlInterface> createCurlWrapper()
{
    return CurlWrapper::create();
}

// The stacks hold plain function pointers, so the constructor call is wrapped in a function that
// returns the interface's pointer.
SmartPtr<SocketInterface> createSocketWrapper()
{
    return new SocketWrapper();
}

SmartPtr<OsSpecificDetectInternetSettingsInterface> createOsSpecificDetectionWrapper()
{
    return OsSpecificDetectInternetSettings::create();
}

} // namespace

std::string const DetectionInterface::cDETECT_WEB_CONNECTION_VERIFICATION_PAGE = "function/download.php?detect=1";
std::string const DetectionInterface::cDETECT_WEB_CONNECTION_VERIFICATION_HOST = "127.0.0.1";

DetectionInterface::~DetectionInterface() = default;

SmartPtr<DetectionInterface> DetectionInterface::createDetection()
{
    // Detectors have a single kind; create, push and pop must agree on key 0.
    return CreatorStacks<DetectionInterface>::instance().create(0);
}

void DetectionInterface::pushCreateDetectionMethod(CreateMethod creator)
{
    CreatorStacks<DetectionInterface>::instance().push(0, creator);
}

void DetectionInterface::popCreateDetectionMethod()
{
    CreatorStacks<DetectionInterface>::instance().pop(0);
}

int curlInit()
{
    CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES, &createCurlWrapper);
    // The line above already gave each of the four kinds a creator, so after a first call the
    // generic stack is two deep and still makes real objects after one pop.
    CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::CURL_TYPE_GENERIC, &createCurlWrapper);
    SocketInterface::pushCreateSocketWrapperMethod(&createSocketWrapper);
    OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(&createOsSpecificDetectionWrapper);
    DetectionInterface::pushCreateDetectionMethod(&DetectInternetSettings::create);
    // libcurl's process state is set up once, here on the initialising thread, before any
    // transfer on another thread could race for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return 0;
}

} // namespace sl
