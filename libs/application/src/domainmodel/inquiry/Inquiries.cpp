#include "domainmodel/inquiry/Inquiries.h"

#include "domainmodel/StoredForm.h"

namespace application::dm {

unsigned int Inquiries::getInquiryID_AndRaiseIt()
{
    std::string const counter = createKey("InquiryIDCounter", "Option");
    unsigned int next = 1;
    getAsValue(next, counter);
    setPersistantKey(counter, asJsonString(next + 1u));
    return next;
}

Inquiries::~Inquiries()
{
    disconnect_all();
}

void Inquiries::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

void Inquiries::addInquiryPersistant(SmartPtr<Inquiry> const& inquiry)
{
    Identity const identity(inquiry->getIdentity());
    setPersistantKey(createKey(identity.type(), identity.name()), identity);
}

void Inquiries::eraseFromList(InquiryIdentity const& identity)
{
    eraseKey(createKey(identity.type(), identity.name()));
}

std::deque<Identity> Inquiries::inquiryTreatments() const
{
    std::deque<Identity> inquiries;
    for (auto const& [key, value] : mValues)
        if (isOfType(key, Inquiry::type()))
            inquiries.push_back(Identity(value));
    return inquiries;
}

bool Inquiries::isOfType(std::string const& key, std::string const& type)
{
    Keys const parts = splitKey(key);
    return !parts.empty() && parts.front() == type;
}

} // namespace application::dm
