#include "recording/RecorderConnector.h"

#include "presentation/RPC_Server.h"
#include "threading/ThreadCheck.h"

#include <pthread.h>

namespace service::recording {

std::string const RecorderConnector::cChannelName = "Recorder";

RecorderConnector::RecorderConnector(RecorderRMI::StreamType type, sl::RPC_Server& server,
    SmartPtr<hx::threading::ThreadInfo> const& thread, FailureCallback onFailure)
    : sl::SourceSinkConnector({ sl::ConnectorBehaviour(8), cChannelName, thread })
    , mStreamType(type)
    , mOnFailure(std::move(onFailure))
{
    sl::SourceSinkConnector::connect(server, *this);
}

RecorderConnector::~RecorderConnector()
{
    shutDownConnector();
}

void RecorderConnector::checkOnWorkThread([[maybe_unused]] char const* entry) const
{
    HX_CHECK_THREAD(!mWorkThread || pthread_equal(mWorkThread->getSystemId(), pthread_self()),
        mWorkThread ? mWorkThread->getSystemId() : pthread_self(), entry);
}

void RecorderConnector::setGateOpen(bool open)
{
    checkOnWorkThread("RecorderConnector::setGateOpen");
    mGateOpen = open;
}

void RecorderConnector::link(SmartPtr<SWF_Movie> const& movie)
{
    checkOnWorkThread("RecorderConnector::link");
    mMovie = movie;
    mFailureReported = false;
}

void RecorderConnector::unlink()
{
    checkOnWorkThread("RecorderConnector::unlink");
    mMovie = SmartPtr<SWF_Movie>();
}

void RecorderConnector::onWriteEvent(Message& message)
{
    checkOnWorkThread("RecorderConnector::onWriteEvent");
    bool const isMeta = mStreamType == RecorderRMI::META_DATA;
    if (!mMovie || !mMovie->isRunning() || (!isMeta && !mGateOpen)) {
        ++mDroppedCount;
        return;
    }
    hx::ErrorID error = hx::NoError;
    if (isMeta)
        error = mMovie->addMetaContent(*message, -1);
    else
        mMovie->addStreamContent(*message, -1);
    ++mWrittenCount;
    if (error == hx::NoError)
        error = mMovie->diskStatus();
    if (error == hx::NoError || mFailureReported)
        return;
    mFailureReported = true;
    mOnFailure(mMovie, error);
}

} // namespace service::recording
