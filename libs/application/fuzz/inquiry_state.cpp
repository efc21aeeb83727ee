// Fuzz target of a support request's state as any holder of the request may store it: the input is
// the texts of "ExplicitState", "lastmodified", "InquiryId", "ReasonOfCreation", "CreationTime",
// "cEndTimeOfLastAssignedSession", "cIODevicesPolicy", "cShowingUserEndPolicy", "cAssignedTo" and
// "cReservedBy", in that order, separated by NUL bytes (a missing text: the key is absent).
// Oracles: every reader answers without a fault; open and erased follow the explicit state; what the
// readers give, written through the writers into a fresh request, reads back the same; and close,
// erase and reopen do from whatever was stored what they promise, each with a change stamp that
// reads.
#include "hx_test/FuzzWorker.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using application::dm::DateTime;
using application::dm::ExplicitClosed;
using application::dm::ExplicitErased;
using application::dm::ExplicitInquiryState;
using application::dm::ExplicitOpen;
using application::dm::Inquiry;
using application::dm::ReasonOfInquiryCreation;
using hx::test::fuzzRequire;

char const* const cStateKeys[] = { "ExplicitState", "lastmodified", "InquiryId", "ReasonOfCreation", "CreationTime",
    "cEndTimeOfLastAssignedSession", "cIODevicesPolicy", "cShowingUserEndPolicy", "cAssignedTo", "cReservedBy" };

Inquiry::Values storedValues(std::string const& bytes)
{
    Inquiry::Values values;
    size_t begin = 0;
    for (char const* key : cStateKeys) {
        if (begin > bytes.size())
            break;
        size_t const end = std::min(bytes.find('\0', begin), bytes.size());
        values[key] = bytes.substr(begin, end - begin);
        begin = end + 1;
    }
    return values;
}

SmartPtr<Inquiry> storedInquiry(Inquiry::Values const& values)
{
    SmartPtr<Inquiry> inquiry(new Inquiry());
    inquiry->setIdentity("Inquiry~f");
    inquiry->combine(values, "1.0");
    return inquiry;
}

// Everything the state's readers give that a writer takes back.
struct StateRead {
    ExplicitInquiryState state = ExplicitOpen;
    unsigned id = 0;
    ReasonOfInquiryCreation reason {};
    DateTime created;
    DateTime lastSessionEnd;
    int32_t ioPolicy = 0;
    int32_t endPolicy = 0;
};

StateRead readState(Inquiry const& inquiry)
{
    StateRead read;
    read.state = inquiry.explicitState();
    fuzzRequire(inquiry.isOpen() == (read.state == ExplicitOpen));
    fuzzRequire(inquiry.isErased() == (read.state == ExplicitErased));
    read.id = inquiry.id();
    read.reason = inquiry.reasonOfCreation();
    read.created = inquiry.creationTime();
    read.lastSessionEnd = inquiry.lastAssignedSessionTime();
    read.ioPolicy = inquiry.computerIoDevicePolicyOfShowingUser();
    read.endPolicy = inquiry.sessionEndPolicyOfShowingUser();
    // Readers without a writer that takes their answer back.
    inquiry.lastModified();
    inquiry.reasonOfCreationIsAnSupportCase();
    inquiry.reasonOfCreationIsA_Session();
    return read;
}

void writeState(Inquiry& inquiry, StateRead const& read)
{
    inquiry.set(read.id);
    inquiry.changeReasonOfCreation(read.reason);
    inquiry.creationTime(read.created);
    inquiry.lastAssignedSessionTime(read.lastSessionEnd);
    inquiry.setComputerIoDevicePolicyOfShowingUser(read.ioPolicy);
    inquiry.setSessionEndPolicyOfShowingUser(read.endPolicy);
    if (read.state == ExplicitClosed)
        inquiry.close();
    else if (read.state == ExplicitErased)
        inquiry.erase();
}

bool stampReads(Inquiry const& inquiry)
{
    hx::time::DateTime stamp;
    return application::dm::fromJsonString(inquiry.get("lastmodified"), stamp);
}

void checkRoundTrip(StateRead const& read)
{
    SmartPtr<Inquiry> const fresh(new Inquiry());
    fresh->setIdentity("Inquiry~fresh");
    writeState(*fresh, read);
    StateRead const back = readState(*fresh);
    fuzzRequire(back.id == read.id && back.reason == read.reason);
    fuzzRequire(back.created == read.created && back.lastSessionEnd == read.lastSessionEnd);
    fuzzRequire(back.ioPolicy == read.ioPolicy && back.endPolicy == read.endPolicy);
    // A stored state beyond the three has no writer.
    if (read.state == ExplicitOpen || read.state == ExplicitClosed || read.state == ExplicitErased)
        fuzzRequire(back.state == read.state);
}

void checkStateChanges(Inquiry::Values const& values, StateRead const& read)
{
    SmartPtr<Inquiry> const closing = storedInquiry(values);
    std::string const before = closing->get("ExplicitState");
    closing->close();
    if (read.state == ExplicitOpen) {
        fuzzRequire(closing->explicitState() == ExplicitClosed && !closing->isOpen() && stampReads(*closing));
        fuzzRequire(!closing->isAssigned() && !closing->isReserved());
    } else {
        fuzzRequire(closing->get("ExplicitState") == before);
    }

    SmartPtr<Inquiry> const erasing = storedInquiry(values);
    erasing->erase();
    fuzzRequire(erasing->isErased() && !erasing->isOpen());
    if (read.state != ExplicitErased)
        fuzzRequire(stampReads(*erasing));

    SmartPtr<Inquiry> const reopening = storedInquiry(values);
    reopening->reOpen();
    fuzzRequire(reopening->isOpen() && !reopening->isErased() && stampReads(*reopening));
}

void checkStored(std::string const& bytes)
{
    Inquiry::Values const values = storedValues(bytes);
    SmartPtr<Inquiry> const stored = storedInquiry(values);
    StateRead const read = readState(*stored);
    // Reading again gives the same.
    StateRead const again = readState(*stored);
    fuzzRequire(again.state == read.state && again.id == read.id && again.reason == read.reason);
    fuzzRequire(again.created == read.created && again.ioPolicy == read.ioPolicy);
    checkRoundTrip(read);
    checkStateChanges(values, read);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 16384)
        return 0;
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    hx::test::runInput(hx::test::fuzzWorker("inquiry state"), [&] { checkStored(bytes); });
    return 0;
}
