// application::dm::LogEventToChatService: turns each log event of a session into a LOG posting by
// "System" in two chats, the support request's (the inquiry chat) first, then the session's. Both
// chats keep every event; nothing is filtered. Events that arrive while either chat is not set are
// dropped whole and logged, so the two chats never disagree. Lives on the domain model's thread.
#pragma once

#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/session/LogEvent.h"

#include <string>
#include <utility>

namespace application::dm {

class Chat;

class LogEventToChatService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                              public hx::delegate::CallBack {
public:
    ~LogEventToChatService() override;

    static std::string type() { return "LogEventToChatService"; }
    std::string getType() const override { return type(); }
    void onShutdownBegin() override;

    // The inquiry chat, then the session chat; replaces the pair held before.
    void set(std::pair<SmartPtr<Chat>, SmartPtr<Chat>> const& chats);
    void log(LogEvent const& event);

private:
    SmartPtr<Chat> mInquiryChat;
    SmartPtr<Chat> mSessionChat;
};

} // namespace application::dm
