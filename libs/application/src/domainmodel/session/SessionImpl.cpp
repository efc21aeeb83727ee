#include "domainmodel/session/SessionImpl.h"

#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/Message.h"

namespace application::dm {

SessionImpl::SessionImpl()
    : mCreationTime(DateTime::Current())
{
}

SessionImpl::~SessionImpl() = default;

int64_t SessionImpl::durationSec() const
{
    return DateTime::Current().differenceInSeconds(mCreationTime);
}

void SessionImpl::onCreationDone()
{
    Session::onCreationDone();
    registerFunction("logToSession", &SessionImpl::logToSession);
}

void SessionImpl::logToSession(std::string const&, LogEvent const& event, OnResult const& onResult, OnFailure const&)
{
    checkThread("SessionImpl::logToSession");
    if (mLogService)
        mLogService->log(event);
    if (onResult)
        onResult(::service::middleware::encodeArgs());
}

void SessionImpl::set(SmartPtr<Supporter> const& supporter,
    SmartPtr<RemoteAccessConfigurationValue> const& configuration, Chats const& chats,
    SmartPtr<Taxameter> const& taxameter, Identity const& sessionName,
    SmartPtr<LogEventToChatService> const& logService, SmartPtr<Inquiry> const& inquiry, SmartPtr<Chat> const& notes,
    SplashScreenUrlValue const& endPage)
{
    set(supporter);
    set(configuration);
    set(chats);
    set(taxameter);
    set(sessionName);
    set(logService);
    set(inquiry);
    set(notes);
    set(endPage);
}

void SessionImpl::set(SmartPtr<Supporter> const& supporter)
{
    mSupporter = supporter;
}

void SessionImpl::set(SmartPtr<RemoteAccessConfigurationValue> const& configuration)
{
    mConfiguration = configuration;
}

void SessionImpl::set(Chats const& chats)
{
    mHistoryChat = chats.first;
    mSessionChat = chats.second;
}

void SessionImpl::set(SmartPtr<Taxameter> const& taxameter)
{
    mTaxameter = taxameter;
}

void SessionImpl::set(Identity const& sessionName)
{
    mSessionNameIdentity = sessionName;
}

void SessionImpl::set(SmartPtr<LogEventToChatService> const& logService)
{
    mLogService = logService;
}

void SessionImpl::set(SmartPtr<Inquiry> const& inquiry)
{
    mInquiry = inquiry;
}

void SessionImpl::set(SmartPtr<Chat> const& notes)
{
    mNotesChat = notes;
}

void SessionImpl::set(SplashScreenUrlValue const& endPage)
{
    mEndPage = endPage;
}

void SessionImpl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "Session");
    message.WriteString(mSessionNameIdentity);
}

DistributedDO_Base* SessionImpl::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    message.ReadString(mSessionNameIdentity);
    return this;
}

} // namespace application::dm
