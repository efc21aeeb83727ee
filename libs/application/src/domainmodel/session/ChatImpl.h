// application::dm::ChatImpl: the class made for the type name "Chat"; every chat object is one.
// Each process keeps its own chat over two server objects that all participants share, set once
// by its configuration step: the record of postings and the current posting, through which the
// participants learn of each new posting.
//
// A posting is stamped with the server's time (this computer's clock while no RPC service
// exists), strictly later than every posting this chat made or received as current posting, so
// that the keys (time, author) of one chat never collide. It goes into the local cache, the record
// and the current posting; comments and local-only events stay in the cache. The cache only grows;
// each growth notifies the chat's observers, a burst of them once.
//
// Lives on the domain model's thread; not locked.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"

#include <string>
#include <vector>

namespace service {
class RpcService;
}

namespace application::dm {

class ChatImpl : public Chat, public hx::delegate::CallBack {
public:
    ~ChatImpl() override;

    void postLog(std::string const& author, LogEvent const& event) override;
    void postChat(std::string const& author, std::string const& authorIdentity, std::string const& text) override;
    void postComment(std::string const& author, std::string const& key, int index, std::string const& caption,
        std::string const& enteredText) override;
    void postToLocalOnly(std::string const& author, LogEvent const& event) override;
    void setChatRecord(ChatRecord const& record) override;
    // The record's postings, and those of the cache whose key the record lacks.
    ChatRecord getChatRecord() const override;
    // The postings as the cache took them.
    std::vector<SmartPtr<Posting>> postingsSince(std::size_t& known) const override;

    // Each follows its object's changes from now on.
    void set(SmartPtr<CurrentPosting> const& currentPosting);
    void set(SmartPtr<ChatRecordOnServer> const& rows);

    SmartPtr<CurrentPosting> const& currentPosting() const { return mCurrentPosting; }
    SmartPtr<ChatRecordOnServer> const& rows() const { return mChatRecordOnServer; }
    // The identities of the server objects it was joined to: its rows, then its current posting.
    IdentitiesBase<Identity> usedServerObjects() const;

    void onCreationDone() override;
    void onShutdownBegin() override;

private:
    SmartPtr<Posting> createPosting(PostType type, std::string const& author, std::string const& text,
        std::vector<std::string> tokens, int id, std::string const& authorIdentity);
    void post(PostType type, std::string const& author, std::string const& text, std::string const& authorIdentity,
        std::vector<std::string> const& tokens, int id);
    void post(SmartPtr<Posting> const& posting);
    void addToLocalChache(SmartPtr<Posting> const& posting);
    void onWholeChatChanged();
    void onCurrentRowChanged();
    DateTime currentServerTime() const;
    void ensureMinimumDistanceToFormerEntry(DateTime& time);
    void syncTimeOfLastRecord(DateTime const& time);
    void postToChatParticipants(SmartPtr<Posting> const& posting);
    void addToChatRecordOnServer(SmartPtr<Posting> const& posting);

    SmartPtr<ChatRecordOnServer> mChatRecordOnServer;
    SmartPtr<CurrentPosting> mCurrentPosting;
    ChatRecord mLocalCache;
    // The cache's postings in the order it took them.
    std::vector<SmartPtr<Posting>> mArrivals;
    SmartPtr<::service::RpcService> mRpcService;
    DateTime mTimeOfLastRecord;
};

} // namespace application::dm
