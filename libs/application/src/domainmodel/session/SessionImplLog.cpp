// The owner's session documents itself: log events into its chats and its session log file, and
// the comments it asks for at its start, at its first customer and at its end.
#include "domainmodel/session/SessionImpl.h"

#include "FullLog.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/LogEventService.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/ChatToFileService.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include "delegate/Signal.h"
#include "threading/Post.h"

#include <QObject>

namespace application::dm {

namespace {

char const* const cLogAuthor = "System";

std::string commentTitle()
{
    return QObject::tr("Fernwartungskommentar").toUtf8().toStdString();
}

} // namespace

void SessionImpl::setupSessionLogging()
{
    configureSessionCommentsBase();
    moveCommentsToActive(SessionStartComment);
    onChangesNotify(this, &SessionImpl::onSessionChanged);
    if (mLogPaths && mLogPaths->isValid()) {
        hx::ErrorID const error = mLogPaths->createLogDirectory();
        if (error != hx::NoError)
            HX_LOG(LogError) << "session " << sl::textForLog(getIdentity()) << ": no session folder, due to: " << error
                             << std::endl;
        mChatToFileService = new ChatToFileService();
        mChatToFileService->setIdentity(ChatToFileService::type());
        mChatToFileService->setServices(services());
        mChatToFileService->setRepository(repository());
        mChatToFileService->set(mLogPaths);
        mChatToFileService->set(Chats(mHistoryChat, mSessionChat));
        mChatToFileService->set(SmartPtr<Session>(this));
        mChatToFileService->set(mOwner);
        mChatToFileService->onCreationDone();
    }
    logUserEvent(mOwner, LOG_SESSION_START);
    if (hasActiveInvisible(SessionStartComment))
        handleInvisibleCommentsByTiming(SessionStartComment);
}

void SessionImpl::logUserEvent(Description const& user, LogID id)
{
    if (!user)
        return;
    onLogEvent(LogEvent(id, { user->displayName(), user->isSupporter() ? "ROLE_SUPPORTER" : "ROLE_CLIENT" }));
}

void SessionImpl::logUserEvent(SmartPtr<OwnerOfInquiryDescription> const& owner, LogID id)
{
    logUserEvent(owner ? owner->lastingUserDescription() : nullptr, id);
}

void SessionImpl::logUserEvent(SmartPtr<ClientInInquiryDescription> const& client, LogID id)
{
    logUserEvent(client ? client->lastingUserDescription() : nullptr, id);
}

void SessionImpl::onLogEvent(LogEvent const& event)
{
    if (!isForeignCopy()) {
        logToSession(ownHome(), event, {}, {});
        return;
    }
    invoke("logToSession", &SessionImpl::logToSession, event, hx::delegate::signal<void()>(),
        bindLogWarning(Identity(getIdentity()), "Session::logToSession", OnFailure()));
}

void SessionImpl::connectLogEventService()
{
    mLogEventService = repository() ? repository()->instance<LogEventService>() : nullptr;
    if (mLogEventService)
        mLogEventService->mLogEvent.connect(this, &SessionImpl::onLogEvent, hx::threading::currentThreadInfo());
}

void SessionImpl::writeDirectToFileLog(LogEvent const& event)
{
    if (mHistoryChat)
        mHistoryChat->postToLocalOnly(cLogAuthor, event);
    if (mSessionChat)
        mSessionChat->postToLocalOnly(cLogAuthor, event);
}

void SessionImpl::writeToChatOrDirectToFile(LogEvent const& event)
{
    if (isRecordingHidden())
        writeDirectToFileLog(event);
    else
        onLogEvent(event);
}

void SessionImpl::configureSessionCommentsBase()
{
    mPendingComments = mConfiguration->mSessionComments;
    if (!mConfiguration->mSessionStartCommentsRequested)
        removeCommentsOfTiming(mPendingComments, SessionStartComment);
    if (!mConfiguration->mFirstGuestEnterCommentsRequested)
        removeCommentsOfTiming(mPendingComments, FirstGuestComment);
    if (!mConfiguration->mSessionEndCommentsRequested)
        removeCommentsOfTiming(mPendingComments, SessionEndComment);
}

void SessionImpl::moveCommentsToActive(SessionCommentTiming timing)
{
    // An id already due keeps its comment.
    for (auto const& [id, comment] : commentsByTiming(mPendingComments, timing))
        mActiveComments.emplace(id, comment);
    removeCommentsOfTiming(mPendingComments, timing);
}

bool SessionImpl::hasActiveInvisible(SessionCommentTiming timing) const
{
    for (auto const& [id, comment] : mActiveComments)
        if (comment.timing == timing && comment.isAutomatic())
            return true;
    return false;
}

void SessionImpl::handleInvisibleCommentsByTiming(SessionCommentTiming timing)
{
    Comment comment(0, {});
    while (popInvisibleByTiming(mActiveComments, timing, comment)) {
        comment.answer = comment.presetValue;
        postComment(comment);
    }
    notifyChange();
}

void SessionImpl::postComment(Comment const& comment)
{
    std::string const title = commentTitle();
    if (!comment.staysOutOfRequestChat() && mHistoryChat)
        mHistoryChat->postComment(title, comment.key, comment.id, comment.text, comment.answer);
    if (mSessionChat)
        mSessionChat->postComment(title, comment.key, comment.id, comment.text, comment.answer);
}

void SessionImpl::checkIfFirstGuestTriggersComments()
{
    if (participants().size() == 1 && !commentsByTiming(mPendingComments, FirstGuestComment).empty())
        moveCommentsToActive(FirstGuestComment);
    if (hasActiveInvisible(FirstGuestComment))
        handleInvisibleCommentsByTiming(FirstGuestComment);
    else
        notifyChange();
}

void SessionImpl::addSessionCommentValue(int32_t id, std::string const& value)
{
    checkThread("SessionImpl::addSessionCommentValue");
    auto const due = mActiveComments.find(id);
    if (due == mActiveComments.end())
        return;
    due->second.answer = value;
    postComment(due->second);
    mActiveComments.erase(due);
    notifyChange();
}

void SessionImpl::ignoreRemainingComments()
{
    checkThread("SessionImpl::ignoreRemainingComments");
    mPendingComments.clear();
    mActiveComments.clear();
    notifyChange();
}

bool SessionImpl::hasOutStandingSessionComments() const
{
    return !mActiveComments.empty() || !commentsByTiming(mPendingComments, SessionEndComment).empty();
}

bool SessionImpl::hasSessionComments() const
{
    return !mActiveComments.empty() || !mPendingComments.empty();
}

} // namespace application::dm
