// The HTTP tunnel client as one object: reads its options, listens on a local TCP port and hands
// every accepted connection to the forwarder, which carries it to the fixed destination directly
// (TcpBackend) or through the HTTP POST tunnel (TvxTunnelPostBackend). run() blocks the calling
// thread until stop(); everything of the run happens on that thread. The only entry from another
// thread during a run is a stop posted into context() (or Context::stop, which any thread may call).
// Use: construct, one initConfiguration, one run, destroy.
#pragma once

#include "tunnel/Configuration.h"
#include "tunnel/ConnectionForwarder.h"
#include "tunnel/Context.h"
#include "tunnel/ErrorMessage.h"
#include "tunnel/HttpContext.h"
#include "tunnel/ReturnValues.h"
#include "tunnel/TcpServer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tx {

class TunnelClientApp : public TunnelClientResults {
public:
    // After an accept error the listener is re-armed after this pause.
    static constexpr int cAcceptRetryMs = 100;

    TunnelClientApp();
    ~TunnelClientApp();

    ErrorMessage initConfiguration(int argc, char** argv);
    ErrorMessage initConfiguration(std::vector<std::string> const& words);
    // Blocks until stop; started (may be empty) is called on this thread once the listener is open.
    int run(std::function<void()> const& started);
    // Ends the run; the first recorded value wins. Loop thread only (post it from elsewhere).
    void stop(ReturnValues value);

    Context& context() { return mContext; }
    Configuration const& configuration() const { return mConfiguration; }
    // The listener's port while running.
    int listenPort() const { return mServer.port(); }

private:
    int initBackend();
    void initForwarder();
    int initAndStartTcpServer();
    void onDumpConnectionTimeout();
    void onTunnelConnectError(ErrorMessage const& error);
    void addNewConnectionToTunnelForwarder(ErrorMessage const& error);

    bool mConfigurationInvalid = false;
    Configuration mConfiguration;
    Context mContext;
    HttpContext mHttpContext;
    ConnectionForwarder mForwarder;
    TcpServer mServer;
    ReturnValues mReturnValue = ExitSuccess;
    std::shared_ptr<ConnectionBackend> mBackend;
};

} // namespace tx
