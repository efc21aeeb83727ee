#include "domainmodel/inquiry/Inquiries.h"

#include "domainmodel/StoredForm.h"

namespace application::dm {

unsigned int Inquiries::getInquiryID_AndRaiseIt()
{
    std::string const counter = createKey("InquiryIDCounter", "Option");
    unsigned int next = 1;
    std::string const stored = get(counter);
    if (!stored.empty())
        fromJsonString(stored, next);
    setPersistantKey(counter, asJsonString(next + 1u));
    return next;
}

void Inquiries::addInquiryPersistant(SmartPtr<Inquiry> const& inquiry)
{
    Identity const identity(inquiry->getIdentity());
    setPersistantKey(createKey(identity.type(), identity.name()), identity);
}

} // namespace application::dm
