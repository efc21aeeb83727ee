#include "Serialization.h"

#include "manager.h"

#include "WorkerThread.h"
#include "presentation/Serial.h"
#include "presentation/SerializationContext.h"
#include "threading/CountableEvent.h"
#include "transport/DetectionInterface.h"
#include "transport/DownloadManager.h"
#include "transport/HTTPRequest.h"
#include "transport/detection/ConnectionSettingsManager.h"
#include "transport/detection/ConnectionSettingsWorker.h"

#include <atomic>
#include <openssl/ssl.h>

namespace sl {

namespace {

constexpr int cWaitForRequestsMs = 5000;
constexpr uint64_t cWaitForListenersMs = 5000;

} // namespace

SmartPtr<hx::threading::CountableEvent> g_serialization_wait_event(
    new hx::threading::CountableEvent(static_cast<hx::threading::EVENT>(1)));

hx::ErrorID InitializeSerialization()
{
    // OpenSSL 3 initialises itself thread-safely and needs no locking callbacks; this is the
    // library, error strings and algorithms step, on every call.
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS
            | OPENSSL_INIT_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_LOAD_CONFIG,
        nullptr);
    if (gSerializationInitialized.fetch_add(1) != 0)
        return hx::NoError;
    Serial::InitPriorityMatrix();
    SerializationContext::Init();
    // A cancel-all of an earlier release must not stop the requests of this run.
    HTTPRequest::cancelAllRequestsIsRequested = false;
    ConnectionSettingsWorker::getSingleton();
    ConnectionSettingsManager::setGlobal(new ConnectionSettingsManager());
    curlInit();
    return hx::NoError;
}

hx::ErrorID ReleaseSerialization()
{
    int32_t count = gSerializationInitialized.load();
    if (count == 0)
        return hx::hx_LibIsNotInitialized;
    if (count == 1) {
        HTTPRequest::cancelAllRequests();
        HTTPRequest::waitForPendingRequests(cWaitForRequestsMs);
    }
    if (gSerializationInitialized.fetch_sub(1) != 1)
        return hx::hx_LibIsNotInitialized;
    if (ConnectionSettingsManager* manager = ConnectionSettingsManager::global())
        manager->shutdown();
    (*getSerializationLifetimeEvent())(LAYER_RELEASE_BEGINS, g_serialization_wait_event);
    transport::DownloadManager::releaseDownloadCacheTable(LAYER_RELEASE_BEGINS);
    // The workers run what is still queued (the settings manager drops its jobs) and end.
    finishRetiredWorkerThreads();
    ConnectionSettingsManager::setGlobal(nullptr);
    SerializationContext::Exit();
    (*getSerializationLifetimeEvent())(LAYER_RELEASE_FINISHED, g_serialization_wait_event);
    hx::waitForListeners(*g_serialization_wait_event, cWaitForListenersMs);
    return hx::NoError;
}

ConnectionSettingsManager* globalConnectionSettingsManager()
{
    return ConnectionSettingsManager::global();
}

} // namespace sl
