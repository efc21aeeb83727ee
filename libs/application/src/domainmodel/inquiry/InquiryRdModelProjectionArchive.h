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

private:
    SmartPtr<InquiryArchived> mArchived;
};

} // namespace application::dm
