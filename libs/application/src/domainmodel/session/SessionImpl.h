// application::dm::SessionImpl: the class made for the type name "Session". Its copies carry the
// session-name identity its owner gave it; the creation time is when this object was made.
//
// The owner's session also keeps what its factory hands it: the supporter, the start
// configuration, the support request with its history and notes chats, its own chat, its time
// meter, its log service and the page shown at its end. These stay in this process; the stored
// form carries the session-name identity only, as peers and the session documentation read it.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/Identity.h"
#include "domainmodel/UrlValues.h"
#include "domainmodel/session/LogEvent.h"
#include "domainmodel/session/Session.h"

#include <string>
#include <utility>

namespace application::dm {

class Chat;
class Inquiry;
class LogEventToChatService;
class RemoteAccessConfigurationValue;
class Supporter;
class Taxameter;

class SessionImpl : public Session {
public:
    using Chats = std::pair<SmartPtr<Chat>, SmartPtr<Chat>>;

    SessionImpl();
    ~SessionImpl() override;

    using Session::getVersion;
    std::string getVersion() const override { return "1.1"; }

    DateTime creationTime() const override { return mCreationTime; }
    std::string sessionNameIdentity() const override { return mSessionNameIdentity; }
    int64_t durationSec() const override;

    // The nine values a new session is made with, each through its own set below, in this order.
    void set(SmartPtr<Supporter> const& supporter, SmartPtr<RemoteAccessConfigurationValue> const& configuration,
        Chats const& chats, SmartPtr<Taxameter> const& taxameter, Identity const& sessionName,
        SmartPtr<LogEventToChatService> const& logService, SmartPtr<Inquiry> const& inquiry,
        SmartPtr<Chat> const& notes, SplashScreenUrlValue const& endPage);
    void set(SmartPtr<Supporter> const& supporter);
    void set(SmartPtr<RemoteAccessConfigurationValue> const& configuration);
    // The request's history chat, then the session's own chat.
    void set(Chats const& chats);
    void set(SmartPtr<Taxameter> const& taxameter);
    void set(Identity const& sessionName);
    void set(SmartPtr<LogEventToChatService> const& logService);
    void set(SmartPtr<Inquiry> const& inquiry);
    // The request's support notes.
    void set(SmartPtr<Chat> const& notes);
    void set(SplashScreenUrlValue const& endPage);

    SmartPtr<Supporter> const& supporter() const { return mSupporter; }
    SmartPtr<RemoteAccessConfigurationValue> const& configuration() const { return mConfiguration; }
    SmartPtr<Chat> const& historyChat() const { return mHistoryChat; }
    SmartPtr<Chat> const& sessionChat() const { return mSessionChat; }
    SmartPtr<Taxameter> const& taxameter() const { return mTaxameter; }
    SmartPtr<LogEventToChatService> const& logService() const { return mLogService; }
    SmartPtr<Inquiry> const& inquiry() const { return mInquiry; }
    SmartPtr<Chat> const& notesChat() const { return mNotesChat; }
    SplashScreenUrlValue const& endPage() const { return mEndPage; }

    // The owner's copy offers "logToSession" to the session's replicas.
    void onCreationDone() override;
    // A replica's log event: written into the chats through the log service, answered "[]".
    void logToSession(
        std::string const& caller, LogEvent const& event, OnResult const& onResult, OnFailure const& onFailure);

    void serialize(sl::Message& message) const override;
    DistributedDO_Base* deserialize(sl::Message& message) override;

private:
    DateTime mCreationTime;
    std::string mSessionNameIdentity;
    SmartPtr<Supporter> mSupporter;
    SmartPtr<RemoteAccessConfigurationValue> mConfiguration;
    SmartPtr<Chat> mHistoryChat;
    SmartPtr<Chat> mSessionChat;
    SmartPtr<Taxameter> mTaxameter;
    SmartPtr<LogEventToChatService> mLogService;
    SmartPtr<Inquiry> mInquiry;
    SmartPtr<Chat> mNotesChat;
    SplashScreenUrlValue mEndPage;
};

} // namespace application::dm
