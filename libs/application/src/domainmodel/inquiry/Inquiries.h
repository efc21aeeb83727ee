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
#include "domainmodel/inquiry/InquiryArchived.h"

#include <deque>
#include <string>
#include <vector>

namespace application::dm {

class Inquiries : public ServerDO {
public:
    static std::string type() { return "Inquiries"; }
    std::string getType() const override { return type(); }

    ~Inquiries() override;
    // Cuts the list's connections first, so steps still under way no longer reach it.
    void onShutdownBegin() override;

    // The number the next request of the list takes, 1 for a list without a counter; the counter
    // moves on by one (after 4294967295 to 0). Read, then written: two programs that take a
    // number at once can both get it.
    virtual unsigned int getInquiryID_AndRaiseIt();
    // Enters the request: a persistent key of its identity's parts with the identity as value.
    virtual void addInquiryPersistant(SmartPtr<Inquiry> const& inquiry);
    // Erases the request's key; the request itself stays.
    virtual void eraseFromList(InquiryIdentity const& identity);
    // The values of the keys whose first part is "Inquiry", in key order.
    virtual std::deque<Identity> inquiryTreatments() const;
    // Finishes the request's session, writes the closing line into its history chat when it is
    // still open, then closes it. Runs on as the facade answers; a request that is not found ends
    // it quietly, a failed finish or a missing chat skips only what depends on it.
    void closeInquiry(InquiryIdentity const& identity, SmartPtr<User> const& user);
    // Drops the entry at once and has the facade destroy the request when it is found; nothing
    // is reported.
    void eraseInquiry(InquiryIdentity const& identity);
    // Data received and subscription live, nothing else.
    bool isConnectedToServer() const { return syncState() == (DataReceived | Subscribed); }

    // The first part of the split key is exactly `type`; false for a key of no part.
    static bool isOfType(std::string const& key, std::string const& type);

private:
    void onInquiryForFinishFound(SmartPtr<Inquiry> const& inquiry, SmartPtr<User> const& user);
    void onSessionFinished(hx::ErrorID error, SmartPtr<Inquiry> const& inquiry, SmartPtr<User> const& user);
    void onChatFoundForClosingMessage(
        SmartPtr<Chat> const& chat, SmartPtr<Inquiry> const& inquiry, SmartPtr<User> const& user);
    void onCloseError(hx::ErrorID error, SmartPtr<Inquiry> const& inquiry);
    void destroyInquiry(SmartPtr<Inquiry> const& inquiry);
};

class ComputerInquiries : public Inquiries {
public:
    static std::string type() { return "ComputerInquiries"; }
    std::string getType() const override { return type(); }
};

class InquiriesImpl : public ComputerInquiries {
public:
    static std::string type() { return Inquiries::type(); }
    std::string getType() const override { return type(); }
};

// One entry per archived request: the key is the request's identity (createKey), the value its
// snapshot as JSON, deflated, in base64 (["<base64>"]). Every program of the company writes
// entries, so a read checks: a value that is no snapshot of a request, or that inflates beyond
// cMaxEntryBytes, reads as no entry and is left out of the listings. Every read decodes anew.
class InquiriesArchive : public ServerDO {
public:
    static constexpr unsigned cMaxEntryBytes = 8u << 20;

    static std::string type() { return "InquiriesArchive"; }
    std::string getType() const override { return type(); }

    // Writes the snapshot's entry, replacing one of the same request.
    void syncInquiry(SmartPtr<InquiryArchived> const& archived);
    void removeInquiry(InquiryIdentity const& identity);
    // Empty when the archive has no readable entry for the request.
    SmartPtr<InquiryArchived> archivedInquiry(InquiryIdentity const& identity) const;
    // Every readable entry, in key order.
    std::vector<SmartPtr<InquiryArchived>> inquiryArchives() const;
    std::deque<Identity> archivedInquiryIdentities() const;
    // Every key as an identity, nothing decoded.
    std::deque<Identity> inquiryIdentities() const;

    // The stored value of a snapshot, and the snapshot of a stored value (empty when it is none).
    static std::string entryText(InquiryArchived const& archived);
    static SmartPtr<InquiryArchived> fromEntryText(std::string const& text);

protected:
    void onValueDoesNotRead(std::string const& key) const override;

private:
    // The snapshot under `key` when it is one of the request the key names; else empty, logged.
    SmartPtr<InquiryArchived> entry(std::string const& key) const;
};

} // namespace application::dm
