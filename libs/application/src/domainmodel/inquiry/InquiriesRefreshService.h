// application::dm::InquiriesRefreshService: keeps the owner records of the support requests a
// supporter has reserved in step with his display name. Made by type name with the company's
// read model and the supporter set before its creation completes (the completion callback may
// stay empty). From then on every change of the supporter whose display name differs from the one
// seen last rewrites the reservation, assignment and last assignment of each active request he
// reserves, in identity order; archived ones are passed over. The completion callback runs once,
// with 0, after the first such refresh. It holds itself from its creation until onShutdownBegin,
// after which no change reaches it.
//
// Lives on the domain model's thread; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include "ErrorID.h"

#include <functional>
#include <string>

namespace application::dm {

class InquiriesRdModelProjection;
class Supporter;

class InquiriesRefreshService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                public hx::delegate::CallBack {
public:
    using OnSuccess = std::function<void(hx::ErrorID)>;

    static std::string type() { return "InquiriesRefreshService"; }
    std::string getType() const override { return type(); }

    ~InquiriesRefreshService() override;
    void onCreationDone() override;
    void onShutdownBegin() override;

    void set(SmartPtr<InquiriesRdModelProjection> const& inquiries);
    void set(SmartPtr<Supporter> const& supporter);
    void set(OnSuccess const& onSuccess);

private:
    void onSupporterChanged();
    void notifySuccessOnlyOnce();

    SmartPtr<InquiriesRdModelProjection> mInquiriesModel;
    SmartPtr<Supporter> mSupporter;
    SmartPtr<InquiriesRefreshService> mSelf;
    OnSuccess mOnSuccess;
    std::string mLastDisplayName;
};

} // namespace application::dm
