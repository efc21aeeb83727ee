// application::dm::InquiryArchived: the archived copy of one support request, as far as its read
// model needs it: the identity the request had when it was archived and its request number. A
// value object held through SmartPtr, never kept in a repository; its own domain-object identity
// stays empty.
//
// Not changed once made; read on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"

#include <cstdint>
#include <string>
#include <utility>

namespace application::dm {

class InquiryArchived : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    InquiryArchived() = default;
    InquiryArchived(InquiryIdentity identity, uint32_t inquiryId)
        : mIdentity(std::move(identity))
        , mInquiryId(inquiryId)
    {
    }

    static std::string type() { return "InquiryArchived"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.1"; }

    InquiryIdentity const& identity() const { return mIdentity; }
    uint32_t inquiryId() const { return mInquiryId; }

private:
    InquiryIdentity mIdentity;
    uint32_t mInquiryId = 0;
};

} // namespace application::dm
