// application::dm::CreateAndAddInquiryBySupporterService: creates a support request for a
// supporter, or starts a session for one, and reports it only once the read models show it.
//
// Made by type name; the company's read model, the supporter and, for a session start, the
// request's read model are set before use. One call at a time: each operation first takes its
// callbacks (and configuration), replacing an earlier call's. A creation calls the facade's
// request factory; a failure of the factory reaches `onFailure` unchanged. Once it has reported,
// the service follows the company's read model until it holds the new request, then hands its
// read model to `onSuccess`. A session start follows the request's read model until it has a
// session; a failed start is logged. A missing supporter or read model fails with
// vorna_InvalidParameter at once; a read model that does not show the request (or its session)
// within the wait bound fails with sl_TimeOut. Every outcome ends the call's connections.
//
// Lives on the domain model's thread; no lock. After onShutdownBegin nothing reaches the callbacks.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "time/OneShotTimer.h"

#include "ErrorID.h"

#include <cstdint>
#include <functional>
#include <string>

namespace hx::threading {
class ThreadInfo;
}

namespace application::dm {

class InquiriesRdModelProjection;
class InquiryRdModelProjection;
class RemoteAccessConfigurationValue;
class Supporter;

class CreateAndAddInquiryBySupporterService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                              public hx::delegate::CallBack {
public:
    using OnSuccess = std::function<void(SmartPtr<DomainObject> const&)>;
    using OnFailure = std::function<void(hx::ErrorID)>;
    using Configuration = SmartPtr<RemoteAccessConfigurationValue>;

    // How long a read model may take to show the new request or its session.
    static constexpr uint32_t cReadModelBoundMs = 60000;

    static std::string type() { return "CreateAndAddInquiryBySupporterService"; }
    std::string getType() const override { return type(); }

    ~CreateAndAddInquiryBySupporterService() override;
    void onShutdownBegin() override;

    void set(SmartPtr<InquiriesRdModelProjection> const& inquiries);
    void set(SmartPtr<InquiryRdModelProjection> const& inquiry);
    void set(SmartPtr<Supporter> const& supporter);
    // The wait bound; tests shorten it.
    void boundReadModelWait(uint32_t ms) { mBoundMs = ms; }

    void createAndAddInquiry(OnSuccess const& onSuccess, OnFailure const& onFailure);
    void createAndAddInquiryWithRemoteAccess(
        Configuration const& configuration, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void createAndAddInquiryForRH_Access(
        Configuration const& configuration, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void createSessionForInquiry(
        Configuration const& configuration, OnSuccess const& onSuccess, OnFailure const& onFailure);

    // The request waited for; empty while nothing is waited for.
    InquiryIdentity const& awaited() const { return mAwaited; }

private:
    enum class Kind { Plain, RemoteAccess, RH_Access };
    void create(Kind kind, Configuration const& configuration, OnSuccess const& onSuccess, OnFailure const& onFailure);
    void onInquiryCreated(SmartPtr<DomainObject> const& inquiry);
    void onInquiriesChange();
    void onSessionCreated();
    void onInquiryChanged();
    void onFailure(hx::ErrorID error);
    SmartPtr<hx::threading::ThreadInfo> ownerThread() const;
    void waitForReadModel();
    void onReadModelTimedOut();
    // Clears the awaited request and ends the call's connections and its bound.
    void end();

    SmartPtr<InquiriesRdModelProjection> mInquiriesModel;
    SmartPtr<InquiryRdModelProjection> mInquiryModel;
    SmartPtr<Supporter> mSupporter;
    Configuration mConfiguration;
    InquiryIdentity mAwaited;
    OnSuccess mOnSuccess;
    OnFailure mOnFailure;
    hx::time::OneShotTimer mBound;
    uint32_t mBoundMs = cReadModelBoundMs;
};

} // namespace application::dm
