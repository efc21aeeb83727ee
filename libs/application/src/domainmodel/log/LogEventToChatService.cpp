#include "domainmodel/log/LogEventToChatService.h"

#include "FullLog.h"
#include "domainmodel/session/Chat.h"

namespace application::dm {

LogEventToChatService::~LogEventToChatService()
{
    disconnect_all();
    if (!isShutdownBegun())
        DomainObjectTraits::onShutdownBegin();
}

void LogEventToChatService::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

void LogEventToChatService::set(std::pair<SmartPtr<Chat>, SmartPtr<Chat>> const& chats)
{
    mInquiryChat = chats.first;
    mSessionChat = chats.second;
}

void LogEventToChatService::log(LogEvent const& event)
{
    checkThread("LogEventToChatService::log");
    if (!mInquiryChat || !mSessionChat) {
        HX_LOG(LogError) << "log event " << event.id << " dropped: the chats are not set" << std::endl;
        return;
    }
    mInquiryChat->postLog("System", event);
    mSessionChat->postLog("System", event);
}

} // namespace application::dm
