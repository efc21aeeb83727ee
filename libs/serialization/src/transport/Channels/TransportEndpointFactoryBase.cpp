#include "transport/Channels/TransportEndpointFactoryBase.h"

#include "FullLog.h"

#include <boost/asio/post.hpp>
#include <boost/exception/exception.hpp>

#include <functional>

namespace sl {

TransportEndpointFactoryBase::TransportEndpointFactoryBase()
    : mThread(new hx::threading::ThreadObj("TransportEndpointFactoryBase", false, true))
    , mWork(std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
          mIoService.get_executor()))
{
    // The thread lives inside the I/O loop, so its task queue is drained by one I/O handler per post.
    hx::threading::ThreadObj* thread = mThread.get();
    boost::asio::io_context* service = &mIoService;
    thread->installPostEvent([service, thread] { boost::asio::post(*service, [thread] { thread->WaitEx(0); }); });
    thread->Start();
    thread->post(new hx::delegate::FunctorBox<std::function<void()>>([this] { runAsio(this); }));
}

TransportEndpointFactoryBase::~TransportEndpointFactoryBase()
{
    disconnect_all();
    if (mListener) {
        mListener->close();
    }
    if (!mCloses->waitForNone(cCloseWait)) {
        HX_LOG(LogError) << "transport thread ends with " << mCloses->count() << " closes still under way after "
                         << cCloseWait.count() << " ms" << std::endl;
    }
    // Stopped before the listener goes, so no aborted accept can reach it on the transport thread.
    mIoService.stop();
    mThread->FinishThread();
    mListener.reset();
    mThread = nullptr;
    mWork.reset();
    mConnector.reset();
}

void TransportEndpointFactoryBase::runAsio(TransportEndpointFactoryBase* factory)
{
    // The stacks made on this thread mark their closes there.
    ClosesUnderWay::makeCurrent(factory->mCloses);
    for (;;) {
        try {
            factory->mIoService.run();
            return;
        } catch (boost::exception const&) {
            HX_LOG(LogError) << "transport thread: a completion handler failed" << std::endl;
        } catch (std::bad_function_call const&) {
            HX_LOG(LogError) << "transport thread: an empty callback was called" << std::endl;
        }
    }
}

void TransportEndpointFactoryBase::createTcpIpListener()
{
    mListener = std::make_unique<TcpIpListener>(mIoService);
}

void TransportEndpointFactoryBase::listen(Url const& local, SocketCallback const& onAccepted,
    TcpIpListener::ListeningCallback const& onListening, TcpIpListener::ErrorCallback const& onError)
{
    checkThread("TransportEndpointFactoryBase::listen");
    mListener->listen(local, onAccepted, onListening, onError);
}

void TransportEndpointFactoryBase::onStopTcpIpListener(hx::ErrorID error, TcpIpListener::ErrorCallback const& onError)
{
    checkThread("TransportEndpointFactoryBase::onStopTcpIpListener");
    mListener.reset();
    onError(error);
}

void TransportEndpointFactoryBase::stopListen()
{
    checkThread("TransportEndpointFactoryBase::stopListen");
    if (mListener) {
        mListener->close();
    }
}

void TransportEndpointFactoryBase::deleteTcpIpListener()
{
    mListener.reset();
}

void TransportEndpointFactoryBase::tryCreateTcpIpConnector()
{
    if (!mConnector) {
        mConnector = std::make_unique<TcpIpConnector>(mIoService);
    }
}

void TransportEndpointFactoryBase::deleteTcpIpConnector()
{
    mConnector.reset();
}

bool TransportEndpointFactoryBase::withinAsioThread() const
{
    return pthread_equal(mThread->getSystemId(), pthread_self()) != 0;
}

bool TransportEndpointFactoryBase::post2AsioContext(SmartPtr<hx::delegate::Foo_w_ArgsBase> const& task)
{
    return mThread->post(task).second;
}

SmartPtr<hx::threading::ThreadInfo> TransportEndpointFactoryBase::ownerThreadInfo() const
{
    return getThreadObj() ? getThreadObj()->getInfo() : SmartPtr<hx::threading::ThreadInfo>();
}

} // namespace sl
