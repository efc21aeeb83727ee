#include "domainmodel/inquiry/Inquiry.h"

#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include "FullLog.h"
#include "presentation/LogText.h"

namespace application::dm {

namespace {
char const cAssignedTo[] = "cAssignedTo";
}

SmartPtr<OwnerOfInquiryDescription> Inquiry::assignedSupporter() const
{
    std::string const stored = get(cAssignedTo);
    if (stored.empty())
        return nullptr;
    SmartPtr<OwnerOfInquiryDescription> owner = OwnerOfInquiryDescription::fromStoredText(stored);
    if (!owner)
        HX_LOG(LogWarning) << "inquiry " << sl::textForLog(getIdentity()) << ": the assigned supporter does not read"
                           << std::endl;
    return owner;
}

bool Inquiry::isAssigned() const
{
    return bool(assignedSupporter());
}

} // namespace application::dm
