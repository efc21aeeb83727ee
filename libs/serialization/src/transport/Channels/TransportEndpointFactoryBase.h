// sl::TransportEndpointFactoryBase: the common base of the endpoint factories. Each factory owns a
// private I/O service and one transport thread ("TransportEndpointFactoryBase") that runs its loop;
// every socket of its connector and listener belongs to that service, so all socket completions of
// every channel the factory builds run on that one thread. Tasks posted to the transport thread's
// queue are run from the I/O loop, between socket completions, in posting order.
//
// Thread rule: construction, listen, connect and the listener's end notice run on the owner thread
// (the constructing thread, a thread object; checked in debug builds). The destructor runs on any
// thread but the transport thread: the RPC endpoints' retirement releases a factory whose owner
// thread has ended on a thread of its own. Every socket and every stack built on one must be closed
// and released before the factory is destroyed. The destructor first waits, at most
// cCloseWait, until every close asked of a stack built here has reached the stack's top (closes
// under way, see ClosesUnderWay), then stops the loop and joins the transport thread; other
// pending socket operations are then abandoned without callbacks.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "delegate/Task.h"
#include "policies/CallPolicy.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/TcpIpConnector.h"
#include "transport/Channels/TcpIpListener.h"
#include "transport/Channels/TransportLayer.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <memory>

namespace sl {

class TransportEndpointFactoryBase : public hx::smart_ptr::Obj,
                                     public hx::SingleThreadPolicy,
                                     public hx::delegate::CallBack {
public:
    // Longer than a close waits for its output (TcpIpLayer, UnixSocketLayer).
    static constexpr std::chrono::milliseconds cCloseWait { 5000 };

    TransportEndpointFactoryBase();
    ~TransportEndpointFactoryBase() override;

    void createTcpIpListener();
    // Forwards to the listener made by createTcpIpListener.
    void listen(Url const& local, SocketCallback const& onAccepted, TcpIpListener::ListeningCallback const& onListening,
        TcpIpListener::ErrorCallback const& onError);
    // Releases the listener, then reports the error that stopped it.
    void onStopTcpIpListener(hx::ErrorID error, TcpIpListener::ErrorCallback const& onError);
    void stopListen();
    void deleteTcpIpListener();
    void tryCreateTcpIpConnector();
    void deleteTcpIpConnector();

    bool withinAsioThread() const;
    bool post2AsioContext(SmartPtr<hx::delegate::Foo_w_ArgsBase> const& task);

    boost::asio::io_context& ioService() { return mIoService; }
    TcpIpConnector* connector() const { return mConnector.get(); }
    TcpIpListener* listener() const { return mListener.get(); }
    SmartPtr<hx::threading::ThreadInfo> ownerThreadInfo() const;

private:
    static void runAsio(TransportEndpointFactoryBase* factory);

    std::shared_ptr<ClosesUnderWay> const mCloses = std::make_shared<ClosesUnderWay>();
    boost::asio::io_context mIoService;
    SmartPtr<hx::threading::ThreadObj> mThread;
    std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> mWork;
    std::unique_ptr<TcpIpListener> mListener;
    std::unique_ptr<TcpIpConnector> mConnector;
};

} // namespace sl
