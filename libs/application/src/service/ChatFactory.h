// application::service::ChatFactory: makes the local chat of one request out of its two server
// objects, the record of postings ("ChatRecordOnServer~<id>") and the current posting
// ("CurrentPosting~<id>"), where the chat is "Chat~<id>". It creates a new chat (a new UUID as id),
// opens an existing one, or removes a chat's server objects.
//
// Counted; one factory serves one create or find: it holds the reference it is handed until both
// server answers are in, reports once and lets go. The facade's end stops it without a report.
// Bound to the facade's thread; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "policies/CallPolicy.h"
#include "service/DO_Repository.h"

#include "ErrorID.h"

#include <cstdint>

namespace application::dm {
class ChatImpl;
class ChatRecordOnServer;
class CurrentPosting;
} // namespace application::dm

namespace application::service {

class ChatFactory : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    static SmartPtr<ChatFactory> create(DO_Repository* facade);
    ~ChatFactory() override;

    void create(DO_Repository::OnFound const& onCreated, OnError const& onError, SmartPtr<ChatFactory> const& self);
    void find(dm::Identity const& chat, DO_Repository::OnFound const& onFound, OnError const& onError,
        SmartPtr<ChatFactory> const& self);
    // Removes the chat's server objects, the facade answering the caller; an empty chat succeeds
    // at once, before the call returns.
    void destroy(SmartPtr<dm::ChatImpl> const& chat, DO_Repository::OnDone const& onDone, OnError const& onError);
    // Ends the request without a report.
    void shutdown();

    dm::Identity const& chatIdentity() const { return mChat; }

private:
    explicit ChatFactory(DO_Repository* facade);

    void start(DO_Repository::OnFound const& onDone, OnError const& onError, SmartPtr<ChatFactory> const& self);
    dm::Identity rowsIdentity() const;
    dm::Identity currentRowIdentity() const;
    void setChatRows(SmartPtr<dm::DomainObject> const& rows);
    void setCurrentRow(SmartPtr<dm::DomainObject> const& posting);
    void onFailure(hx::ErrorID error);
    // One answer more; the report once both are in.
    void onAnotherEvent();

    dm::Identity mChat;
    hx::ErrorID mError = hx::NoError;
    int32_t mOutstanding = 2;
    SmartPtr<dm::ChatRecordOnServer> mRows;
    SmartPtr<dm::CurrentPosting> mCurrentPosting;
    DO_Repository::OnFound mOnDone;
    OnError mOnError;
    DO_Repository* mFacade;
    SmartPtr<ChatFactory> mSelf;
};

} // namespace application::service
