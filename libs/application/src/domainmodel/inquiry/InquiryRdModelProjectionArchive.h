// application::dm::InquiryRdModelProjectionArchive: the read model of one archived support
// request, answered from its archived record alone: no live request, session or chat behind it.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjectionArchive : public InquiryRdModelProjection {
public:
    static std::string type() { return "InquiryRdModelProjectionArchive"; }
    std::string getType() const override { return type(); }

    // Binds the record, replacing an earlier one.
    void set(SmartPtr<InquiryArchived> const& archived) { mArchived = archived; }
    SmartPtr<InquiryArchived> const& archived() const { return mArchived; }

    // Empty before a record is bound.
    InquiryIdentity identity() const override { return mArchived ? mArchived->identity() : InquiryIdentity(); }
    SmartPtr<Inquiry> inquiry() const override;
    SmartPtr<Session> assignedSession() const override;
    bool isValid() const override { return bool(mArchived); }
    bool isActiveInquiry() const override { return false; }
    // The record keeps no state word yet: none of the states is known.
    bool isNew() const override { return false; }
    bool isAssigned() const override { return false; }
    bool isFinished() const override { return false; }
    bool isErased() const override { return false; }

private:
    SmartPtr<InquiryArchived> mArchived;
};

} // namespace application::dm
