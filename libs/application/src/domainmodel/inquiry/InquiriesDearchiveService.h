// application::dm::InquiriesDearchiveService: brings one archived support request back into its
// company's list. Made named "Dearchiver~for~<the request's identity>" with the list and the
// archive; it holds itself from its creation until the restore has ended, so its maker may drop
// it right after startDearchiving. The archive entry stays; nothing of it is changed.
//
// Started once: the request is re-created from its snapshot (the facade's request factory) and
// handed to `done`, always after startDearchiving has returned. A failure, also a request the
// archive has no readable entry for, hands `done` an empty reference, so a caller waiting for the
// restore is not left waiting; it is not logged here. After onShutdownBegin nothing reaches `done`.
//
// Lives on the domain model's thread; no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"

#include "ErrorID.h"

#include <functional>
#include <string>

namespace application::dm {

class Inquiries;
class InquiriesArchive;
class Inquiry;

class InquiriesDearchiveService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>,
                                  public hx::delegate::CallBack {
public:
    using OnRestored = std::function<void(SmartPtr<DomainObject> const&)>;

    static std::string type() { return "InquiriesDearchiveService"; }
    std::string getType() const override { return type(); }
    // "Dearchiver~for~" and the identity.
    static std::string nameFor(InquiryIdentity const& identity);

    ~InquiriesDearchiveService() override;
    void onCreationDone() override;
    void onShutdownBegin() override;

    void set(SmartPtr<Inquiries> const& list, SmartPtr<InquiriesArchive> const& archive);

    // `done` (may be empty) gets the restored request, or an empty reference.
    void startDearchiving(InquiryIdentity const& identity, OnRestored const& done);

private:
    void postSuccess(SmartPtr<DomainObject> const& inquiry);
    void onFailure(hx::ErrorID error);

    SmartPtr<Inquiries> mInquiries;
    SmartPtr<InquiriesArchive> mInquiriesArchive;
    SmartPtr<InquiriesDearchiveService> mSelfHold;
    OnRestored mDone;
};

} // namespace application::dm
