#include "domainmodel/inquiry/InquiryRdModelProjection.h"

namespace application::dm {

InquiryRdModelProjection::~InquiryRdModelProjection()
{
    disconnect_all();
}

void InquiryRdModelProjection::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

} // namespace application::dm
