#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiries.h"

#include "FullLog.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonBytes.h"
#include "presentation/JsonMessage.h"
#include "presentation/LogText.h"

#include <stdexcept>

namespace application::dm {

namespace {

// The snapshot names the request it restores: anything but one request identity is no snapshot.
bool namesARequest(InquiryArchived const& archived)
{
    Identity const identity(archived.content().identity);
    return identity.hasValidFormat() && identity.type() == Inquiry::type() && !identity.name().empty();
}

// The snapshot under `key`, empty (and logged) when the value is none of the request the key names.
SmartPtr<InquiryArchived> readEntry(Identity const& archive, std::string const& key, std::string const& text)
{
    SmartPtr<InquiryArchived> const read = InquiriesArchive::fromEntryText(text);
    if (read && read->content().identity == ServerDO::unescape(key))
        return read;
    HX_LOG(LogWarning) << "archive " << sl::textForLog(archive) << ": the entry " << sl::textForLog(key)
                       << " is no snapshot of its request within " << InquiriesArchive::cMaxEntryBytes
                       << " bytes; skipped" << std::endl;
    return {};
}

} // namespace

std::string InquiriesArchive::entryText(InquiryArchived const& archived)
{
    std::string const json = storedText(archived);
    hx::mem::MemoryAtomList const bytes(json.data(), static_cast<uint32_t>(json.size()));
    sl::JsonMessage message;
    message.WriteBinary(bytes);
    return message.asCompactString();
}

SmartPtr<InquiryArchived> InquiriesArchive::fromEntryText(std::string const& text)
{
    std::string packed;
    if (!readJson(text, [&](sl::Message& message) { message.ReadString(packed); }))
        return {};
    hx::mem::MemoryAtomList bytes;
    if (!sl::bytesFromJsonText(packed, bytes, cMaxEntryBytes))
        return {};
    std::string json;
    bytes.peek(json);
    SmartPtr<InquiryArchived> read(new InquiryArchived());
    bool const complete = readJson(json, [&](sl::Message& message) {
        if (!message.HasValueToRead())
            throw std::runtime_error("no snapshot");
        read->deserialize(message);
    });
    if (!complete || !namesARequest(*read))
        return {};
    return read;
}

void InquiriesArchive::syncInquiry(SmartPtr<InquiryArchived> const& archived)
{
    setPersistantKey(createKey(archived->content().identity), entryText(*archived));
}

void InquiriesArchive::removeInquiry(InquiryIdentity const& identity)
{
    eraseKey(createKey(identity));
}

SmartPtr<InquiryArchived> InquiriesArchive::archivedInquiry(InquiryIdentity const& identity) const
{
    std::string const key = createKey(identity);
    auto const stored = mValues.find(key);
    if (stored == mValues.end())
        return {};
    return readEntry(Identity(getIdentity()), key, stored->second);
}

std::vector<SmartPtr<InquiryArchived>> InquiriesArchive::inquiryArchives() const
{
    std::vector<SmartPtr<InquiryArchived>> archives;
    for (auto const& [key, text] : mValues)
        if (SmartPtr<InquiryArchived> read = readEntry(Identity(getIdentity()), key, text))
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
