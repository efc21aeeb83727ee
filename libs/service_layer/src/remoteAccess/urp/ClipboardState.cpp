#include "remoteAccess/urp/UrpRemoteAccessEndpoint.h"

namespace service {

using State = UrpRemoteAccessEndpoint::ClipboardState;

State::ClipboardState(SmartPtr<ClipboardRMI> const& clipboard)
    : mClipboard(clipboard)
{
    if (mClipboard)
        mClipboard->subscribeClipboardEvents(this);
}

State::~ClipboardState()
{
    clear();
}

// Content offered by the other side arrives with that side's object as source and is not taken,
// so an offer never comes back as a change.
void State::onChangedContentEvent(
    ClipboardFormatList const& formats, unsigned int number, ClipboardRMI::Reference const& source)
{
    if (!mClipboard)
        return;
    auto const behaviour = mClipboard->getWorkBehaviour();
    bool accept = false;
    if ((behaviour & sl::IS_SERVER) && mClipboard->isMyself(source))
        accept = true;
    else if (behaviour & sl::IS_CLIENT)
        accept = source && source->mResourcePath == mClipboard->getUrpPath();
    if (accept)
        set(formats, number, source);
}

void State::setClipboardRef(ClipboardState const& other)
{
    if (mClipboard)
        mClipboard->setClipboardRef(other.mFormats, other.mContentNumber, other.mSource);
}

void State::set(ClipboardFormatList const& formats, unsigned int number, ClipboardRMI::Reference const& source)
{
    mFormats = formats;
    mContentNumber = number;
    mSource = source;
}

void State::reset()
{
    mContentNumber = cNone;
    mSnapshotNumber = cNone;
    mFormats.clear();
    mSource = nullptr;
}

void State::disconnect()
{
    if (mClipboard)
        mClipboard->unsubscribe(hx::sl_DisconnectByUser);
}

void State::disconnectAndReset()
{
    disconnect();
    reset();
}

bool State::isConnected() const
{
    return mClipboard && (mClipboard->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED);
}

void State::clear()
{
    if (!mClipboard)
        return;
    mClipboard->unsubscribeClipboardEvents(this);
    mClipboard = nullptr;
}

} // namespace service
