// application::dm::Inquiries: a list of support requests kept as a server object of type
// "Inquiries": a company account's under "Inquiries~<account name>", a computer's under
// "Inquiries~<computer name>". application::dm::InquiriesArchive keeps a company account's finished
// ones under "InquiriesArchive~<account name>". All live on the domain model's thread.
//
// application::dm::ComputerInquiries is the class a computer's list is handed out as. Both lists
// carry the type name "Inquiries", and InquiriesImpl, the class made for that name, is a
// ComputerInquiries: every list read from the store is one, and a request for either class takes
// it.
#pragma once

#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/Inquiry.h"

#include <deque>
#include <string>

namespace application::dm {

class Inquiries : public ServerDO {
public:
    static std::string type() { return "Inquiries"; }
    std::string getType() const override { return type(); }

    // The number the next request of the list takes, 1 for a list without a counter; the counter
    // moves on by one.
    virtual unsigned int getInquiryID_AndRaiseIt();
    // Enters the request: a persistent key of its identity's parts with the identity as value.
    virtual void addInquiryPersistant(SmartPtr<Inquiry> const& inquiry);
};

class ComputerInquiries : public Inquiries {
public:
    static std::string type() { return "ComputerInquiries"; }
    std::string getType() const override { return type(); }

    // The values that name an inquiry, in key order; any holder writes them, so others are skipped.
    std::deque<Identity> inquiryTreatments() const
    {
        std::deque<Identity> inquiries;
        for (std::string const& key : get()) {
            Identity const value(get(key));
            if (value.type() == Inquiry::type())
                inquiries.push_back(value);
        }
        return inquiries;
    }
};

class InquiriesImpl : public ComputerInquiries {
public:
    static std::string type() { return Inquiries::type(); }
    std::string getType() const override { return type(); }
};

class InquiriesArchive : public ServerDO {
public:
    static std::string type() { return "InquiriesArchive"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
