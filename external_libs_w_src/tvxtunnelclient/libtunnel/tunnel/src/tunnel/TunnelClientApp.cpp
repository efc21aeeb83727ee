#include "tunnel/TunnelClientApp.h"

#include "tunnel/AsioTcpSocketWrapper.h"
#include "tunnel/Log.h"
#include "tunnel/Split.h"
#include "tunnel/TcpBackend.h"
#include "tunnel/ThreadCheck.h"
#include "tunnel/TvxTunnelPostBackend.h"

#include <iostream>

namespace tx {

namespace {
constexpr int cDumpIntervalMs = 10000;
}

TunnelClientApp::TunnelClientApp()
    : mHttpContext(mContext)
    , mForwarder(mContext)
    , mServer(mContext)
{
}

TunnelClientApp::~TunnelClientApp() = default;

ErrorMessage TunnelClientApp::initConfiguration(int argc, char** argv)
{
    ConfigurationParser parser(&mConfiguration);
    mConfigurationInvalid = false;
    if (parser.parse(argc, argv) != 0) {
        mConfigurationInvalid = true;
        return ErrorMessage(error::InvalidConfiguration, "Invalid configuration");
    }
    if (mConfiguration.configFromStdin) {
        std::string line;
        std::getline(std::cin, line);
        std::vector<std::string> words;
        try {
            words = splitUnix(line);
        } catch (std::exception const& e) {
            TX_LOG(Error, e.what());
            mConfigurationInvalid = true;
            return ErrorMessage(error::InvalidConfiguration, "Invalid configuration");
        }
        return initConfiguration(words);
    }
    if (mConfiguration.showHelp)
        parser.printHelp();
    return {};
}

ErrorMessage TunnelClientApp::initConfiguration(std::vector<std::string> const& words)
{
    ConfigurationParser parser(&mConfiguration);
    mConfigurationInvalid = false;
    if (parser.parse(words) != 0) {
        mConfigurationInvalid = true;
        return ErrorMessage(error::InvalidConfiguration, "Invalid configuration");
    }
    if (mConfiguration.showHelp)
        parser.printHelp();
    return {};
}

int TunnelClientApp::run(std::function<void()> const& started)
{
    if (mConfigurationInvalid)
        return ExitConfigurationError;
    if (mConfiguration.showHelp)
        return ExitSuccess;
    setMinLogLevel(mConfiguration.logLevel);
    if (!mConfiguration.logFile.empty() && !setLogfile(mConfiguration.logFile)) {
        TX_LOG(Error, "Could not set log file", mConfiguration.logFile);
        return ExitConfigurationError;
    }
    if (mConfiguration.curlDebug)
        mHttpContext.setCurlDebug(true);
    mHttpContext.setSettings(mConfiguration.httpSettings);
    if (!mConfiguration.httpSettings.verifyPeer)
        TX_LOG(Warn, "Certificate checks of the https gateway are switched off");
    TX_LOG(Debug, "Proxy settings: " + mConfiguration.httpSettings.proxy.toLogString());

    if (int result = initBackend(); result != 0)
        return result;
    initForwarder();
    if (int result = initAndStartTcpServer(); result != 0)
        return result;
    onDumpConnectionTimeout();
    if (started)
        started();
    mContext.run();
    return mReturnValue;
}

void TunnelClientApp::stop(ReturnValues value)
{
    TX_CHECK_THREAD(mContext, "TunnelClientApp::stop");
    if (mReturnValue == ExitSuccess)
        mReturnValue = value;
    mContext.stop();
}

int TunnelClientApp::initBackend()
{
    Configuration const& c = mConfiguration;
    switch (c.backendType) {
    case Configuration::BackendTvxPost: {
        auto backend = std::make_shared<TvxTunnelPostBackend>(mContext, mHttpContext);
        backend->setDestination(c.destAddress, c.destPort);
        backend->setTunnelServer(c.gatewayUrl);
        backend->setMinimalPollInterval(c.minPollInterval);
        backend->setMaximalPollInterval(c.maxPollInterval);
        backend->setFastSendInterval(c.fastSendInterval);
        mBackend = backend;
        return 0;
    }
    case Configuration::BackendTcp:
        mBackend = std::make_shared<TcpBackend>(mContext, c.destAddress, c.destPort);
        return 0;
    }
    TX_LOG(Error, "Invalid backend");
    return ExitConfigurationError;
}

void TunnelClientApp::initForwarder()
{
    mForwarder.setBackend(mBackend.get());
    mForwarder.connectErrorCallback = [this](ErrorMessage const& error) { onTunnelConnectError(error); };
}

int TunnelClientApp::initAndStartTcpServer()
{
    mServer.setEnableReuse(mConfiguration.portReuse);
    ErrorMessage error = mServer.listen(mConfiguration.listenAddress, mConfiguration.listenPort,
        [this](ErrorMessage const& e) { addNewConnectionToTunnelForwarder(e); });
    if (error.isError()) {
        TX_LOG(Error, "Could not listen on address/port ", error);
        return ExitListenError;
    }
    TX_LOG(Notice, "Listening on", mServer.address(), mServer.port());
    return 0;
}

void TunnelClientApp::addNewConnectionToTunnelForwarder(ErrorMessage const& error)
{
    if (error.isError()) {
        // A passing condition (out of descriptors, a connection reset before it was taken) must
        // not end the service for good: try again shortly.
        TX_LOG(Error, "Error on new connection", error);
        mContext.postTimed([this] { mServer.acceptNext(); }, cAcceptRetryMs);
        return;
    }
    mForwarder.add(std::make_shared<AsioTcpSocketWrapper>(mServer.nextPendingConnection()));
}

void TunnelClientApp::onDumpConnectionTimeout()
{
    mForwarder.dump(Info);
    mContext.postTimed([this] { onDumpConnectionTimeout(); }, cDumpIntervalMs);
}

void TunnelClientApp::onTunnelConnectError(ErrorMessage const& error)
{
    ReturnValues value = ExitSuccess;
    if (mConfiguration.exitOnTunnelConnectError) {
        if (error.code == error::TunnelHttpError)
            value = ExitTunnelConnectError;
        else if (error.code == error::ProxyAuthenticationRequired)
            value = ExitProxyAuthError;
    }
    if (mConfiguration.exitOnDestinationConnectError && error.code == error::TunnelConnectFailed)
        value = ExitDestinationError;
    if (value != ExitSuccess) {
        TX_LOG(Error, "Could not connect, will exit now");
        stop(value);
    }
}

} // namespace tx
