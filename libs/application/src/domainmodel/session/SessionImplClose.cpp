// The close chain of the owner's session: 7, 1, 2, 3, 4, 5, (6,) 0, and the answer to "close" once
// the session has left its request.
#include "domainmodel/session/SessionImpl.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/DO_Observer.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/TaskList.h"
#include "domainmodel/session/Taxameter.h"

#include "delegate/Signal.h"
#include "rpc/ArgCoding.h"

#include <QObject>

namespace application::dm {

namespace {

Comment caseComment(int32_t id, char const* key, char const* label, std::string const& preset)
{
    Comment comment(id, QObject::tr(label).toUtf8().toStdString());
    comment.key = key;
    comment.timing = SessionEndComment;
    comment.displayMode = 4;
    comment.presetValue = preset;
    return comment;
}

} // namespace

void SessionImpl::close(std::string const& caller, OnResult const& onResult, OnFailure const& onFailure)
{
    checkThread("SessionImpl::close");
    if (refused(caller, callerIsOwner(caller) || callerIsParticipant(caller), "close", onFailure))
        return;
    if (!isOpen()) {
        if (onFailure)
            onFailure(hx::sl_WrongState);
        notifyChange();
        return;
    }
    logUserEvent(mOwner, LOG_SESSION_CLOSE);
    kickClientsJoinedDuringSession();
    if (mTaxameter)
        mTaxameter->stop();
    if (mRecorder)
        stopRecording();
    state(Closing);
    // Keeps itself until the session is closed and erased; the caller hears of it then.
    SmartPtr<SessionImpl> const self(this);
    new DO_Observer(
        this, [self, onResult, onFailure] { return self->awaitAndSignalizeClosedSession(onResult, onFailure); });
}

void SessionImpl::kickClientsJoinedDuringSession()
{
    if (!mInquiry)
        return;
    for (Description const& participant : participants()) {
        SmartPtr<ClientInInquiryDescription> const client = mInquiry->findDescription(participant->userIdentity());
        if (client && mCreationTime <= client->initialJoinDateTime())
            mInquiry->kickedBySupporter(client, {}, {});
    }
}

bool SessionImpl::awaitAndSignalizeClosedSession(OnResult const& onResult, OnFailure const& onFailure)
{
    // Taken down while the chain waited: the caller hears of it, and the waiter lets go.
    if (isShutdownBegun()) {
        if (onFailure)
            onFailure(hx::sl_ObjectWasRemoved);
        return true;
    }
    if (!isClosed())
        return false;
    if (!mInquiry) {
        if (onFailure)
            onFailure(hx::sl_WrongState);
        return true;
    }
    mInquiry->eraseSession(
        hx::NoError, SessionIdentity(getAddr()),
        [onResult] {
            if (onResult)
                onResult(::service::middleware::encodeArgs());
        },
        onFailure);
    return true;
}

void SessionImpl::onSessionChanged()
{
    if (!isLocalCreatedSession() || !isActive())
        return;
    if (is(Closing) && !isRecording() && !isPauseRecording())
        state(RecordingStopped);
    if (is(RecordingStopped)) {
        state(CollectingCaseComments);
        completeComments();
    }
    checkForSessionEndComments();
    checkForGenerateReport();
}

void SessionImpl::completeComments()
{
    if (!mInquiry || !mInquiry->reasonOfCreationIsAnSupportCase() || !repository()) {
        if (is(CollectingCaseComments))
            state(WaitingForEndComments);
        return;
    }
    repository()->findOnServer(Identity(mInquiry->descriptionIdentity()),
        hx::delegate::bind(this, &SessionImpl::onInquiryDescriptionForLogFound),
        bindLogWarning(Identity(getIdentity()), "findOnServer->onInquiryDescriptionForLogFound",
            hx::delegate::bind(this, &SessionImpl::finishCollectingComments)));
}

void SessionImpl::onInquiryDescriptionForLogFound(SmartPtr<DomainObject> const& found)
{
    SmartPtr<InquiryDescription> const description = hx::smart_ptr::dynamic_pointer_cast<InquiryDescription>(found);
    if (!description || !mInquiry) {
        finishCollectingComments(hx::sl_WrongType);
        return;
    }
    SmartPtr<Inquiry::InquiryClientInformation> const client = mInquiry->clientInformation();
    Comment const comments[] = {
        caseComment(10, "InquiryID", "Supportfall-ID", std::to_string(mInquiry->id())),
        caseComment(11, "ClientID", "Riduvenummer", client ? client->clientId() : std::string()),
        caseComment(12, "CompanyName", "Firma", client ? client->companyName() : std::string()),
        caseComment(13, "ClientName", "Riduvename", client ? client->name() : std::string()),
        caseComment(14, "InquiryDescriptionTitle", "Supportfall-Titel", mInquiry->descriptionTitle()),
        caseComment(15, "InquiryDescriptionContent", "Supportfall-Beschreibung", description->description()),
    };
    for (Comment const& comment : comments)
        mActiveComments.insert_or_assign(comment.id, comment);
    handleInvisibleCommentsByTiming(SessionEndComment);
    if (is(CollectingCaseComments))
        state(WaitingForEndComments);
}

void SessionImpl::finishCollectingComments(hx::ErrorID)
{
    if (is(CollectingCaseComments))
        state(WaitingForEndComments);
}

void SessionImpl::checkForSessionEndComments()
{
    if (!is(WaitingForEndComments))
        return;
    // Notified only when something moved: a notification re-runs this check.
    if (!commentsByTiming(mPendingComments, SessionEndComment).empty()) {
        moveCommentsToActive(SessionEndComment);
        notifyChange();
    }
    if (hasActiveInvisible(SessionEndComment))
        handleInvisibleCommentsByTiming(SessionEndComment);
    if (mActiveComments.empty())
        state(EndCommentsDone);
}

void SessionImpl::checkForGenerateReport()
{
    if (!is(EndCommentsDone))
        return;
    if (!mConfiguration->mGenerateReport) {
        state(Closed);
        return;
    }
    state(GeneratingReport);
    startGenerateReport();
}

void SessionImpl::startGenerateReport()
{
    SmartPtr<TaskList> const list = tasks();
    if (!list) {
        onReportCreationDone();
        return;
    }
    SmartPtr<SessionImpl> const self(this);
    list->createAndStartCreateReportTask(
        mLogPaths ? mLogPaths->logFile() : hx::io::Path(), [self] { self->onReportCreationDone(); });
}

void SessionImpl::onReportCreationDone()
{
    if (is(GeneratingReport))
        state(Closed);
}

} // namespace application::dm
