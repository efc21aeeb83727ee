// The recorder commands, played against the program's recorder and its control object, which run
// their requests and changes only for calls made in their own process:
//   recorder-start <replica> <movie path> <player path>  -> ok <error> of the state event with which
//       the recorder answered our startRecordingRequest
//   recorder-state-event <replica> <state>  -> ok once our onStateEvent (an empty path, no error)
//       went to the recorder; nothing answers it
//   recorder-state <replica>              -> ok <state> of our replica
//   control-set <replica> <slot> <text>   -> ok once our SetSlotsRequest of a text slot went to the
//       control object's home
// <replica> is the local name of a "subscribe Recorder ..." or "subscribe SharedProperty ..." made
// before. Words are percent-encoded.
#include "Commands.h"
#include "PeerLink.h"

#include "depreciated/messaging/SharedPropertyClientProxy.h"
#include "presentation/AddressLabel.h"
#include "recording/RecorderRMI.h"

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace testpeer {

namespace {

using service::messaging::DataFormat;
using service::messaging::SharedPropertyClientProxy;
using service::messaging::SlotMap;
using service::recording::RecorderRMI;

// Our replica of the recorder; it keeps the errors of the state events it receives for the handler
// that waits on them, whichever thread delivers. Its state changes by those events after the
// subscription, under the lock.
class PeerRecorder : public RecorderRMI {
    SL_REMOTE_REFLECTION(PeerRecorder, RecorderRMI)

public:
    void onStateEvent(RecState state, std::string const& moviePath, unsigned long duration, hx::ErrorID error) override
    {
        // Under the lock: the handlers read the state on the main thread.
        std::lock_guard lock(mMutex);
        RecorderRMI::onStateEvent(state, moviePath, duration, error);
        mErrors.push_back(error);
        mChanged.notify_all();
    }
    RecState state()
    {
        std::lock_guard lock(mMutex);
        return mRecState;
    }
    size_t heard()
    {
        std::lock_guard lock(mMutex);
        return mErrors.size();
    }
    // The error of the event after the first `before`; nothing after the bound.
    std::optional<hx::ErrorID> errorAfter(size_t before)
    {
        std::unique_lock lock(mMutex);
        if (!mChanged.wait_for(lock, cHandlerBound, [&] { return mErrors.size() > before; }))
            return std::nullopt;
        return mErrors[before];
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<hx::ErrorID> mErrors;
};

void PeerRecorder::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, RecorderRMI::getStaticTypeInfo()->mXmlName);
}

template <class T> T* replicaOf(PeerLink& peer, std::optional<std::string> const& name)
{
    if (!name)
        return nullptr;
    auto const found = peer.replicas().find(*name);
    return found == peer.replicas().end() ? nullptr : dynamic_cast<T*>(found->second.get());
}

sl::AddressLabel homeOf(sl::IExternizable const& replica)
{
    return sl::AddressLabel(replica.mHomeChannel.load());
}

std::string start(PeerLink& peer, Words const& arguments)
{
    bool const counted = arguments.size() == 3;
    PeerRecorder* recorder = replicaOf<PeerRecorder>(peer, counted ? percentDecode(arguments[0]) : std::nullopt);
    std::optional<std::string> const movie = counted ? percentDecode(arguments[1]) : std::nullopt;
    std::optional<std::string> const player = counted ? percentDecode(arguments[2]) : std::nullopt;
    if (!recorder || !movie || !player)
        return errorReply(hx::hx_WrongParameter, "usage: recorder-start <recorder replica> <movie> <player>");
    size_t const before = recorder->heard();
    recorder->remoteInvoke(homeOf(*recorder), &RecorderRMI::startRecordingRequest, *movie, *player, 0u, false);
    std::optional<hx::ErrorID> const answer = recorder->errorAfter(before);
    if (!answer)
        return errorReply(hx::sl_TimeOut, "the recorder did not answer");
    return okReply(std::to_string(*answer));
}

std::string stateEvent(PeerLink& peer, Words const& arguments)
{
    bool const counted = arguments.size() == 2;
    PeerRecorder* recorder = replicaOf<PeerRecorder>(peer, counted ? percentDecode(arguments[0]) : std::nullopt);
    int state = -1;
    if (counted)
        std::from_chars(arguments[1].data(), arguments[1].data() + arguments[1].size(), state);
    if (!recorder || state < RecorderRMI::STOPPED || state > RecorderRMI::PAUSING)
        return errorReply(hx::hx_WrongParameter, "usage: recorder-state-event <recorder replica> <state 0-3>");
    recorder->remoteInvoke(
        homeOf(*recorder), &RecorderRMI::onStateEvent, RecorderRMI::RecState(state), std::string(), 0ul, hx::NoError);
    return okReply();
}

std::string state(PeerLink& peer, Words const& arguments)
{
    PeerRecorder* recorder
        = replicaOf<PeerRecorder>(peer, arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt);
    if (!recorder)
        return errorReply(hx::hx_WrongParameter, "usage: recorder-state <recorder replica>");
    return okReply(std::to_string(recorder->state()));
}

std::string controlSet(PeerLink& peer, Words const& arguments)
{
    bool const counted = arguments.size() == 3;
    SharedPropertyClientProxy* control
        = replicaOf<SharedPropertyClientProxy>(peer, counted ? percentDecode(arguments[0]) : std::nullopt);
    std::optional<std::string> const slot = counted ? percentDecode(arguments[1]) : std::nullopt;
    std::optional<std::string> const text = counted ? percentDecode(arguments[2]) : std::nullopt;
    if (!control || !slot || !text)
        return errorReply(hx::hx_WrongParameter, "usage: control-set <shared-property replica> <slot> <text>");
    SlotMap changes;
    changes[*slot].first = DataFormat::STRING;
    changes[*slot].second.first.write(*text);
    control->remoteInvoke(homeOf(*control), &service::messaging::SharedPropertyRMI::SetSlotsRequest, 1u, changes);
    return okReply();
}

CommandRegistration const cRecorderCommands({ { "recorder-start", start }, { "recorder-state-event", stateEvent },
                                                { "recorder-state", state }, { "control-set", controlSet } },
    { &PeerRecorder::getStaticTypeInfo, &SharedPropertyClientProxy::getStaticTypeInfo });

} // namespace

} // namespace testpeer
