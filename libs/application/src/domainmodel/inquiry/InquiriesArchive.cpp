#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiries.h"

#include "FullLog.h"
#include "presentation/LogText.h"

#include <optional>

namespace application::dm {

namespace {

// The snapshot names the request it restores: anything but one request identity is no snapshot.
bool namesARequest(InquiryArchived const& archived)
{
    Identity const identity(archived.content().identity);
    return identity.hasValidFormat() && identity.type() == Inquiry::type() && !identity.name().empty();
}

} // namespace

std::string InquiriesArchive::entryText(InquiryArchived const& archived)
{
    return compressedText(valueText(archived));
}

SmartPtr<InquiryArchived> InquiriesArchive::fromEntryText(std::string const& text)
{
    std::optional<std::string> const json = uncompressedText(text, cMaxEntryBytes);
    SmartPtr<InquiryArchived> const read = json ? readObject<InquiryArchived>(*json) : nullptr;
    return read && namesARequest(*read) ? read : nullptr;
}

void InquiriesArchive::onValueDoesNotRead(std::string const& key) const
{
    HX_LOG(LogWarning) << "archive " << sl::textForLog(getIdentity()) << ": the entry " << sl::textForLog(key)
                       << " is no snapshot of its request within " << cMaxEntryBytes << " bytes; skipped" << std::endl;
}

SmartPtr<InquiryArchived> InquiriesArchive::entry(std::string const& key) const
{
    SmartPtr<InquiryArchived> const read = getAsUncompressedValue<InquiryArchived>(key, cMaxEntryBytes);
    if (!read)
        return {};
    if (namesARequest(*read) && read->content().identity == unescape(key))
        return read;
    onValueDoesNotRead(key);
    return {};
}

void InquiriesArchive::syncInquiry(SmartPtr<InquiryArchived> const& archived)
{
    setPersistantKeyAsCompressedValue(createKey(archived->content().identity), *archived);
}

void InquiriesArchive::removeInquiry(InquiryIdentity const& identity)
{
    eraseKey(createKey(identity));
}

SmartPtr<InquiryArchived> InquiriesArchive::archivedInquiry(InquiryIdentity const& identity) const
{
    return entry(createKey(identity));
}

std::vector<SmartPtr<InquiryArchived>> InquiriesArchive::inquiryArchives() const
{
    std::vector<SmartPtr<InquiryArchived>> archives;
    for (std::string const& key : get())
        if (SmartPtr<InquiryArchived> read = entry(key))
            archives.push_back(std::move(read));
    return archives;
}

std::deque<Identity> InquiriesArchive::archivedInquiryIdentities() const
{
    std::deque<Identity> identities;
    for (SmartPtr<InquiryArchived> const& archived : inquiryArchives())
        identities.emplace_back(archived->content().identity);
    return identities;
}

std::deque<Identity> InquiriesArchive::inquiryIdentities() const
{
    std::deque<Identity> identities;
    for (std::string const& key : get())
        identities.emplace_back(unescape(key));
    return identities;
}

} // namespace application::dm
