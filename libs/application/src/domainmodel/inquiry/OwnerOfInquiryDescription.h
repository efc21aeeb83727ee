// application::dm::OwnerOfInquiryDescription: the description of the owner of a support request,
// as its lasting user description gives it: the name shown for the owner and whether the owner is
// a supporter. A plain shared value, not changed once made.
#pragma once

#include "delegate/SmartPtr.h"

#include <string>

namespace application::dm {

class OwnerOfInquiryDescription : public hx::smart_ptr::Obj {
public:
    OwnerOfInquiryDescription(std::string displayName, bool isSupporter)
        : mDisplayName(std::move(displayName))
        , mIsSupporter(isSupporter)
    {
    }

    std::string const& displayName() const { return mDisplayName; }
    bool isSupporter() const { return mIsSupporter; }

private:
    std::string mDisplayName;
    bool mIsSupporter;
};

} // namespace application::dm
