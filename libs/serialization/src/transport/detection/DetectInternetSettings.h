// sl::DetectInternetSettings: the route detector. Given a requested route (server URL, the modes
// the caller allows, the proxy known so far) it tries, in this order, a direct TCP probe of the
// relay, HTTPS and HTTP probes without a proxy, and the same through a proxy (the configured one,
// else the system's), and returns the first route that works or a route whose last error says what
// is missing. Made per detection job through the creator stack of DetectionInterface; it makes its
// HTTP client, socket interface and system part through theirs.
//
// Threads: detect, checkRoute and every probe run on the calling thread (the connection-settings
// worker); name resolution runs on a pool thread while the caller polls, at most 5 s. cancel may
// come from any thread and takes effect at the next step boundary. Every log line is LogProfile
// and starts with "[DetectionLog]". It never logs a proxy password.
#pragma once

#include "delegate/CallBack.h"
#include "transport/CurlInterface.h"
#include "transport/DetectionInterface.h"
#include "transport/detection/DetectInternetSettingsInterface.h"
#include "transport/detection/ProxyInfo.h"
#include "transport/detection/SocketInterface.h"
#include "transport/detection/StreamTextFinder.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace sl {

// The final mapping of a failed detection: previous when set; else 0, or current for 100203,
// 100210, 100236 and 100540, else 100211.
hx::ErrorID evualateError(hx::ErrorID previous, hx::ErrorID current);

class DetectInternetSettings : public hx::delegate::CallBack, public DetectionInterface {
public:
    // The five digits the relay puts into its answer to "DETECT RELAY".
    static char const* const cRelayAnswerToken;
    // The longest a relay may talk without giving its answer: the HTTP probes' whole time-out.
    static constexpr uint64_t cRelayAnswerLimitMs = 10000;

    // One name resolution, shared by the waiting thread and the resolver task; the fields are
    // under mLock, and mDoneCondition is notified when mDone is set.
    struct myIPstruct : public hx::smart_ptr::Obj {
        std::mutex mLock;
        std::condition_variable mDoneCondition;
        bool mDone = false;
        bool mResolved = false;
        std::string mAddressText;
    };

    DetectInternetSettings();
    ~DetectInternetSettings() override;

    static SmartPtr<DetectionInterface> create();

    Route detect(Route const& requested) override;
    void cancel() override;
    void checkRoute(Route& route) override;

    // The HTTP probes: the allowed ones in the order HTTPS, POST, GET. 0 and the single mode that
    // worked in `modes`, or an error with `modes` unchanged. May change the proxy's authentication
    // type, domain flag, login domain, mInfo and VALIDATES_SSL bit.
    hx::ErrorID checkForHTTPConnection(Url const& url, ProxyProperty& proxy, CONNECTION_MODI& modes);
    // The direct TCP probe of the relay; `address` receives the server's numeric address. The
    // answer counts when "OK" and the token occur anywhere in it; it is searched as it arrives,
    // not kept, and read for at most cRelayAnswerLimitMs.
    bool checkForDirectConnection(Route const& route, std::string& address);
    // A dotted IPv4 host as it is, else a pool-thread look-up waited for at most 5 s.
    bool resolveDNSName(std::string const& host, std::string& address);
    // The system's proxy for a connection to the target; the script is asked for its server.
    bool findProxy(Url const& target, ProxyProperty& proxy);
    // Step 3 without a configured proxy: the tunnel modes through the system's proxy for an https
    // target, then, unless that worked or wants a login, the HTTP modes through the one for an
    // http target. Without a proxy for either: no mode and 100211.
    Route trySystemProxies(Route const& work, ProxyProperty const& start);
    bool checkInternetConnectionState();

    // libcurl callbacks; `detector` is the detector. write_data looks for the expected text in the
    // body as it streams and keeps none of it.
    static size_t write_data(char* data, size_t size, size_t count, void* detector);
    static size_t write_header(char* data, size_t size, size_t count, void* detector);
    // The authentication type and domain flag from libcurl's available proxy-authentication bits.
    static void setProxyAuthType(ProxyProperty& proxy, long bits);
    static bool doesSupportAuthType(AUTH_TYPE type) { return type != AUTH_NOT_SUPPORTED; }
    bool isInvalidProtocol(URL_SCHEME scheme) const;

private:
    Route getCancelledRoute(Route const& requested);
    Route tryDirectDirectionMode(Route& work);
    Route tryAllDirectDirectionModi(Route& work);
    Route tryAllIndirectDirectionModi(Route& work);

    hx::ErrorID checkHTTPConnectionMode(
        std::string const& target, ProxyProperty& proxy, CONNECTION_MODI mode, std::string const& expected);
    hx::ErrorID prepareAndStartCurlRequest(std::string const& target, ProxyProperty& proxy, CONNECTION_MODI mode,
        bool sendLogin, std::string const& user, std::string const& password, std::string const& expected);
    void setSpecialCurlOptions(std::string const& target, ProxyProperty const& proxy, CONNECTION_MODI mode);
    curl_slist* setDefaultCurlOptions(curl_slist* headers, bool ignoreCert);
    hx::ErrorID doCurlRequest(std::string const& expected, ProxyProperty& proxy);

    std::string mProxyInfo;
    std::atomic<bool> mCancelled { false };
    SmartPtr<CurlInterface> mCurl;
    SmartPtr<SocketInterface> mSocket;
    SmartPtr<OsSpecificDetectInternetSettingsInterface> mOsSpecific;
    StreamTextFinder mResponseWatch { std::vector<std::string>() };
    ProxyInfoCollector mInfoCollector;
    static char const* const cPostBody;
};

} // namespace sl
